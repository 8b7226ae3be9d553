// Block diagram layout, Mermaid's grid: every group sizes its cells to its widest child (per
// column it spans) and its tallest one, places its children row by row, `columns` to a row, and
// stretches its cells when the group is given more room than its children need. Edges run
// straight between block centres, cut at the blocks' outlines.
#include "scene.hpp"

#include <algorithm>
#include <cmath>

#include "../flowchart/shapes.hpp"

namespace quillo::mermaid::block {
namespace {

constexpr double kPadding = 8;         // Mermaid's `block.padding`: between cells and around a group's grid
constexpr double kWrapWidth = 200;
constexpr double kRectPaddingX = 32;   // a box's width and height around its label
constexpr double kRectPaddingY = 16;
constexpr double kCirclePadding = 8;
constexpr double kArrowPadding = 8;
constexpr double kMargin = 5;          // around the drawing, as Mermaid's view box leaves
constexpr double kTitleFontSize = 18;
constexpr double kTitleGap = 10;

struct Size {
  double width = 0;
  double height = 0;
};

// A block arrow's body is as tall as its label and padding; its heads take half that height at
// each pointed end.
Size arrow_size(const Label& label) {
  const double height = label.height + 2 * kArrowPadding;
  return {label.width + height + kArrowPadding, height};
}

Size natural_size(const Block& block, const Label& label) {
  if (block.kind == Kind::Arrow) return arrow_size(label);
  switch (block.shape) {
    case Shape::Rect:
    case Shape::Round:
      return {label.width + kRectPaddingX, label.height + kRectPaddingY};
    case Shape::Circle:
    case Shape::DoubleCircle: {
      const double d = std::max(label.width, label.height) + kCirclePadding + (block.shape == Shape::DoubleCircle ? 24 : 0);
      return {d, d};
    }
    default: {
      const flowchart::ShapeSize size = flowchart::shape_size(block.shape, label.width, label.height);
      return {size.width, size.height};
    }
  }
}

// Shapes that Mermaid stretches to fill their cell; the others keep their own size, centred.
bool fills_cell(const Block& block) {
  if (block.kind == Kind::Group) return true;
  if (block.kind == Kind::Arrow) return false;
  return block.shape == Shape::Rect || block.shape == Shape::Round || block.shape == Shape::Hexagon;
}

// A group's children row by row: `columns` cells to a row (every child in one row when unset).
// A block wider than what is left of its row starts the next one, and no block is wider than a
// row, so nothing hangs out of its group.
struct Grid {
  std::vector<int> row_of;  // per child
  std::vector<int> span_of;
  int across = 1;           // cells in the widest row
  int rows = 1;
};

Grid grid_of(const Model& model, const Block& group) {
  Grid grid;
  const long long columns = group.columns;
  long long position = 0, widest = 1, row = 0;
  for (int child : group.children) {
    long long span = model.blocks[std::size_t(child)].span;
    if (columns > 0) {
      span = std::min(span, columns);
      if (position % columns != 0 && position % columns + span > columns) position += columns - position % columns;
      row = position / columns;
      widest = std::max(widest, position % columns + span);
    } else {
      widest = std::max(widest, position + span);
    }
    grid.row_of.push_back(int(row));
    grid.span_of.push_back(int(span));
    position += span;
  }
  grid.across = int(widest);
  grid.rows = int(row + 1);
  return grid;
}

class GridLayout {
 public:
  GridLayout(const Model& model, const theme::Theme& theme) : model_(model), theme_(theme) {
    labels_.resize(model.blocks.size());
    natural_.resize(model.blocks.size());
    cell_.resize(model.blocks.size());
    size_.resize(model.blocks.size());
    center_.resize(model.blocks.size());
  }

  void run() {
    measure(0);
    size_.front() = natural_.front();
    fit(0);
    place(0, {0, 0});
  }

  const Model& model_;
  const theme::Theme& theme_;
  std::vector<Label> labels_;
  std::vector<Size> natural_;  // what a block needs: its shape around its label, or its children's grid
  std::vector<Size> cell_;     // groups: the size of one cell of their grid
  std::vector<Size> size_;     // the cell each block finally has
  std::vector<Point> center_;

