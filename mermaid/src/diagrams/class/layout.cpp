// Class boxes are sized from their measured compartments; Graphviz places them, with
// namespaces as clusters, relation labels as boxes of their own and notes linked by edges.
#include <algorithm>
#include <cmath>

#include "../layout/labelled_graph.hpp"
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::class_diagram {
namespace {

constexpr double kNameFont = 16;
constexpr double kMemberFont = 16;  // Mermaid sets members at the name's size, only not bold
constexpr double kRelationFont = 14;
constexpr double kPadding = 10;
constexpr double kCompartmentGap = 8;
constexpr double kMinWidth = 80;
constexpr double kNoteFont = 14;
constexpr double kCardinalityFont = 12;
constexpr double kMargin = 8;
constexpr double kTitleFont = 18;

// Space kept free at an edge end for its marker, handed to the layout as tail and head arrow
// length. An end of None gets 0, so the line reaches the box edge.
double end_length(End end) {
  switch (end) {
    case End::Triangle: return 16;
    case End::FilledDiamond:
    case End::HollowDiamond: return 18;
    case End::Arrow: return 10;
    case End::Lollipop: return 12;
    case End::None: break;
  }
  return 0;
}

// The width is the widest of the name, annotations and members plus padding on each side, with a
// floor of 80. For example, a widest label of 40 gives max(80, 60) = 80. The height stacks the
// header, attributes and methods with four 8 px gaps, so an empty class with a 20 px name is
// 8+20+8+0+8+0+8 = 52.
ClassShape measure_class(const ClassBox& box) {
  ClassShape shape;
  for (const std::string& annotation : box.annotations) {
    // Annotations are shown inside guillemets and count towards the header's height.
    shape.annotations.push_back(measure_plain("\u00AB" + annotation + "\u00BB", kMemberFont));
  }
  shape.name = measure_plain(box.label, kNameFont, true);
  for (const Member& m : box.attributes) shape.attributes.push_back(measure_plain(m.text, kMemberFont, false, m.is_abstract, m.is_static));
  for (const Member& m : box.methods) shape.methods.push_back(measure_plain(m.text, kMemberFont, false, m.is_abstract, m.is_static));
  double width = shape.name.width, header = shape.name.height, attributes = 0, methods = 0;
  for (const Label& l : shape.annotations) width = std::max(width, l.width), header += l.height;
  for (const Label& l : shape.attributes) width = std::max(width, l.width), attributes += l.height;
  for (const Label& l : shape.methods) width = std::max(width, l.width), methods += l.height;
  shape.box.width = std::max(kMinWidth, width + 2 * kPadding);
  shape.box.height = kCompartmentGap + header + kCompartmentGap + attributes + kCompartmentGap + methods + kCompartmentGap;
  // Dividers sit halfway through the gaps, measured from the box top until placement adds `box.y`.
  // For example, a 20 px header gives 32, and 40 px of attributes then gives 32+4+40+4 = 80.
  shape.header_bottom = kCompartmentGap + header + kCompartmentGap / 2;
  shape.attributes_bottom = shape.header_bottom + kCompartmentGap / 2 + attributes + kCompartmentGap / 2;
  return shape;
}

Point along(Point from, Point towards, double distance) {
  const double dx = towards.x - from.x, dy = towards.y - from.y;
  const double length = std::hypot(dx, dy);
  // When the two points coincide, `from` is returned unchanged.
  if (length < 1e-9) return from;
  return {from.x + dx / length * distance, from.y + dy / length * distance};
}

// A cardinality sits beside the line a little way from the class it belongs to.
Point beside(Point tip, Point inward) {
  // The point goes 22 px along the line toward `inward`, then 12 px sideways along the normal
  // (−dy, dx). For example, tip (0, 0) with inward (0, 100) gives (−12, 22).
  const Point on_line = along(tip, inward, 22);
  const double dx = inward.x - tip.x, dy = inward.y - tip.y;
  const double length = std::max(std::hypot(dx, dy), 1e-9);
  return {on_line.x - dy / length * 12, on_line.y + dx / length * 12};
}

// The innermost namespace holding both `a` and `b`, or -1; a label belongs there.
int common_namespace(const Model& model, int a, int b) {
  // Walks `a`'s ancestors from innermost outward, checking each against all of `b`'s ancestors, so
  // the first match is the innermost shared namespace. If either index is −1, the result is −1.
  for (int outer = a; outer >= 0; outer = model.namespaces[std::size_t(outer)].parent) {
    for (int inner = b; inner >= 0; inner = model.namespaces[std::size_t(inner)].parent) {
      if (inner == outer) return outer;
    }
  }
  return -1;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const std::string_view title = config.title;
  Scene scene;
  scene.title = measure_text(title, kTitleFont);
  layout::GraphSpec graph;
  graph.direction = model.direction;
  graph.node_separation = 50;
  graph.rank_separation = 50;
  // Clusters are pushed in model order, so cluster i is namespace i. Each cluster reserves room
  // for its title plus padding and keeps its parent index.
  for (const Namespace& ns : model.namespaces) {
    NamespaceShape shape;
    shape.title = measure_plain(ns.label, kNameFont, true);
    graph.clusters.push_back({ns.parent, shape.title.width + 2 * kPadding, shape.title.height + kPadding, std::nullopt});
    scene.namespaces.push_back(std::move(shape));
  }
  // Classes become nodes 0 to classes.size() − 1 and notes follow them. Note links and the centre
  // lookups below both rely on this numbering.
  for (const ClassBox& box : model.classes) {
    ClassShape shape = measure_class(box);
    // Styles are merged in this order: the listed css classes in turn, then "default" only when
    // the class lists no css classes, and the box's own style last.
    for (const std::string& css : box.css_classes) {
      if (auto found = model.class_defs.find(css); found != model.class_defs.end()) merge_style(shape.style, found->second);
    }
    if (auto fallback = model.class_defs.find("default"); fallback != model.class_defs.end() && box.css_classes.empty()) {
      merge_style(shape.style, fallback->second);
    }
    merge_style(shape.style, box.style);
    graph.nodes.push_back({shape.box.width, shape.box.height, layout::Outline::Box, box.namespace_index});
    scene.classes.push_back(std::move(shape));
  }
  for (const Note& note : model.notes) {
    NoteShape shape;
    shape.text = measure_text(note.text, kNoteFont);
    shape.box.width = shape.text.width + 2 * kPadding;
    shape.box.height = shape.text.height + 2 * kPadding;
    // A note joins its target class's namespace. A note with no target (target < 0) is placed in
    // no cluster.
    const int cluster = note.target >= 0 ? model.classes[std::size_t(note.target)].namespace_index : -1;
    graph.nodes.push_back({shape.box.width, shape.box.height, layout::Outline::Box, cluster});
    scene.notes.push_back(std::move(shape));
  }
  std::vector<layout::LabelledEdge> edges;
  for (const Relation& r : model.relations) {
    RelationShape shape;
    shape.dashed = r.dashed;
    shape.from_end = r.from_end;
    shape.to_end = r.to_end;
    shape.label = measure_text(r.label, kRelationFont);
    shape.from_cardinality = measure_plain(r.from_cardinality, kCardinalityFont);
    shape.to_cardinality = measure_plain(r.to_cardinality, kCardinalityFont);
    layout::LabelledEdge edge;
    edge.edge.tail = r.from;
    edge.edge.head = r.to;
    edge.edge.tail_arrow = end_length(r.from_end);
    edge.edge.head_arrow = end_length(r.to_end);
    // Only relations with a label get a label box, 8 px wider than the text. The box is placed in
    // the innermost namespace holding both ends, so a label between classes of one namespace stays
    // inside its frame.
    if (!shape.label.empty()) {
      edge.label_width = shape.label.width + 8;
      edge.label_height = shape.label.height;
      edge.label_cluster = common_namespace(model, model.classes[std::size_t(r.from)].namespace_index,
                                            model.classes[std::size_t(r.to)].namespace_index);
    }
    edges.push_back(edge);
    scene.relations.push_back(std::move(shape));
  }
  // Note links come after all relations, so edge i for i < relations.size() is relation i. Notes
  // without a target are skipped here and again when the links are read back.
  for (std::size_t i = 0; i < model.notes.size(); ++i) {
    if (model.notes[i].target < 0) continue;
    layout::LabelledEdge link;
    link.edge.tail = int(model.classes.size() + i);
    link.edge.head = model.notes[i].target;
    edges.push_back(link);
  }
  auto laid = layout::lay_out_labelled(std::move(graph), edges);
  if (!laid) return std::unexpected(laid.error());

  // The top offset is the margin, plus the title height and another margin when a title exists.
  // For example, a 22 px title gives 8+22+8 = 38.
  const double top = kMargin + (scene.title.empty() ? 0 : scene.title.height + kMargin);
  const auto place = [&](Point p) { return Point{p.x + kMargin, p.y + top}; };
  const auto center_box = [&](Box& box, Point center) {
    const Point c = place(center);
    box.x = c.x - box.width / 2;
    box.y = c.y - box.height / 2;
  };
  for (std::size_t i = 0; i < scene.classes.size(); ++i) {
    ClassShape& shape = scene.classes[i];
    center_box(shape.box, laid->graph.node_centers[i]);
    // The dividers become page coordinates once the box has its y position.
    shape.header_bottom += shape.box.y;
    shape.attributes_bottom += shape.box.y;
  }
  for (std::size_t i = 0; i < scene.notes.size(); ++i) center_box(scene.notes[i].box, laid->graph.node_centers[scene.classes.size() + i]);
  for (std::size_t i = 0; i < scene.namespaces.size(); ++i) {
    const Box& box = laid->graph.clusters[i];
    const Point corner = place({box.x, box.y});
    scene.namespaces[i].box = {corner.x, corner.y, box.width, box.height};
  }
  for (std::size_t i = 0; i < scene.relations.size(); ++i) {
    RelationShape& shape = scene.relations[i];
    const layout::LabelledRoute& route = laid->edges[i];
    for (const Point& p : route.route.path) shape.path.push_back(place(p));
    // A relation with no route keeps its default endpoints, label position and cardinality
    // positions.
    if (shape.path.empty()) continue;
    shape.from_base = shape.path.front();
    shape.to_base = shape.path.back();
    // Without a separate tip from the layout, the marker's tip is the line's end point.
    shape.from_tip = route.route.tail_tip ? place(*route.route.tail_tip) : shape.from_base;
    shape.to_tip = route.route.head_tip ? place(*route.route.head_tip) : shape.to_base;
    if (route.label_center) shape.label_center = place(*route.label_center);
    // A cardinality is offset toward the neighbouring path point. On a one-point path it is offset
    // toward the other end's tip instead.
    const Point from_inward = shape.path.size() > 1 ? shape.path[1] : shape.to_tip;
    const Point to_inward = shape.path.size() > 1 ? shape.path[shape.path.size() - 2] : shape.from_tip;
    shape.from_cardinality_at = beside(shape.from_tip, from_inward);
    shape.to_cardinality_at = beside(shape.to_tip, to_inward);
  }
  // Link edges start right after the relation edges and advance only for notes with a target,
  // mirroring the order they were added.
  std::size_t link = scene.relations.size();
  for (std::size_t i = 0; i < model.notes.size(); ++i) {
    if (model.notes[i].target < 0) continue;
    for (const Point& p : laid->edges[link++].route.path) scene.notes[i].link.push_back(place(p));
  }
  // The width takes the wider of the graph and the title, plus a margin on each side. The height
  // adds the top offset and a bottom margin.
  scene.width = std::max(laid->graph.width, scene.title.width) + 2 * kMargin;
  scene.height = laid->graph.height + top + kMargin;
  return scene;
}

}  // namespace quillo::mermaid::class_diagram
