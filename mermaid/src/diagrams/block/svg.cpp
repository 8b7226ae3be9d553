// Block diagram scene to SVG: blocks (groups first), then edges and their labels on top, as
// Mermaid layers them.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "../draw/markers.hpp"
#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "../draw/svg_writer.hpp"
#include "../flowchart/shapes.hpp"
#include "scene.hpp"

namespace quillo::mermaid::block {
namespace {

// Both write_marker_defs and marker_url take this prefix, so the markers that edges reference
// carry the same ids as the ones defined in the page's defs.
constexpr std::string_view kMarkerPrefix = "block";
constexpr double kArrowNotch = 4;  // how far a block arrow's shaft is inset from its heads

// Returns a copy of the style's value for `key`, or `fallback` when the key is absent; label
// colours use it to fall back on the theme's text colour.
std::string style_value(const StyleMap& style, const char* key, std::string_view fallback) {
  auto found = style.find(key);
  return found != style.end() ? found->second : std::string(fallback);
}

// Builds inline CSS from font-weight and font-style only; other keys are ignored, and the result
// is empty when neither is set.
std::string text_style(const StyleMap& style) {
  std::string css;
  if (auto weight = style.find("font-weight"); weight != style.end()) css += "font-weight:" + weight->second + ";";
  if (auto slant = style.find("font-style"); slant != style.end()) css += "font-style:" + slant->second + ";";
  return css;
}

// The outline of a block arrow pointing the ways in `directions`, in Mermaid's forms: one head,
// two opposite heads, a corner, an open-sided box or four heads. Points are measured from the
// bottom left corner, y upwards.
std::vector<Point> arrow_outline(unsigned directions, double w, double h) {
  // `m` is half the height, so each horizontal head is a right-angled triangle m long; `p` insets
  // the shaft. For w=100, h=40, a right arrow has its shaft from x=20 to x=80 between y=4 and
  // y=36, and its tip at (100, 20).
  const double m = h / 2, p = kArrowNotch;
  const bool right = directions & kRight, left = directions & kLeft, up = directions & kUp, down = directions & kDown;
  // The tests run from most directions to fewest, so a set such as right, left and up takes its
  // own branch before the plainer right-and-left one can match it.
  if (right && left && up && down) {
    return {{0, 0}, {m, 0}, {w / 2, 2 * p}, {w - m, 0}, {w, 0}, {w, h / 3}, {w + 2 * p, h / 2}, {w, 2 * h / 3},
            {w, h}, {w - m, h}, {w / 2, h + 2 * p}, {m, h}, {0, h}, {0, 2 * h / 3}, {-2 * p, h / 2}, {0, h / 3}};
  }
  if (right && left && up) return {{m, 0}, {w - m, 0}, {w, h / 2}, {w - m, h}, {m, h}, {0, h / 2}};
  if (right && left && down) return {{0, 0}, {m, h}, {w - m, h}, {w, 0}};
  if (right && up && down) return {{0, 0}, {w, m}, {w, h - m}, {0, h}};
  if (left && up && down) return {{w, 0}, {0, m}, {0, h - m}, {w, h}};
  if (right && left) {
    return {{m, 0}, {m, p}, {w - m, p}, {w - m, 0}, {w, h / 2}, {w - m, h}, {w - m, h - p}, {m, h - p}, {m, h}, {0, h / 2}};
  }
  if (up && down) {
    return {{w / 2, 0}, {0, p}, {m, p}, {m, h - p}, {0, h - p}, {w / 2, h}, {w, h - p}, {w - m, h - p}, {w - m, p}, {w, p}};
  }
  if (right && up) return {{0, 0}, {w, m}, {0, h}};
  if (right && down) return {{0, 0}, {w, 0}, {0, h}};
  if (left && up) return {{w, 0}, {0, m}, {w, h}};
  if (left && down) return {{w, 0}, {0, 0}, {w, h}};
  if (right) return {{m, p}, {w - m, p}, {w - m, 0}, {w, h / 2}, {w - m, h}, {w - m, h - p}, {m, h - p}};
  if (left) return {{m, 0}, {m, p}, {w - m, p}, {w - m, h - p}, {m, h - p}, {m, h}, {0, h / 2}};
  if (up) return {{m, p}, {m, h - p}, {0, h - p}, {w / 2, h}, {w, h - p}, {w - m, h - p}, {w - m, p}};
  // This is also the outline when no direction bit is set at all.
  return {{w / 2, 0}, {0, p}, {m, p}, {m, h - p}, {w - m, h - p}, {w - m, p}, {w, p}};  // down
}

// Copies only the listed paint properties that are present and drops a trailing "px", so a
// stroke-width of "2px" is written as "2".
void apply_paint(SvgWriter& svg, const StyleMap& paint) {
  for (const char* property : {"fill", "stroke", "stroke-width", "stroke-dasharray", "opacity", "fill-opacity", "stroke-opacity"}) {
    if (auto found = paint.find(property); found != paint.end()) {
      std::string value = found->second;
      if (value.ends_with("px")) value.resize(value.size() - 2);
      svg.attr(property, value);
    }
  }
}

void draw_block_arrow(SvgWriter& svg, const SceneBlock& block) {
  const Box& b = block.box;
  std::vector<Point> points = arrow_outline(block.directions, b.width, b.height);
  // The outline is measured upwards from the bottom left corner and SVG measures downwards, so y
  // is flipped inside the box: outline (0, 0) lands on (b.x, b.y + b.height).
  for (Point& point : points) point = {b.x + point.x, b.y + b.height - point.y};
  svg.start("polygon").attr("points", SvgWriter::points(points));
  apply_paint(svg, with_paint_opacity(block.style));
  svg.end();
}

// Blocks are drawn in scene order, each in its own group: groups get the class "cluster" and are
// always drawn as rectangles, whatever shape they carry; everything else gets "node".
void write_blocks(SvgWriter& svg, const Scene& scene, const theme::Theme& theme) {
  svg.start("g").attr("class", "block");
  for (const SceneBlock& block : scene.blocks) {
    svg.start("g").attr("class", block.kind == Kind::Group ? "cluster" : "node");
    if (block.kind == Kind::Arrow) {
      draw_block_arrow(svg, block);
    } else {
      flowchart::draw_shape(svg, block.kind == Kind::Group ? Shape::Rect : block.shape, block.box,
                            with_paint_opacity(block.style));
    }
    Point center = block.label_center;
    // A cylinder's label moves down by a sixth of the room between box and label: a 60-high box
    // with a 24-high label moves it 6 down.
    if (block.kind == Kind::Node && block.shape == Shape::Cylinder) center.y += (block.box.height - block.label.height) / 6;
    // A block without a label still gets its group opened and closed.
    if (!block.label.empty()) write_label(svg, block.label, center, style_value(block.style, "color", theme.text), text_style(block.style));
    svg.end();
  }
  svg.end();
}

// The point `distance` along the segment from `from` towards `to`: from (0, 0) towards (10, 0) by
// 3 gives (3, 0). When the segment is no longer than `distance`, or has zero length, `from` comes
// back unchanged.
Point toward(Point from, Point to, double distance) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length <= distance || length == 0) return from;
  return {from.x + dx / length * distance, from.y + dy / length * distance};
}