 private:
  // Bottom up: labels, shapes and each group's grid of equal cells.
  // The band along a labelled group's top that holds its label, above its grid.
  double title_band(int index) const {
    const Label& label = labels_[std::size_t(index)];
    return model_.blocks[std::size_t(index)].kind == Kind::Group && !label.empty() ? label.height + kPadding : 0;
  }

  void measure(int index) {
    const Block& block = model_.blocks[std::size_t(index)];
    if (block.kind == Kind::Node || block.kind == Kind::Arrow || !block.text.raw.empty()) {
      labels_[std::size_t(index)] = measure_label(parse_label(block.text.raw, block.text.syntax), kWrapWidth);
    }
    if (block.kind == Kind::Node || block.kind == Kind::Arrow) {
      natural_[std::size_t(index)] = natural_size(block, labels_[std::size_t(index)]);
      return;
    }
    if (block.kind != Kind::Group) return;
    const double band = title_band(index);
    const double label_width = band > 0 ? labels_[std::size_t(index)].width + 2 * kPadding : 0;
    if (block.children.empty()) {
      if (band > 0) natural_[std::size_t(index)] = {label_width, band + kPadding};
      return;
    }
    const Grid grid = grid_of(model_, block);
    Size cell;
    for (std::size_t i = 0; i < block.children.size(); ++i) {
      const int child = block.children[i];
      measure(child);
      if (model_.blocks[std::size_t(child)].kind == Kind::Space) continue;
      cell.width = std::max(cell.width, natural_[std::size_t(child)].width / grid.span_of[i]);
      cell.height = std::max(cell.height, natural_[std::size_t(child)].height);
    }
    // A label wider than the grid widens its cells, so the grid still fills the group.
    const double grid_width = grid.across * (cell.width + kPadding) + kPadding;
    if (label_width > grid_width) cell.width += (label_width - grid_width) / grid.across;
    cell_[std::size_t(index)] = cell;
    natural_[std::size_t(index)] = {grid.across * (cell.width + kPadding) + kPadding,
                                    band + grid.rows * (cell.height + kPadding) + kPadding};
  }

  // Top down: a group given more room than its grid needs widens and heightens its cells.
  void fit(int index) {
    const Block& block = model_.blocks[std::size_t(index)];
    if (block.kind != Kind::Group || block.children.empty()) return;
    const Grid grid = grid_of(model_, block);
    const Size& given = size_[std::size_t(index)];
    const double cell_width = std::max(cell_[std::size_t(index)].width, (given.width - grid.across * kPadding - kPadding) / grid.across);
    const double cell_height =
        std::max(cell_[std::size_t(index)].height, (given.height - title_band(index) - grid.rows * kPadding - kPadding) / grid.rows);
    const double natural_cell_width = cell_[std::size_t(index)].width;
    cell_[std::size_t(index)] = {cell_width, cell_height};
    for (std::size_t i = 0; i < block.children.size(); ++i) {
      const int child = block.children[i];
      const int span = grid.span_of[i];
      Size& size = size_[std::size_t(child)];
      size = {cell_width * span + kPadding * (span - 1), cell_height};
      // As in Mermaid, a group as wide as its cells keeps its own height, centred in its row;
      // only a narrower one is stretched to the cell both ways.
      const Block& inner = model_.blocks[std::size_t(child)];
      if (inner.kind == Kind::Group && !inner.children.empty() && natural_[std::size_t(child)].width >= natural_cell_width) {
        size.height = std::min(size.height, natural_[std::size_t(child)].height);
      }
      fit(child);
    }
  }

