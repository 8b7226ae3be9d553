// Draws a laid-out requirement diagram in Mermaid's default look: lavender boxes with the kind
// and name above a divider and the fields below it; dashed relationship lines with open arrows,
// except `contains`, a solid line from a circled cross at the container.
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::requirement {
namespace {

// Writes the scene as SVG in three passes: relationship lines and their end marks first, then the
// boxes over them, then the relationship labels over both. Later elements paint on top, so boxes
// cover line ends and labels stay readable. Each box is a rect holding its kind and name labels
// stacked from the top padding, then a divider and the left-aligned field labels. Colour, stroke
// and dash come from the node's style, with the theme as the fallback. The padding constants are
// the same ones the layout used to size the box.
void draw_node(SvgWriter& svg, const NodeShape& n, const theme::Theme& theme) {
  const std::string_view stroke = style_or(n.style, "stroke", theme.node_stroke);
  const std::string_view colour = style_or(n.style, "color", theme.text);
  const std::string_view stroke_width = style_or(n.style, "stroke-width", "1");
  const Box& b = n.box;
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height)
      .attr("fill", style_or(n.style, "fill", theme.node_fill)).attr("stroke", stroke).attr("stroke-width", stroke_width);
  if (auto dash = n.style.find("stroke-dasharray"); dash != n.style.end()) svg.attr("stroke-dasharray", dash->second);
  svg.end();
  // y walks down the box, and each label is centred on its own slot. For example, with b.y at 100
  // and a kind label 20 high, the kind is centred at 116 and y moves to 126.
  double y = b.y + kTopPadding;
  write_label(svg, n.kind, {b.center_x(), y + n.kind.height / 2}, colour);
  y += n.kind.height;
  write_label(svg, n.name, {b.center_x(), y + n.name.height / 2}, colour);
  y += n.name.height;
  // A box without fields has no divider.
  if (n.fields.empty()) return;
  y += kAboveDivider;
  svg.start("line").attr("x1", b.x).attr("y1", y).attr("x2", b.x + b.width).attr("y2", y).attr("stroke", stroke)
      .attr("stroke-width", stroke_width).end();
  y += kBelowDivider;
  for (const Label& field : n.fields) {
    write_label(svg, field, {b.x + kSidePadding + field.width / 2, y + field.height / 2}, colour);
    y += field.height;
  }
}

// The unit vector from `from` towards `to`, or nothing when they coincide.
bool direction(Point from, Point to, double& dx, double& dy) {
  // Points closer than 1e-6 return false, which avoids dividing by zero. dx and dy then keep the
  // raw difference.
  dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length < 1e-6) return false;
  dx /= length, dy /= length;
  return true;
}

void draw_relationship(SvgWriter& svg, const RelationshipShape& r, const theme::Theme& theme) {
  if (r.path.size() < 2) return;
  const bool contains = r.relation == Relation::Contains;
  svg.start("path").attr("d", SvgWriter::bezier_path(r.path)).attr("fill", "none").attr("stroke", theme.line).attr("stroke-width", 1.0);
  // Every relation except contains is dashed 10 on, 7 off.
  if (!contains) svg.attr("stroke-dasharray", "10,7");
  svg.end();
  double dx = 0, dy = 0;
  if (contains) {
    // A circled cross on the line where it leaves the container.
    if (!direction(r.path.front(), r.path[1], dx, dy)) return;
    // The centre is 10 px along the first segment and the radius is 9, so the circle starts about
    // 1 px from the path's start.
    const Point c{r.path.front().x + dx * 10, r.path.front().y + dy * 10};
    svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", 9.0).attr("fill", "none").attr("stroke", theme.line).end();
    // The cross runs along the line and the bar at right angles to it, since (-dy, dx) is the
    // direction turned a quarter. Both are 18 px long through the centre.
    const std::vector<Point> cross = {{c.x - dx * 9, c.y - dy * 9}, {c.x + dx * 9, c.y + dy * 9}};
    const std::vector<Point> bar = {{c.x - dy * 9, c.y + dx * 9}, {c.x + dy * 9, c.y - dx * 9}};
    svg.start("polyline").attr("points", SvgWriter::points(cross)).attr("fill", "none").attr("stroke", theme.line).end();
    svg.start("polyline").attr("points", SvgWriter::points(bar)).attr("fill", "none").attr("stroke", theme.line).end();
  } else {
    // An open arrow whose tip touches the target.
    const Point tip = r.path.back();
    if (!direction(r.path[r.path.size() - 2], tip, dx, dy)) return;
    // The arms end 20 px back along the last segment and 10 px to either side. For example, a
    // segment pointing right (dx 1, dy 0) with its tip at (100,50) gives arm ends (80,60) and
    // (80,40).
    const std::vector<Point> arrow = {{tip.x - dx * 20 - dy * 10, tip.y - dy * 20 + dx * 10}, tip,
                                      {tip.x - dx * 20 + dy * 10, tip.y - dy * 20 - dx * 10}};
    svg.start("polyline").attr("points", SvgWriter::points(arrow)).attr("fill", "none").attr("stroke", theme.line).end();
  }
}

void draw_label(SvgWriter& svg, const RelationshipShape& r, const theme::Theme& theme) {
  // This uses the same two-point test as draw_relationship, so a label is drawn only where its
  // line was drawn.
  if (r.path.size() < 2 || r.label.empty()) return;
  // The background is 2 px wider than the text on each side and 80% opaque, so the line shows
  // faintly behind it.
  svg.start("rect").attr("x", r.label_center.x - r.label.width / 2 - 2).attr("y", r.label_center.y - r.label.height / 2)
      .attr("width", r.label.width + 4).attr("height", r.label.height).attr("fill", theme.edge_label_background)
      .attr("fill-opacity", 0.8).end();
  write_label(svg, r.label, r.label_center, theme.text);
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // The title is centred across the width with its top 8 px below the top edge.
  write_label(svg, scene.title, {scene.width / 2, 8 + scene.title.height / 2}, theme.title);
  for (const RelationshipShape& r : scene.relationships) draw_relationship(svg, r, theme);
  for (const NodeShape& n : scene.nodes) draw_node(svg, n, theme);
  for (const RelationshipShape& r : scene.relationships) draw_label(svg, r, theme);
  return svg.finish();
}

}  // namespace quillo::mermaid::requirement