void write_edges(SvgWriter& svg, const Scene& scene, const theme::Theme& theme) {
  svg.start("g").attr("class", "edgePaths");
  for (const SceneEdge& edge : scene.edges) {
    // The markers fill the gap between the line's ends and the outlines.
    const Point start = toward(edge.start, edge.end, arrow_length(edge.tail));
    // Each end is pulled back by the length of its own marker, so an end with no marker keeps its
    // point whenever arrow_length gives 0 for it.
    const Point end = toward(edge.end, edge.start, arrow_length(edge.head));
    // A cubic whose control points sit on its own end points is a straight segment.
    svg.start("path").attr("d", SvgWriter::bezier_path({start, start, end, end})).attr("fill", "none");
    apply_paint(svg, edge.style);
    // Markers are attached only to the ends that have a head.
    if (edge.head != ArrowHead::None) svg.attr("marker-end", marker_url(kMarkerPrefix, edge.head, true));
    if (edge.tail != ArrowHead::None) svg.attr("marker-start", marker_url(kMarkerPrefix, edge.tail, false));
    svg.end();
  }
  svg.end();
  // Labels go in a second pass and a later group, so every label lies over every edge path.
  svg.start("g").attr("class", "edgeLabels");
  for (const SceneEdge& edge : scene.edges) {
    if (edge.label.empty()) continue;
    // The background reaches 2 past the label on each side, hence width + 4, and matches the
    // label's height, centred on the label's point.
    svg.start("rect")
        .attr("x", edge.label_center.x - edge.label.width / 2 - 2)
        .attr("y", edge.label_center.y - edge.label.height / 2)
        .attr("width", edge.label.width + 4)
        .attr("height", edge.label.height)
        .attr("fill", theme.edge_label_background)
        .end();
    write_label(svg, edge.label, edge.label_center, style_value(edge.style, "color", theme.text));
  }
  svg.end();
}

}  // namespace

// Marker definitions are written before the blocks and edges that use them. Blocks come before
// edges, so lines and their labels lie above the blocks.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  svg.attr("font-size", theme::kFontSize).attr("role", "graphics-document document").attr("aria-roledescription", "block");
  if (!scene.accessible_title.empty()) svg.start("title").text(scene.accessible_title).end();
  if (!scene.accessible_description.empty()) svg.start("desc").text(scene.accessible_description).end();
  write_marker_defs(svg, kMarkerPrefix, theme.line);
  if (!scene.title.empty()) write_label(svg, scene.title, scene.title_center, theme.title);
  write_blocks(svg, scene, theme);
  write_edges(svg, scene, theme);
  return svg.finish();
}

}  // namespace quillo::mermaid::block