  // Children left to right along their rows; every cell of a group is equally tall.
  void place(int index, Point center) {
    center_[std::size_t(index)] = center;
    const Block& block = model_.blocks[std::size_t(index)];
    if (block.kind != Kind::Group || block.children.empty()) return;
    const Grid grid = grid_of(model_, block);
    const Size& size = size_[std::size_t(index)];
    const double left = center.x - size.width / 2, top = center.y - size.height / 2 + title_band(index);
    double x = left;
    int row = 0;
    const double row_height = cell_[std::size_t(index)].height;
    for (std::size_t i = 0; i < block.children.size(); ++i) {
      const int child = block.children[i];
      const Size& cell = size_[std::size_t(child)];
      if (grid.row_of[i] != row) row = grid.row_of[i], x = left;
      const double y = top + kPadding + row * (row_height + kPadding);
      place(child, {x + kPadding + cell.width / 2, y + row_height / 2});
      x += kPadding + cell.width;
    }
  }
};

void overlay(StyleMap& style, const StyleMap& more) {
  for (const auto& [key, value] : more) style[key] = value;
}

StyleMap block_style(const Block& block, const Model& model, const theme::Theme& theme) {
  const bool group = block.kind == Kind::Group;
  StyleMap style{{"fill", std::string(group ? theme.cluster_fill : theme.node_fill)},
                 {"stroke", std::string(group ? theme.cluster_stroke : theme.node_stroke)},
                 {"stroke-width", "1"},
                 {"color", std::string(theme.text)}};
  for (const std::string& name : block.classes) {
    if (auto found = model.class_defs.find(name); found != model.class_defs.end()) overlay(style, found->second);
  }
  overlay(style, block.style);
  // Mermaid fades a group's own colours so the blocks inside stand out; colours set by the
  // diagram are drawn as given.
  if (group && style["fill"] == theme.cluster_fill) style.insert_or_assign("fill-opacity", std::string("0.5"));
  if (group && style["stroke"] == theme.cluster_stroke) style.insert_or_assign("stroke-opacity", std::string("0.2"));
  return style;
}

StyleMap edge_style(const Edge& edge, const theme::Theme& theme) {
  StyleMap style{{"stroke", std::string(theme.line)},
                 {"stroke-width", edge.stroke == Stroke::Thick ? "3.5" : "1"},
                 {"color", std::string(theme.text)}};
  if (edge.stroke == Stroke::Dotted) style.insert_or_assign("stroke-dasharray", std::string("3"));
  return style;
}

enum class Outline { Box, Ellipse, Diamond };

Outline outline_of(const SceneBlock& block) {
  if (block.kind != Kind::Node) return Outline::Box;
  switch (block.shape) {
    case Shape::Circle:
    case Shape::DoubleCircle:
      return Outline::Ellipse;
    case Shape::Rhombus:
      return Outline::Diamond;
    default:
      return Outline::Box;
  }
}

// Where the line from `block`'s centre towards `toward` crosses its outline; the centre itself
// when `toward` lies inside.
Point exit_point(const SceneBlock& block, Point toward) {
  const Point c{block.box.center_x(), block.box.center_y()};
  const double dx = toward.x - c.x, dy = toward.y - c.y;
  const double hw = block.box.width / 2, hh = block.box.height / 2;
  if ((dx == 0 && dy == 0) || hw <= 0 || hh <= 0) return c;
  double t = 1;
  switch (outline_of(block)) {
    case Outline::Box:
      t = std::min(dx == 0 ? 1e300 : hw / std::abs(dx), dy == 0 ? 1e300 : hh / std::abs(dy));
      break;
    case Outline::Ellipse:
      t = 1 / std::sqrt((dx / hw) * (dx / hw) + (dy / hh) * (dy / hh));
      break;
    case Outline::Diamond:
      t = 1 / (std::abs(dx) / hw + std::abs(dy) / hh);
      break;
  }
  t = std::min(t, 1.0);
  return {c.x + dx * t, c.y + dy * t};
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const theme::Theme& theme = theme::find_theme(config.theme);
  GridLayout grid(model, theme);
  grid.run();

  Scene scene;
  scene.accessible_title = model.accessible_title;
  scene.accessible_description = model.accessible_description;

  // Mermaid's bounds are those of every cell, spaces included, not of the root's padding.
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool first = true;
  for (std::size_t i = 1; i < model.blocks.size(); ++i) {
    const Size& cell = grid.size_[i];
    const Point& c = grid.center_[i];
    if (first) {
      min_x = c.x - cell.width / 2, max_x = c.x + cell.width / 2;
      min_y = c.y - cell.height / 2, max_y = c.y + cell.height / 2;
      first = false;
    }
    min_x = std::min(min_x, c.x - cell.width / 2);
    max_x = std::max(max_x, c.x + cell.width / 2);
    min_y = std::min(min_y, c.y - cell.height / 2);
    max_y = std::max(max_y, c.y + cell.height / 2);
  }

  double dx = kMargin - min_x, dy = kMargin - min_y;
  double content_width = max_x - min_x;
  if (!config.title.empty()) {
    scene.title = measure_label(parse_label(config.title, LabelSyntax::Html), 0, kTitleFontSize);
    dy += scene.title.height + kTitleGap;
    if (scene.title.width > content_width) {
      dx += (scene.title.width - content_width) / 2;
      content_width = scene.title.width;
    }
  }
  scene.width = content_width + 2 * kMargin;
  scene.height = (max_y - min_y) + (dy - kMargin + min_y) + 2 * kMargin;
  scene.title_center = {scene.width / 2, kMargin + scene.title.height / 2};

  // Pre-order, so a group is drawn before the blocks inside it.
  std::vector<int> scene_index(model.blocks.size(), -1);
  std::vector<int> pending;
  for (auto child = model.blocks.front().children.rbegin(); child != model.blocks.front().children.rend(); ++child) pending.push_back(*child);
  while (!pending.empty()) {
    const int index = pending.back();
    pending.pop_back();
    const Block& block = model.blocks[std::size_t(index)];
    for (auto child = block.children.rbegin(); child != block.children.rend(); ++child) pending.push_back(*child);
    if (block.kind == Kind::Space) continue;
    const Size& cell = grid.size_[std::size_t(index)];
    Size drawn = fills_cell(block) ? cell : grid.natural_[std::size_t(index)];
    if (block.kind == Kind::Arrow && block.span > 1) drawn.width = std::max(drawn.width, cell.width);
    const Point center{grid.center_[std::size_t(index)].x + dx, grid.center_[std::size_t(index)].y + dy};
    SceneBlock placed;
    placed.id = block.id;
    placed.kind = block.kind;
    placed.shape = block.shape;
    placed.directions = block.directions;
    placed.box = {center.x - drawn.width / 2, center.y - drawn.height / 2, drawn.width, drawn.height};
    placed.label = std::move(grid.labels_[std::size_t(index)]);
    placed.label_center = center;
    if (block.kind == Kind::Group) placed.label_center.y = placed.box.y + kPadding / 2 + placed.label.height / 2;
    placed.style = block_style(block, model, theme);
    scene_index[std::size_t(index)] = int(scene.blocks.size());
    scene.blocks.push_back(std::move(placed));
  }

  for (const Edge& edge : model.edges) {
    const int from = scene_index[std::size_t(edge.from)], to = scene_index[std::size_t(edge.to)];
    // A link to a space cell or from a block to itself has nothing to run between.
    if (from < 0 || to < 0 || from == to) continue;
    const SceneBlock& a = scene.blocks[std::size_t(from)];
    const SceneBlock& b = scene.blocks[std::size_t(to)];
    const Point ca{a.box.center_x(), a.box.center_y()}, cb{b.box.center_x(), b.box.center_y()};
    SceneEdge drawn;
    drawn.start = exit_point(a, cb);
    drawn.end = exit_point(b, ca);
    drawn.head = edge.head;
    drawn.tail = edge.tail;
    drawn.stroke = edge.stroke;
    drawn.style = edge_style(edge, theme);
    if (!edge.text.raw.empty()) drawn.label = measure_label(parse_label(edge.text.raw, edge.text.syntax), kWrapWidth);
    drawn.label_center = {(ca.x + cb.x) / 2, (ca.y + cb.y) / 2};
    scene.edges.push_back(std::move(drawn));
  }
  return scene;
}

}  // namespace quillo::mermaid::block
