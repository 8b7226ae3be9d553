// Boxes are sized from their measured lines; Graphviz places them, with each relationship's
// <<kind>> label as a box of its own halfway along its route.
#include <algorithm>
#include <unordered_map>

#include "../draw/page.hpp"
#include "../layout/labelled_graph.hpp"
#include "scene.hpp"

namespace quillo::mermaid::requirement {
namespace {

// Font sizes in pixels for body lines, relationship labels and the title; kMargin surrounds the
// drawing and also sits below the title.
constexpr double kFont = 16;
constexpr double kLabelFont = 14;
constexpr double kTitleFont = 18;
constexpr double kMargin = 8;

// Only these CSS weights count as bold; other numeric weights such as 500 stay normal.
bool bold_style(const StyleMap& style) {
  const std::string_view weight = style_or(style, "font-weight", "normal");
  return weight == "bold" || weight == "bolder" || weight == "600" || weight == "700" || weight == "800" || weight == "900";
}

// "Text: " + a value that may carry **bold** and *italic* markup, as Mermaid reads it.
Label field_line(std::string_view prefix, std::string_view value, bool bold) {
  std::vector<TextLine> lines = parse_label(std::string(prefix) + std::string(value), LabelSyntax::Markdown);
  for (TextLine& line : lines) {
    // bold is ORed into every run, so a bold style can add weight but never takes away bold from
    // markup.
    for (TextRun& run : line.runs) run.bold = run.bold || bold;
  }
  return measure_label(std::move(lines), 0, kFont);
}

// Height stacks top padding, the kind line and the name, then the divider gaps and each field when
// there are fields; width is the widest line plus side padding on both sides.
NodeShape measure_node(const Node& node, StyleMap style) {
  NodeShape shape;
  const bool bold = bold_style(style);
  shape.kind = measure_plain("<<" + std::string(kind_title(node.kind)) + ">>", kFont, bold);
  shape.name = field_line("", node.name, true);
  const auto add = [&](std::string_view prefix, std::string_view value) {
    // Fields with an empty value are left out of the box.
    if (!value.empty()) shape.fields.push_back(field_line(prefix, value, bold));
  };
  if (node.kind == Kind::Element) {
    add("Type: ", node.type);
    add("Doc Ref: ", node.doc_ref);
  } else {
    add("ID: ", node.id);
    add("Text: ", node.text);
    add("Risk: ", risk_title(node.risk));
    add("Verification: ", verify_method_title(node.verify_method));
  }
  double width = std::max(shape.kind.width, shape.name.width);
  double height = kTopPadding + shape.kind.height + shape.name.height;
  if (!shape.fields.empty()) height += kAboveDivider + kBelowDivider;
  for (const Label& field : shape.fields) {
    width = std::max(width, field.width);
    height += field.height;
  }
  shape.box = {0, 0, width + 2 * kSidePadding, height + kBottomPadding};
  shape.style = std::move(style);
  return shape;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  Scene scene;
  scene.title = measure_text(config.title, kTitleFont);
  // Mermaid hands requirements to the layout before elements; the order steers Graphviz's ranks.
  std::vector<std::size_t> order;
  // Pass 0 takes every non-Element node and pass 1 every Element, each in model order.
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      if ((model.nodes[i].kind == Kind::Element) == (pass == 1)) order.push_back(i);
    }
  }
  layout::GraphSpec graph;
  graph.direction = model.direction;
  graph.node_separation = 50;
  // Each label is a rank of its own between its two boxes; across the page the gaps need more
  // room, or the arrowheads crowd the label.
  const bool across = model.direction == layout::Direction::LeftToRight || model.direction == layout::Direction::RightToLeft;
  graph.rank_separation = across ? 40 : 22;
  // Maps a node name to its position in scene.nodes and graph.nodes, which are filled in the same
  // order; with a repeated name emplace keeps the first, so relationships attach to that box.
  std::unordered_map<std::string_view, int> index;
  for (std::size_t i : order) {
    const Node& node = model.nodes[i];
    StyleMap style;
    // Style is layered: the `default` class first, then each listed class in turn, then the node's
    // own style merged last.
    if (auto fallback = model.class_defs.find("default"); fallback != model.class_defs.end()) style = fallback->second;
    for (const std::string& css : node.css_classes) {
      if (auto found = model.class_defs.find(css); found != model.class_defs.end()) merge_style(style, found->second);
    }
    merge_style(style, node.style);
    NodeShape shape = measure_node(node, std::move(style));
    index.emplace(node.name, int(scene.nodes.size()));
    graph.nodes.push_back({shape.box.width, shape.box.height, layout::Outline::Box, -1});
    scene.nodes.push_back(std::move(shape));
  }
  std::vector<layout::LabelledEdge> edges;
  for (const Relationship& r : model.relationships) {
    const auto source = index.find(r.source);
    const auto target = index.find(r.target);
    // Mermaid draws no line to a name that was never defined.
    if (source == index.end() || target == index.end()) continue;
    RelationshipShape shape;
    shape.relation = r.relation;
    shape.label = measure_plain("<<" + std::string(relation_name(r.relation)) + ">>", kLabelFont);
    layout::LabelledEdge edge;
    edge.edge.tail = source->second;
    edge.edge.head = target->second;
    // The label box is 8 pixels wider than its measured text.
    edge.label_width = shape.label.width + 8;
    edge.label_height = shape.label.height;
    edges.push_back(edge);
    scene.relationships.push_back(std::move(shape));
  }
  // edges and scene.relationships are built in the same order, so laid->edges[i] belongs to
  // scene.relationships[i]; a skipped relationship is in neither.
  auto laid = layout::lay_out_labelled(std::move(graph), edges);
  if (!laid) return std::unexpected(laid.error());
  // Everything is moved right by kMargin and down past the title and its margin.
  const double top = kMargin + (scene.title.empty() ? 0 : scene.title.height + kMargin);
  const auto at = [&](Point p) { return Point{p.x + kMargin, p.y + top}; };
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    Box& box = scene.nodes[i].box;
    const Point c = at(laid->graph.node_centers[i]);
    // The layout gives centres, so each box is placed from its centre and its own size.
    box.x = c.x - box.width / 2;
    box.y = c.y - box.height / 2;
  }
  for (std::size_t i = 0; i < scene.relationships.size(); ++i) {
    for (const Point& p : laid->edges[i].route.path) scene.relationships[i].path.push_back(at(p));
    if (laid->edges[i].label_center) scene.relationships[i].label_center = at(*laid->edges[i].label_center);
  }
  // A title wider than the graph widens the whole scene.
  scene.width = std::max(laid->graph.width, scene.title.width) + 2 * kMargin;
  scene.height = laid->graph.height + top + kMargin;
  return scene;
}

}  // namespace quillo::mermaid::requirement
