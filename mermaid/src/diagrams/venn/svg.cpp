// Draws a laid-out Venn diagram in Mermaid's look: translucent circles with strong outlines,
// set names in a darker shade of their circle, union labels and text nodes in the text colour.
#include <string>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::venn {

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const Circle& circle : scene.circles) {
    svg.start("circle")
        .attr("cx", circle.center.x)
        .attr("cy", circle.center.y)
        .attr("r", circle.radius)
        .attr("fill", circle.fill)
        .attr("fill-opacity", circle.fill_opacity)
        .attr("stroke", circle.stroke)
        .attr("stroke-width", circle.stroke_width)
        .attr("stroke-opacity", 0.95)
        .end();
  }
  // A filled union is its last circle clipped by each of the others in turn.
  std::size_t clip_count = 0;
  for (const FilledUnion& region : scene.filled) {
    std::size_t opened = 0;
    for (std::size_t k = 0; k + 1 < region.circles.size(); ++k) {
      const Circle& clip = scene.circles[region.circles[k]];
      const std::string id = "venn-clip-" + std::to_string(clip_count++);
      svg.start("clipPath").attr("id", id);
      svg.start("circle").attr("cx", clip.center.x).attr("cy", clip.center.y).attr("r", clip.radius).end();
      svg.end();
      svg.start("g").attr("clip-path", "url(#" + id + ")");
      ++opened;
    }
    const Circle& last = scene.circles[region.circles.back()];
    svg.start("circle").attr("cx", last.center.x).attr("cy", last.center.y).attr("r", last.radius).attr("fill", region.fill).end();
    for (std::size_t k = 0; k < opened; ++k) svg.end();
  }
  for (const Placed& label : scene.labels) write_label(svg, label.label, label.at, label.colour);
  for (const Placed& text : scene.texts) write_label(svg, text.label, text.at, text.colour);
  write_label(svg, scene.title, scene.title_at, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::venn
