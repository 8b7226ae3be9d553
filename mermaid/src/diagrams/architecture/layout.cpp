// Grid placement of our own rather than Graphviz: an edge's sides say where its far end lies
// (`a:R -- L:b` puts b one column right of a, `a:T -- L:b` up and right), which is a relative
// grid position, not a rank order. Nodes are placed breadth-first from the first one declared,
// each at the cell its edge asks for or, when that is taken, the nearest free cell across the
// edge's direction. Separate components sit side by side. Group frames are the padded bounds of
// their members, innermost first; the gaps between cells grow with the nesting depth so
// neighbouring frames do not touch.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::architecture {
namespace {

constexpr double kIconSize = 80;
constexpr double kFontSize = 16;
constexpr double kTitleWrap = kIconSize * 1.5;
constexpr double kMargin = 40;
constexpr double kGroupPadding = 40;  // beside and above the members; the title sits above
constexpr double kGroupBottomPadding = 30;
constexpr double kGroupIconSize = kGroupPadding * 0.75;
constexpr double kTitleGap = 2;

struct Cell {
  long column = 0, row = 0;
  auto operator<=>(const Cell&) const = default;
};

Cell direction(Side side) {
  switch (side) {
    case Side::Left: return {-1, 0};
    case Side::Right: return {1, 0};
    case Side::Top: return {0, -1};
    case Side::Bottom: return {0, 1};
  }
  return {};
}

long sign(long v) { return (v > 0) - (v < 0); }

// Where the far end of an edge lies relative to its near end, one cell away.
Cell offset_of(const Edge& edge) {
  const Cell a = direction(edge.from_side), b = direction(edge.to_side);
  Cell d{sign(a.column - b.column), sign(a.row - b.row)};
  if (d.column == 0 && d.row == 0) d = a;
  return d;
}

struct Link {
  std::size_t other;
  Cell offset;
};

// Column and row of every node, components side by side, all indices from 0.
std::vector<Cell> place_on_grid(const Model& model) {
  const std::size_t n = model.nodes.size();
  std::vector<std::vector<Link>> links(n);
  for (const Edge& edge : model.edges) {
    if (edge.from == edge.to) continue;
    const Cell d = offset_of(edge);
    links[edge.from].push_back({edge.to, d});
    links[edge.to].push_back({edge.from, {-d.column, -d.row}});
  }
  std::vector<Cell> cells(n);
  std::vector<bool> placed(n, false);
  long next_column = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (placed[root]) continue;
    std::map<Cell, std::size_t> taken;
    std::vector<std::size_t> component;
    auto put = [&](std::size_t node, Cell cell) {
      cells[node] = cell;
      placed[node] = true;
      taken.emplace(cell, node);
      component.push_back(node);
    };
    put(root, {0, 0});
    std::deque<std::size_t> queue{root};
    while (!queue.empty()) {
      const std::size_t node = queue.front();
      queue.pop_front();
      for (const Link& link : links[node]) {
        if (placed[link.other]) continue;
        const Cell want{cells[node].column + link.offset.column, cells[node].row + link.offset.row};
        // Across the edge first (keeps the edge short), then further along it.
        const Cell across = link.offset.row == 0 ? Cell{0, 1} : Cell{1, 0};
        Cell chosen = want;
        for (long step = 1; taken.contains(chosen); ++step) {
          const Cell options[] = {{want.column + across.column * step, want.row + across.row * step},
                                  {want.column - across.column * step, want.row - across.row * step},
                                  {want.column + link.offset.column * step, want.row + link.offset.row * step}};
          for (const Cell& option : options) {
            if (!taken.contains(option)) {
              chosen = option;
              break;
            }
          }
        }
        put(link.other, chosen);
        queue.push_back(link.other);
      }
    }
    long min_column = 0, max_column = 0, min_row = 0;
    for (std::size_t node : component) {
      min_column = std::min(min_column, cells[node].column);
      max_column = std::max(max_column, cells[node].column);
      min_row = std::min(min_row, cells[node].row);
    }
    for (std::size_t node : component) {
      cells[node].column += next_column - min_column;
      cells[node].row -= min_row;
    }
    next_column += max_column - min_column + 1;
  }
  return cells;
}

struct Extent {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void add(const Box& b) {
    left = std::min(left, b.x);
    top = std::min(top, b.y);
    right = std::max(right, b.x + b.width);
    bottom = std::max(bottom, b.y + b.height);
  }
  [[nodiscard]] bool empty() const { return left > right; }
};

