// Draws a laid-out treemap as Mermaid does: translucent section boxes with a bold header and an
// italic total, leaf boxes with thick outlines and their name and value centred.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::treemap {
namespace {

void write_text(SvgWriter& svg, const Text& text) {
  if (text.text.empty()) return;
  svg.start("text")
      .attr("x", text.at.x)
      .attr("y", text.at.y)
      .attr("text-anchor", text.anchor == 's' ? "start" : text.anchor == 'e' ? "end" : "middle")
      .attr("font-size", text.font_size)
      .attr("fill", text.colour)
      .attr("xml:space", "preserve");
  if (text.bold) svg.attr("font-weight", "bold");
  if (text.italic) svg.attr("font-style", "italic");
  svg.text(text.text).end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_text(svg, scene.title);
  for (const Cell& cell : scene.cells) {
    svg.start("rect")
        .attr("x", cell.box.x)
        .attr("y", cell.box.y)
        .attr("width", std::max(0.0, cell.box.width))
        .attr("height", std::max(0.0, cell.box.height))
        .attr("fill", cell.fill)
        .attr("fill-opacity", cell.fill_opacity)
        .attr("stroke", cell.stroke)
        .attr("stroke-width", cell.stroke_width);
    if (cell.stroke_opacity < 1) svg.attr("stroke-opacity", cell.stroke_opacity);
    svg.end();
    for (const Text& text : cell.texts) write_text(svg, text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::treemap
