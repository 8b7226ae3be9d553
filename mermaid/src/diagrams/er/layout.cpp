// Entity tables are sized column by column from their measured cells; Graphviz places them,
// with relationship labels as boxes of their own.
#include <algorithm>

#include "../layout/labelled_graph.hpp"
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::er {
namespace {

// The entity name's font size in pixels.
constexpr double kNameFont = 16;
constexpr double kCellFont = 16;  // attributes at the name's size, as Mermaid sets them
// Padding on every side of each cell; it is also added around the name in the header.
constexpr double kCellPadding = 8;
constexpr double kMinWidth = 100;
constexpr double kMinHeight = 75;
constexpr double kMargin = 8;
constexpr double kTitleFont = 18;
// Relationship labels at 14px, the size Mermaid's ER styles give edge labels.
constexpr double kLabelFont = 14;
// Crow's feet need a straight run before the table; this keeps them off the label boxes.
constexpr double kRankSeparation = 70;

EntityShape measure_entity(const Entity& entity) {
  EntityShape shape;
  shape.name = measure_plain(entity.label, kNameFont);
  // The header is the name's measured height plus padding above and below.
  shape.header_height = shape.name.height + 2 * kCellPadding;
  // The four columns hold the attribute type, name, keys and comment.
  shape.column_widths.assign(4, 0);
  // Rows have a fixed height of 16 × 1.5 + 16 = 40.
  shape.row_height = kCellFont * 1.5 + 2 * kCellPadding;
  // The keys and comment columns get width only if at least one attribute uses them; otherwise
  // they stay at 0.
  bool any_keys = false, any_comments = false;
  for (const Attribute& a : entity.attributes) {
    any_keys = any_keys || !a.keys.empty();
    any_comments = any_comments || !a.comment.empty();
  }
  for (const Attribute& a : entity.attributes) {
    std::vector<Label> row = {measure_plain(a.type, kCellFont), measure_plain(a.name, kCellFont), measure_plain(a.keys, kCellFont),
                              measure_plain(a.comment, kCellFont)};
    for (std::size_t c = 0; c < row.size(); ++c) {
      const bool used = c < 2 || (c == 2 && any_keys) || (c == 3 && any_comments);
      if (used) shape.column_widths[c] = std::max(shape.column_widths[c], row[c].width + 2 * kCellPadding);
    }
    shape.rows.push_back(std::move(row));
  }
  double columns = 0;
  for (double w : shape.column_widths) columns += w;
  // The table is as wide as the largest of 100, the padded name and the sum of the columns.
  const double width = std::max({kMinWidth, shape.name.width + 2 * kCellPadding, columns});
  // Extra width goes to the last used column so the grid fills the table.
  if (!shape.rows.empty() && columns < width) {
    // Scans the columns from the last to the first and gives all the slack to the last used one.
    // For example, with type 60, name 80 and width 200, the name column grows to 140.
    for (std::size_t c = 4; c-- > 0;) {
      if (shape.column_widths[c] > 0) {
        shape.column_widths[c] += width - columns;
        break;
      }
    }
  }
  // A table without attributes is at least 75 tall; otherwise it is the header plus 40 per row.
  const double height = shape.rows.empty() ? std::max(kMinHeight, shape.header_height)
                                           : shape.header_height + double(shape.rows.size()) * shape.row_height;
  // The box starts at the origin and is moved once the layout gives its centre.
  shape.box = {0, 0, width, height};
  return shape;
}

}  // namespace

// Measures every entity and relationship label, then runs the labelled graph layout. Afterwards it
// shifts every position by the margin and any title height.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const std::string_view title = config.title;
  Scene scene;
  scene.title = measure_text(title, kTitleFont);
  layout::GraphSpec graph;
  graph.direction = model.direction;
  graph.node_separation = 60;
  graph.rank_separation = kRankSeparation;
  for (const Entity& entity : model.entities) {
    EntityShape shape = measure_entity(entity);
    // Styles are applied in layers: the "default" class first, then each listed class in order,
    // and the entity's own style last.
    if (auto fallback = model.class_defs.find("default"); fallback != model.class_defs.end()) shape.style = fallback->second;
    for (const std::string& css : entity.css_classes) {
      if (auto found = model.class_defs.find(css); found != model.class_defs.end()) merge_style(shape.style, found->second);
    }
    merge_style(shape.style, entity.style);
    // The node index equals the entity index; relationships refer to entities by the same indices.
    graph.nodes.push_back({shape.box.width, shape.box.height, layout::Outline::Box, -1});
    scene.entities.push_back(std::move(shape));
  }
  std::vector<layout::LabelledEdge> edges;
  for (const Relationship& r : model.relationships) {
    RelationshipShape shape;
    shape.identifying = r.identifying;
    shape.first_cardinality = r.first_cardinality;
    shape.second_cardinality = r.second_cardinality;
    shape.label = measure_text(r.label, kLabelFont);
    layout::LabelledEdge edge;
    edge.edge.tail = r.first;
    edge.edge.head = r.second;
    // Only labelled edges get a label box, made 8 wider than the text.
    if (!shape.label.empty()) {
      edge.label_width = shape.label.width + 8;
      edge.label_height = shape.label.height;
    }
    edges.push_back(edge);
    scene.relationships.push_back(std::move(shape));
  }
  auto laid = layout::lay_out_labelled(std::move(graph), edges);
  // A layout error is passed through unchanged.
  if (!laid) return std::unexpected(laid.error());
  // The content starts at the 8px margin, plus the title height and another margin when there is a
  // title; for example, a 27px title gives 43.
  const double top = kMargin + (scene.title.empty() ? 0 : scene.title.height + kMargin);
  const auto at = [&](Point p) { return Point{p.x + kMargin, p.y + top}; };
  for (std::size_t i = 0; i < scene.entities.size(); ++i) {
    Box& box = scene.entities[i].box;
    const Point c = at(laid->graph.node_centers[i]);
    // The layout gives centres; each box is converted to its top-left corner.
    box.x = c.x - box.width / 2;
    box.y = c.y - box.height / 2;
  }
  for (std::size_t i = 0; i < scene.relationships.size(); ++i) {
    for (const Point& p : laid->edges[i].route.path) scene.relationships[i].path.push_back(at(p));
    // An edge without a label gets no label centre.
    if (laid->edges[i].label_center) scene.relationships[i].label_center = at(*laid->edges[i].label_center);
  }
  // The scene is as wide as the wider of the graph and the title, with a margin on each side.
  scene.width = std::max(laid->graph.width, scene.title.width) + 2 * kMargin;
  scene.height = laid->graph.height + top + kMargin;
  return scene;
}

}  // namespace quillo::mermaid::er
