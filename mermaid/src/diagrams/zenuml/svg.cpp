// Draws a laid-out ZenUML diagram in the plugin's look: a grey-bordered frame with a title
// band, white rounded participant boxes (stick figure or cylinder for annotated ones), dashed
// lifelines, grey activation bars, black arrows with filled heads, and fragments with a
// shaded header.
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::zenuml {
namespace {

constexpr std::string_view kFrameStroke = "#adb5bd";
constexpr std::string_view kBoxStroke = "#666";
constexpr std::string_view kLifeline = "#888";
constexpr std::string_view kBarFill = "#ddd";
constexpr std::string_view kFragmentStroke = "#999";
constexpr std::string_view kFragmentHeader = "#f1f1f1";
constexpr std::string_view kMuted = "#888";
constexpr std::string_view kComment = "#999";

// Dashed lines use a 5-on, 4-off pattern, which sets lifelines apart from the 6,3 dashes of return
// arrows.
void line(SvgWriter& svg, Point a, Point b, std::string_view stroke, double width, bool dashed) {
  svg.start("line").attr("x1", a.x).attr("y1", a.y).attr("x2", b.x).attr("y2", b.y).attr("stroke", stroke).attr("stroke-width", width);
  if (dashed) svg.attr("stroke-dasharray", "5,4");
  svg.end();
}

// Only a positive radius adds rx, so radius 0 gives square corners.
void rect(SvgWriter& svg, const Box& b, std::string_view fill, std::string_view stroke, double radius, double width = 1) {
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height);
  if (radius > 0) svg.attr("rx", radius);
  svg.attr("fill", fill).attr("stroke", stroke).attr("stroke-width", width).end();
}

// The head is a 3.5 px circle at c.y-7; the path starts at its bottom (c.y-3.5), runs the body
// down to c.y+5.5, draws arms 12 wide at c.y+0.5 and legs from the body's end to c.y+12.5.
void actor(SvgWriter& svg, Point c) {  // a stick figure about 20 pixels tall centred on `c`
  svg.start("circle").attr("cx", c.x).attr("cy", c.y - 7).attr("r", 3.5).attr("fill", "none").attr("stroke", "#000").end();
  svg.start("path")
      .attr("d", "M" + std::to_string(c.x) + "," + std::to_string(c.y - 3.5) + "v9m-6,-5h12m-6,5l-5,7m5,-7l5,7")
      .attr("fill", "none")
      .attr("stroke", "#000")
      .end();
}

// The top is a full 18x3 ellipse drawn as two half arcs at c.y-7; the sides run 14 down to a lower
// half ellipse at c.y+7, with two more half arcs at c.y-2 and c.y+3 as bands.
void database(SvgWriter& svg, Point c) {  // a cylinder about 20 pixels tall centred on `c`
  const auto n = [](double v) { return std::to_string(v); };
  svg.start("path")
      .attr("d", "M" + n(c.x - 9) + "," + n(c.y - 7) + "a9,3 0 1,0 18,0a9,3 0 1,0 -18,0v14a9,3 0 0,0 18,0v-14" +
                     "M" + n(c.x - 9) + "," + n(c.y - 2) + "a9,3 0 0,0 18,0M" + n(c.x - 9) + "," + n(c.y + 3) +
                     "a9,3 0 0,0 18,0")
      .attr("fill", "none")
      .attr("stroke", "#000")
      .end();
}

// The unit vector from `from` to `tip` sets the direction; the two back corners lie 9 px behind
// the tip and 4 px to either side. A zero-length last segment has no direction, so no head is
// drawn.
void head(SvgWriter& svg, Point tip, Point from) {
  const double dx = tip.x - from.x, dy = tip.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return;
  const double ux = dx / length, uy = dy / length;
  const std::vector<Point> points = {tip, {tip.x - ux * 9 - uy * 4, tip.y - uy * 9 + ux * 4}, {tip.x - ux * 9 + uy * 4, tip.y - uy * 9 - ux * 4}};
  svg.start("polygon").attr("points", SvgWriter::points(points)).attr("fill", "#000").end();
}

}  // namespace

// Drawing order is stacking order: lifelines lie under fragments, activation bars and participant
// boxes, and arrows with their labels are drawn last, on top of everything.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // The half-pixel inset puts the 1 px frame stroke on pixel centres, fully inside the canvas.
  rect(svg, {0.5, 0.5, scene.width - 1, scene.height - 1}, "#fff", kFrameStroke, 4);
  line(svg, {0.5, scene.title_bar}, {scene.width - 0.5, scene.title_bar}, kFrameStroke, 1, false);
  write_label(svg, scene.title, scene.title_at, theme.text);
  for (const ParticipantShape& p : scene.participants) {
    line(svg, {p.box.center_x(), p.box.y + p.box.height}, {p.box.center_x(), p.lifeline_end}, kLifeline, 1, true);
  }
  for (const FragmentShape& f : scene.fragments) {
    rect(svg, f.box, "none", kFragmentStroke, 2);
    // The header band is a fixed 24 px high with square corners, drawn over the top of the rounded
    // outline.
    rect(svg, {f.box.x, f.box.y, f.box.width, 24}, kFragmentHeader, kFragmentStroke, 0);
    write_label(svg, f.title, f.title_at, theme.text);
    write_label(svg, f.number, f.number_at, kMuted);
    // conditions_at is indexed alongside conditions, so it needs at least as many entries.
    for (std::size_t i = 0; i < f.conditions.size(); ++i) write_label(svg, f.conditions[i], f.conditions_at[i], theme.text);
    for (double y : f.dividers) line(svg, {f.box.x, y}, {f.box.x + f.box.width, y}, "#ddd", 1, false);
  }
  for (const Box& b : scene.activations) rect(svg, b, kBarFill, kBoxStroke, 0);
  for (const ParticipantShape& p : scene.participants) {
    rect(svg, p.box, "#fff", kBoxStroke, 3, 1.5);
    // An annotated participant shifts its name 15 px right and centres the icon 15 px left of the
    // name's left edge: centre 100, name width 40 gives text_x 115, name spanning 95 to 135 and
    // icon_at.x 80. Without a name the icon sits at the box centre.
    const double icon = p.icon == Icon::None ? 0 : 30;
    const double text_x = p.name.empty() ? p.box.center_x() : p.box.center_x() + icon / 2;
    const Point icon_at{p.name.empty() ? p.box.center_x() : text_x - p.name.width / 2 - 15, p.box.center_y()};
    if (p.icon == Icon::Actor) actor(svg, icon_at);
    if (p.icon == Icon::Database) database(svg, icon_at);
    if (p.icon == Icon::Other) rect(svg, {icon_at.x - 7, icon_at.y - 7, 14, 14}, "none", "#000", 2);
    write_label(svg, p.name, {text_x, p.box.center_y()}, theme.text);
  }
  for (const ArrowShape& a : scene.arrows) {
    // The arrowhead needs the last two points, so an arrow with fewer is skipped entirely.
    if (a.points.size() < 2) continue;
    svg.start("polyline").attr("points", SvgWriter::points(a.points)).attr("fill", "none").attr("stroke", "#000").attr("stroke-width", 1.5);
    if (a.dashed) svg.attr("stroke-dasharray", "6,3");
    svg.end();
    // The head follows only the final segment, so on a four-point call to oneself it points back
    // along the return leg.
    head(svg, a.points.back(), a.points[a.points.size() - 2]);
    write_label(svg, a.label, a.label_at, theme.text);
    write_label(svg, a.number, a.number_at, kMuted);
    write_label(svg, a.comment, a.comment_at, kComment);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::zenuml
