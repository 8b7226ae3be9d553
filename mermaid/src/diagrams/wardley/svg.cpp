// Draws a laid-out Wardley map: the scene's shapes in order, with Mermaid's two arrowheads
// (black flow arrows on links, a red one on evolution trends).
#include <type_traits>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::wardley {
namespace {

constexpr std::string_view kFlowEnd = "wardley-flow-end";
constexpr std::string_view kFlowStart = "wardley-flow-start";
constexpr std::string_view kTrendEnd = "wardley-trend-end";

// Defines one arrowhead in a 10 by 10 viewBox: refY 5 puts the path's vertical middle on the line,
// refX picks which x of the path sits on the line's end point, orient auto turns it along the
// line, and markerWidth and markerHeight scale it to `size`.
void marker(SvgWriter& svg, std::string_view id, std::string_view path, double ref_x, double size,
            std::string_view colour) {
  svg.start("marker")
      .attr("id", id)
      .attr("viewBox", "0 0 10 10")
      .attr("refX", ref_x)
      .attr("refY", 5.0)
      .attr("markerWidth", size)
      .attr("markerHeight", size)
      .attr("orient", "auto")
      .start("path")
      .attr("d", path)
      .attr("fill", colour)
      .attr("stroke", "none")
      .end()
      .end();
}

// Builds the url(#id) reference that marker-start and marker-end expect.
std::string url(std::string_view id) { return "url(#" + std::string(id) + ")"; }

void draw(SvgWriter& svg, const LineShape& line) {
  svg.start("line")
      .attr("x1", line.from.x)
      .attr("y1", line.from.y)
      .attr("x2", line.to.x)
      .attr("y2", line.to.y)
      .attr("stroke", line.colour)
      .attr("stroke-width", line.width);
  // Dash and opacity are emitted only when they change the default solid, opaque stroke.
  if (!line.dash.empty()) svg.attr("stroke-dasharray", line.dash);
  if (line.opacity < 1) svg.attr("opacity", line.opacity);
  // Only a flow arrow is attached at the start; the two end checks are exclusive, so at most one
  // marker-end is written.
  if (line.start == LineEnd::FlowArrow) svg.attr("marker-start", url(kFlowStart));
  if (line.end == LineEnd::FlowArrow) svg.attr("marker-end", url(kFlowEnd));
  if (line.end == LineEnd::TrendArrow) svg.attr("marker-end", url(kTrendEnd));
  svg.end();
}

void draw(SvgWriter& svg, const CircleShape& circle) {
  svg.start("circle")
      .attr("cx", circle.center.x)
      .attr("cy", circle.center.y)
      .attr("r", circle.radius)
      .attr("fill", circle.fill)
      .attr("stroke", circle.stroke)
      .attr("stroke-width", circle.stroke_width)
      .end();
}

void draw(SvgWriter& svg, const RectShape& rect) {
  svg.start("rect")
      .attr("x", rect.box.x)
      .attr("y", rect.box.y)
      .attr("width", rect.box.width)
      .attr("height", rect.box.height);
  // Rounded corners are written only for a positive radius, and the stroke width is left off when
  // the stroke is "none".
  if (rect.corner > 0) svg.attr("rx", rect.corner).attr("ry", rect.corner);
  svg.attr("fill", rect.fill).attr("stroke", rect.stroke);
  if (rect.stroke != "none") svg.attr("stroke-width", rect.stroke_width);
  svg.end();
}

void draw(SvgWriter& svg, const PolygonShape& polygon) {
  svg.start("polygon")
      .attr("points", SvgWriter::points(polygon.points))
      .attr("fill", polygon.fill)
      .attr("stroke", polygon.stroke)
      .attr("stroke-width", 1.0)
      .end();
}

void draw(SvgWriter& svg, const TextShape& text) {
  // An empty label produces no text element.
  if (text.text.empty()) return;
  // xml:space preserve keeps runs of spaces in a label from collapsing.
  svg.start("text")
      .attr("x", text.at.x)
      .attr("y", text.at.y)
      .attr("font-size", text.font_size)
      .attr("fill", text.colour)
      .attr("xml:space", "preserve");
  if (text.bold) svg.attr("font-weight", "bold");
  if (text.align == TextAlign::Middle) svg.attr("text-anchor", "middle");
  // rotate(angle x y) turns the text about `pivot` instead of the SVG origin; rotation 270 with
  // pivot (20, 100) gives rotate(270 20 100).
  if (text.rotation != 0) {
    std::string transform = "rotate(";
    SvgWriter::append_number(transform, text.rotation);
    transform += ' ';
    SvgWriter::append_number(transform, text.pivot.x);
    transform += ' ';
    SvgWriter::append_number(transform, text.pivot.y);
    svg.attr("transform", transform + ')');
  }
  svg.text(text.text).end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  svg.start("defs");
  // Both end arrowheads share a right-pointing triangle with refX 9, so the tip reaches one
  // viewBox unit past the end point; the trend one is red and larger. The start marker mirrors the
  // triangle to point left, and refX 1 puts its tip one unit before the start.
  marker(svg, kTrendEnd, "M 0 0 L 10 5 L 0 10 z", 9, 6, "#dc3545");
  marker(svg, kFlowEnd, "M 0 0 L 10 5 L 0 10 z", 9, 5, "#000");
  marker(svg, kFlowStart, "M 10 0 L 0 5 L 10 10 z", 1, 5, "#000");
  svg.end();
  svg.start("g");
  // Shapes are in map coordinates; the group shifts them by the origin, and the transform is
  // skipped when the map sits at the picture's top-left corner.
  if (scene.origin.x != 0 || scene.origin.y != 0) {
    std::string transform = "translate(";
    SvgWriter::append_number(transform, scene.origin.x);
    transform += ' ';
    SvgWriter::append_number(transform, scene.origin.y);
    svg.attr("transform", transform + ')');
  }
  for (const Shape& shape : scene.shapes) {
    std::visit([&](const auto& s) { draw(svg, s); }, shape);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::wardley
