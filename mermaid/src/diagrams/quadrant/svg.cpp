// Draws a laid-out quadrant chart in Mermaid's look: four tinted quadrants, their borders,
// labels, then the points and their names.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::quadrant {
namespace {

// Empty texts produce no element. Rotated texts are placed with a translate to `at` followed by
// the rotation, so the text turns about `at` and its baseline shift runs along the turned y axis.
// Unrotated texts add the shift straight to y.
void write_text(SvgWriter& svg, const Text& text) {
  if (text.text.empty()) return;
  svg.start("text");
  if (text.rotation != 0) {
    std::string transform = "translate(";
    SvgWriter::append_number(transform, text.at.x);
    transform += ',';
    SvgWriter::append_number(transform, text.at.y);
    transform += ") rotate(";
    SvgWriter::append_number(transform, text.rotation);
    transform += ')';
    svg.attr("transform", transform).attr("x", 0.0).attr("y", text.baseline_shift);
  } else {
    svg.attr("x", text.at.x).attr("y", text.at.y + text.baseline_shift);
  }
  // Any anchor other than 's' is written as middle.
  svg.attr("text-anchor", text.anchor == 's' ? "start" : "middle")
      .attr("font-size", text.font_size)
      .attr("fill", text.colour)
      .attr("xml:space", "preserve")
      .text(text.text)
      .end();
}

}  // namespace

// The theme is unused here: every colour comes from the scene. Layers go out as quadrants,
// borders, texts and then dots, each painting over the earlier ones, so the points sit above every
// label.
std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const Area& area : scene.quadrants) {
    svg.start("rect")
        .attr("x", area.box.x)
        .attr("y", area.box.y)
        .attr("width", area.box.width)
        .attr("height", area.box.height)
        .attr("fill", area.fill)
        .end();
  }
  for (const Line& line : scene.borders) {
    svg.start("line")
        .attr("x1", line.from.x)
        .attr("y1", line.from.y)
        .attr("x2", line.to.x)
        .attr("y2", line.to.y)
        .attr("stroke", line.colour)
        .attr("stroke-width", line.width)
        .end();
  }
  for (const Text& text : scene.texts) write_text(svg, text);
  for (const Dot& dot : scene.dots) {
    svg.start("circle")
        .attr("cx", dot.center.x)
        .attr("cy", dot.center.y)
        .attr("r", dot.radius)
        .attr("fill", dot.fill)
        .attr("stroke", dot.stroke)
        .attr("stroke-width", dot.stroke_width)
        .end();
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::quadrant
