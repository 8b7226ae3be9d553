// Draws a laid-out C4 diagram in Mermaid's C4 colours: people as a head over a rounded body,
// systems, containers and components as rounded boxes, cylinders for databases and lying
// cylinders for queues, dashed boundary frames (solid for deployment nodes) and grey
// relationship lines with filled arrowheads.
#include <cmath>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::c4 {
namespace {

// Formats a number with the writer's own formatting, so hand-built path data matches the numbers
// that `attr` writes.
std::string number(double value) {
  std::string out;
  SvgWriter::append_number(out, value);
  return out;
}

// An empty label draws nothing. Line i's middle sits at `first_y + i * pitch`, so the y position
// comes from the index and not from the count of lines drawn.
void write_block(SvgWriter& svg, const TextBlock& block, std::string_view colour) {
  if (block.label.empty()) return;
  const FontMetrics metrics = font_metrics(block.label.font_size);
  // The baseline that puts the line's ink around its middle.
  const double baseline_offset = (metrics.ascent - metrics.descent) / 2;
  for (std::size_t i = 0; i < block.label.lines.size(); ++i) {
    const TextLine& line = block.label.lines[i];
    // A line with no runs is skipped but keeps its slot, because later lines still compute their y
    // from `i`.
    if (line.runs.empty()) continue;
    svg.start("text").attr("x", block.center_x).attr("y", block.first_y + double(i) * block.pitch + baseline_offset)
        .attr("text-anchor", "middle").attr("xml:space", "preserve").attr("font-size", block.label.font_size)
        .attr("fill", colour);
    // Each run gets its own tspan, so bold, italic and underline can change partway along a line.
    for (const TextRun& run : line.runs) {
      svg.start("tspan");
      if (run.bold) svg.attr("font-weight", "bold");
      if (run.italic) svg.attr("font-style", "italic");
      if (run.underline) svg.attr("text-decoration", "underline");
      svg.text(run.text).end();
    }
    svg.end();
  }
}

void draw_element(SvgWriter& svg, const ElementShape& e) {
  const Box& b = e.box;
  // Adds the fill, the element's stroke and a 1 px stroke width to the tag just opened, and
  // returns the writer so the caller can close it.
  const auto outline = [&](std::string_view fill) -> SvgWriter& {
    return svg.attr("fill", fill).attr("stroke", e.stroke).attr("stroke-width", 1.0);
  };
  // The kind is tested before the variant, so a person with the Database or Queue variant is still
  // drawn as a person. The head's centre is one radius below the top, so the circle touches the
  // box top and ends at y + 100. The body starts at 85, so it overlaps the head's lower 15 px.
  if (e.kind == ElementKind::Person) {
    svg.start("circle").attr("cx", b.center_x()).attr("cy", b.y + kPersonHead).attr("r", kPersonHead);
    outline(e.fill).end();
    svg.start("rect").attr("x", b.x).attr("y", b.y + kPersonBodyTop).attr("width", b.width).attr("height", b.height - kPersonBodyTop)
        .attr("rx", 28.0).attr("ry", 28.0);
    outline(e.fill).end();
  } else if (e.variant == Variant::Database) {
    // The cylinder's top arc rises 10 px above `b.y` at mid-width, and its bottom arc dips 10 px
    // below `b.y + b.height`, so the shape reaches beyond the box by 10 px at both ends. For a 100
    // px wide box the path uses `half` = 50.
    const std::string half = number(b.width / 2);
    const std::string start = "M" + number(b.x) + "," + number(b.y);
    svg.start("path").attr("d", start + "c0,-10 " + half + ",-10 " + half + ",-10c0,0 " + half + ",0 " + half + ",10l0," +
                                    number(b.height) + "c0,10 -" + half + ",10 -" + half + ",10c0,0 -" + half + ",0 -" + half +
                                    ",-10l0,-" + number(b.height) + "z");
    outline(e.fill).end();
    // This unfilled arc from (x, y) through (x + half, y + 10) back to the right edge draws the
    // front rim of the top face over the filled body.
    svg.start("path").attr("d", start + "c0,10 " + half + ",10 " + half + ",10c0,0 " + half + ",0 " + half + ",-10");
    outline("none").end();
  } else if (e.variant == Variant::Queue) {
    // The lying cylinder runs the box width along its top and bottom, and each end bulges 5 px
    // outside the box, to x − 5 and x + width + 5 at mid-height.
    const std::string half = number(b.height / 2);
    const std::string width = number(b.width);
    svg.start("path").attr("d", "M" + number(b.x) + "," + number(b.y) + "l" + width + ",0c5,0 5," + half + " 5," + half +
                                    "c0,0 0," + half + " -5," + half + "l-" + width + ",0c-5,0 -5,-" + half + " -5,-" + half +
                                    "c0,0 0,-" + half + " 5,-" + half + "z");
    outline(e.fill).end();
    // This unfilled curve goes from the top-right corner in to x + width − 5 at mid-height and
    // back out to the bottom-right corner. It draws the visible inner rim of the right end.
    svg.start("path").attr("d", "M" + number(b.x + b.width) + "," + number(b.y) + "c-5,0 -5," + half + " -5," + half +
                                    "c0," + half + " 5," + half + " 5," + half);
    outline("none").end();
  } else {
    svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height).attr("rx", 10.0).attr("ry", 10.0);
    outline(e.fill).end();
  }
  // Texts are written after the outline so that they sit on top of it.
  for (const TextBlock& t : e.texts) write_block(svg, t, e.text_colour);
}