bool horizontal(Side side) { return side == Side::Left || side == Side::Right; }

Point side_point(const Box& box, Side side) {
  switch (side) {
    case Side::Left: return {box.x, box.center_y()};
    case Side::Right: return {box.x + box.width, box.center_y()};
    case Side::Top: return {box.center_x(), box.y};
    case Side::Bottom: return {box.center_x(), box.y + box.height};
  }
  return {};
}

// An orthogonal route leaving `a` through side `sa` and entering `b` through side `sb`.
std::vector<Point> route(Point a, Side sa, Point b, Side sb) {
  const bool ha = horizontal(sa), hb = horizontal(sb);
  if (ha && hb) {
    if (std::abs(a.y - b.y) < 0.5) return {a, {b.x, a.y}};
    const double mid = (a.x + b.x) / 2;
    return {a, {mid, a.y}, {mid, b.y}, b};
  }
  if (!ha && !hb) {
    if (std::abs(a.x - b.x) < 0.5) return {a, {a.x, b.y}};
    const double mid = (a.y + b.y) / 2;
    return {a, {a.x, mid}, {b.x, mid}, b};
  }
  if (!ha) return {a, {a.x, b.y}, b};
  return {a, {b.x, a.y}, b};
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig&) {
  Scene scene;
  const std::size_t n = model.nodes.size();
  std::vector<Label> titles(n);
  double widest_title = 0, tallest_title = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (model.nodes[i].kind == NodeKind::Junction || model.nodes[i].title.empty()) continue;
    titles[i] = measure_text(model.nodes[i].title, kFontSize, kTitleWrap);
    widest_title = std::max(widest_title, titles[i].width);
    tallest_title = std::max(tallest_title, titles[i].height);
  }
  std::vector<std::size_t> depth(model.groups.size(), 1);
  std::size_t levels = 0;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    if (model.groups[g].parent) depth[g] = depth[*model.groups[g].parent] + 1;
    levels = std::max(levels, depth[g]);
  }
  const double level_room = double(levels);
  const double column_gap = std::max(0.0, widest_title - kIconSize) +
                            std::max(120.0, 2 * kGroupPadding * level_room + 40);
  const double row_gap = tallest_title + kTitleGap +
                         std::max(100.0, (kGroupPadding + kGroupBottomPadding) * level_room + 40);

  const std::vector<Cell> cells = place_on_grid(model);
  std::vector<Box> icons(n);
  std::vector<Box> extents(n);  // icon and title together
  for (std::size_t i = 0; i < n; ++i) {
    icons[i] = {double(cells[i].column) * (kIconSize + column_gap), double(cells[i].row) * (kIconSize + row_gap),
                kIconSize, kIconSize};
    extents[i] = icons[i];
    if (!titles[i].empty()) {
      const double left = std::min(icons[i].x, icons[i].center_x() - titles[i].width / 2);
      extents[i] = {left, icons[i].y, std::max(icons[i].x + kIconSize, icons[i].center_x() + titles[i].width / 2) - left,
                    kIconSize + kTitleGap + titles[i].height};
    }
  }

  // Frames, innermost first: a group's parent is always declared before it.
  std::vector<Extent> inside(model.groups.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (model.nodes[i].group) inside[*model.nodes[i].group].add(extents[i]);
  }
  // A group with nothing in it still gets a small frame, right of everything else.
  std::vector<bool> occupied(model.groups.size(), false);
  double free_x = 0;
  for (std::size_t i = 0; i < n; ++i) free_x = std::max(free_x, extents[i].x + extents[i].width + column_gap);
  for (std::size_t g = model.groups.size(); g-- > 0;) {
    if (!inside[g].empty()) occupied[g] = true;
    if (occupied[g] && model.groups[g].parent) occupied[*model.groups[g].parent] = true;
  }
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    if (occupied[g]) continue;
    const auto parent = model.groups[g].parent;
    if (parent && !inside[*parent].empty()) {
      // Below the parent's own members, so the parent's frame does not stretch across others.
      const Box slot{inside[*parent].left, inside[*parent].bottom + kGroupPadding + kGroupBottomPadding, kIconSize, kIconSize};
      inside[g].add(slot);
      inside[*parent].add({slot.x, slot.y, slot.width, slot.height + kGroupBottomPadding});
    } else if (!parent || !occupied[*parent]) {
      inside[g].add({free_x, 0, kIconSize, kIconSize});
      free_x += kIconSize + column_gap;
    } else {
      continue;  // inside an empty parent: its frame is framed by the parent's slot below
    }
    occupied[g] = true;
  }
  std::vector<Box> frames(model.groups.size());
  std::vector<Label> group_titles(model.groups.size());
  for (std::size_t g = model.groups.size(); g-- > 0;) {
    const Group& group = model.groups[g];
    if (!group.title.empty()) group_titles[g] = measure_text(group.title, kFontSize);
    Extent extent = inside[g];
    if (extent.empty()) extent.add({free_x, 0, kIconSize, kIconSize});
    frames[g] = {extent.left - kGroupPadding, extent.top - kGroupPadding,
                 extent.right - extent.left + 2 * kGroupPadding, extent.bottom - extent.top + kGroupPadding + kGroupBottomPadding};
    const double title_width = (group.icon.empty() ? 0 : kGroupIconSize) + group_titles[g].width + 12;
    frames[g].width = std::max(frames[g].width, title_width);
    if (group.parent) inside[*group.parent].add(frames[g]);
  }

  // Everything shifts so the drawing starts at the margin.
  Extent all;
  for (const Box& e : extents) all.add(e);
  for (const Box& f : frames) all.add(f);
  if (all.empty()) all.add({0, 0, 0, 0});
  const double dx = kMargin - all.left, dy = kMargin - all.top;
  auto shift = [&](Box& b) {
    b.x += dx;
    b.y += dy;
  };
  for (Box& b : icons) shift(b);
  for (Box& b : extents) shift(b);
  for (Box& b : frames) shift(b);
  scene.width = all.right - all.left + 2 * kMargin;
  scene.height = all.bottom - all.top + 2 * kMargin;

  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    GroupFrame frame;
    frame.box = frames[g];
    frame.icon_name = model.groups[g].icon;
    double title_x = frames[g].x + 4;
    if (!frame.icon_name.empty()) {
      frame.icon = {frames[g].x + 1, frames[g].y + 1, kGroupIconSize, kGroupIconSize};
      title_x += kGroupIconSize;
    }
    frame.title = std::move(group_titles[g]);
    frame.title_start = {title_x, frames[g].y + 1 + kGroupIconSize / 2};
    scene.groups.push_back(std::move(frame));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Node& node = model.nodes[i];
    if (node.kind == NodeKind::Junction) continue;
    ServiceShape shape;
    shape.icon = icons[i];
    shape.icon_name = node.icon;
    if (!node.icon_text.empty()) shape.icon_text = measure_text(node.icon_text, kFontSize, kIconSize - 4);
    shape.title_center = {icons[i].center_x(), icons[i].y + kIconSize + kTitleGap + titles[i].height / 2};
    shape.title = std::move(titles[i]);
    scene.services.push_back(std::move(shape));
  }
  auto end_point = [&](std::size_t node, Side side, bool whole_group) {
    if (whole_group) {
      const Box& frame = frames[*model.nodes[node].group];
      const Point p = side_point(frame, side);
      return horizontal(side) ? Point{p.x, icons[node].center_y()} : Point{icons[node].center_x(), p.y};
    }
    if (model.nodes[node].kind == NodeKind::Junction) return Point{icons[node].center_x(), icons[node].center_y()};
    // Bottom edges leave below the title so the line does not cross it.
    return side_point(side == Side::Bottom ? extents[node] : icons[node], side);
  };
  for (const Edge& edge : model.edges) {
    EdgeLine line;
    const Point a = end_point(edge.from, edge.from_side, edge.from_group);
    const Point b = end_point(edge.to, edge.to_side, edge.to_group);
    line.points = route(a, edge.from_side, b, edge.to_side);
    if (edge.arrow_at_from) line.arrow_at_start = edge.from_side;
    if (edge.arrow_at_to) line.arrow_at_end = edge.to_side;
    if (!edge.label.empty()) {
      line.label = measure_text(edge.label, kFontSize * 0.875, 160);
      std::size_t longest = 0;
      double longest_length = -1;
      for (std::size_t k = 0; k + 1 < line.points.size(); ++k) {
        const double length = std::abs(line.points[k + 1].x - line.points[k].x) + std::abs(line.points[k + 1].y - line.points[k].y);
        if (length > longest_length) {
          longest_length = length;
          longest = k;
        }
      }
      line.label_center = {(line.points[longest].x + line.points[longest + 1].x) / 2,
                           (line.points[longest].y + line.points[longest + 1].y) / 2};
    }
    scene.edges.push_back(std::move(line));
  }
  return scene;
}

}  // namespace quillo::mermaid::architecture
