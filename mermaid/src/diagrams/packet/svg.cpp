// Draws a laid-out packet diagram in Mermaid's look: grey boxes with black outlines, labels
// centred, bit numbers in small type above each box's corners.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::packet {
namespace {

void write_text(SvgWriter& svg, const Text& text, std::string_view colour) {
  if (text.text.empty()) return;
  svg.start("text")
      .attr("x", text.at.x)
      .attr("y", text.at.y)
      .attr("text-anchor", text.anchor == 's' ? "start" : text.anchor == 'e' ? "end" : "middle")
      .attr("font-size", text.font_size)
      .attr("fill", colour)
      .attr("xml:space", "preserve")
      .text(text.text)
      .end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const Block& block : scene.blocks) {
    svg.start("rect")
        .attr("x", block.box.x)
        .attr("y", block.box.y)
        .attr("width", std::max(0.0, block.box.width))
        .attr("height", block.box.height)
        .attr("fill", "#efefef")
        .attr("stroke", "black")
        .attr("stroke-width", 1.0)
        .end();
    write_text(svg, block.label, "black");
  }
  for (const Text& number : scene.bit_numbers) write_text(svg, number, "black");
  write_text(svg, scene.title, "black");
  return svg.finish();
}

}  // namespace quillo::mermaid::packet