void draw_boundary(SvgWriter& svg, const BoundaryShape& b) {
  // Boundary text always uses a fixed grey, whatever the theme.
  svg.start("rect").attr("x", b.box.x).attr("y", b.box.y).attr("width", b.box.width).attr("height", b.box.height)
      .attr("rx", 2.5).attr("ry", 2.5).attr("fill", b.fill).attr("stroke", b.stroke).attr("stroke-width", 1.0);
  // The dash pattern is added before `end`, so it lands on the same rect.
  if (!b.solid) svg.attr("stroke-dasharray", "7,7");
  svg.end();
  for (const TextBlock& t : b.texts) write_block(svg, t, "#444444");
}

// A filled arrowhead whose tip is at `tip`, pointing away from `from`.
void arrowhead(SvgWriter& svg, Point tip, Point from, std::string_view colour) {
  // The tip is reached by moving 10 px from the base along the unit direction from `from`, and the
  // two back corners lie 5 px to either side. For example, tip (100, 0) with `from` (0, 0) gives
  // base (90, 0) and corners (90, 5) and (90, −5).
  double dx = tip.x - from.x, dy = tip.y - from.y;
  const double length = std::hypot(dx, dy);
  // Coincident points give no direction, so no arrowhead is drawn rather than dividing by zero.
  if (length < 1e-6) return;
  dx /= length, dy /= length;
  const Point base{tip.x - dx * 10, tip.y - dy * 10};
  svg.start("polygon").attr("points", SvgWriter::points({tip, {base.x - dy * 5, base.y + dx * 5}, {base.x + dy * 5, base.y - dx * 5}}))
      .attr("fill", colour).attr("stroke", colour).end();
}

void draw_rel(SvgWriter& svg, const RelShape& r) {
  // The control point sits a quarter of the way across in x and halfway in y. For example, start
  // (0, 0) and end (100, 200) give control (25, 100).
  const Point control{r.start.x + (r.end.x - r.start.x) / 4, r.start.y + (r.end.y - r.start.y) / 2};
  if (r.straight) {
    svg.start("line").attr("x1", r.start.x).attr("y1", r.start.y).attr("x2", r.end.x).attr("y2", r.end.y);
  } else {
    svg.start("path").attr("d", "M" + number(r.start.x) + "," + number(r.start.y) + " Q" + number(control.x) + "," +
                                    number(control.y) + " " + number(r.end.x) + "," + number(r.end.y));
  }
  // A fill of none stops the curve's area from being filled.
  svg.attr("fill", "none").attr("stroke", r.colour).attr("stroke-width", 1.0).end();
  // A quadratic curve leaves each end heading toward its control point. Aiming curved arrowheads
  // from the control point therefore keeps them in line with the curve.
  if (r.arrow_at_end) arrowhead(svg, r.end, r.straight ? r.start : control, r.colour);
  if (r.arrow_at_start) arrowhead(svg, r.start, r.straight ? r.end : control, r.colour);
}

}  // namespace

// Drawing order sets stacking: title, frames, element shapes, relationship lines, and finally
// every relationship label, so no line or shape covers a label. The theme supplies only the title
// colour.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_block(svg, scene.title, theme.title);
  // Frames under the shapes they hold, so that a frame's `$bgColor` never hides them. The
  // layout lists a frame after the frames inside it; backwards, each comes before its insides.
  for (auto b = scene.boundaries.rbegin(); b != scene.boundaries.rend(); ++b) draw_boundary(svg, *b);
  for (const ElementShape& e : scene.elements) draw_element(svg, e);
  for (const RelShape& r : scene.rels) draw_rel(svg, r);
  // Labels get a second pass over all relationships, so a later line cannot cross an earlier
  // label.
  for (const RelShape& r : scene.rels) {
    for (const TextBlock& t : r.texts) write_block(svg, t, r.text_colour);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::c4
