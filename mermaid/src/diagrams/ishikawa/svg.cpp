// Draws a laid-out fishbone in Mermaid's default look: dark bones with arrowheads where they
// meet their parent, causes in boxes of the theme's node colour, and a rounded head.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::ishikawa {
namespace {

// The id ties the single marker defined in `defs` to every bone that asks for it through
// `marker-start`.
constexpr std::string_view kArrowId = "ishikawa-arrow";

// Writes two numbers with one space between them, the form SVG path data and `translate()` take,
// using the writer's own number formatting.
std::string number_pair(double a, double b) {
  std::string out;
  SvgWriter::append_number(out, a);
  out += ' ';
  SvgWriter::append_number(out, b);
  return out;
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // The arrowhead path has its tip at (0,5) of a 10 by 10 box, and refX 0 / refY 5 put that tip
  // exactly on the line's start point; `orient="auto"` turns it along each bone, so it lands on
  // the bone's `from` end.
  svg.start("defs")
      .start("marker")
      .attr("id", kArrowId)
      .attr("viewBox", "0 0 10 10")
      .attr("refX", 0.0)
      .attr("refY", 5.0)
      .attr("markerWidth", 6.0)
      .attr("markerHeight", 6.0)
      .attr("orient", "auto")
      .start("path")
      .attr("d", "M 10 0 L 0 5 L 10 10 Z")
      .attr("fill", theme.line)
      .end()
      .end()
      .end();
  // Every later shape is placed in scene coordinates and shifted as a whole by `scene.origin`.
  svg.start("g").attr("transform", "translate(" + number_pair(scene.origin.x, scene.origin.y) + ")");
  for (const Bone& bone : scene.bones) {
    svg.start("line")
        .attr("x1", bone.from.x)
        .attr("y1", bone.from.y)
        .attr("x2", bone.to.x)
        .attr("y2", bone.to.y)
        .attr("stroke", theme.line)
        .attr("stroke-width", bone.width);
    // Only bones with `arrow` set get the marker; the rest are plain lines.
    if (bone.arrow) svg.attr("marker-start", "url(#" + std::string(kArrowId) + ")");
    svg.end();
  }
  const double w = scene.head_width, h = scene.head_height;
  // The head is a vertical edge of height h at `head_at.x`, centred on `head_at.y`, closed by a
  // quadratic curve whose control point sits 2.4·w to the right. A quadratic's apex reaches half
  // its control offset, so the head bulges 1.2·w: with w = 100 and h = 60, the edge runs from y−30
  // to y+30 and the curve peaks at x+120.
  std::string head = "M " + number_pair(scene.head_at.x, scene.head_at.y - h / 2) + " L " +
                     number_pair(scene.head_at.x, scene.head_at.y + h / 2) + " Q " +
                     number_pair(scene.head_at.x + w * 2.4, scene.head_at.y) + " " +
                     number_pair(scene.head_at.x, scene.head_at.y - h / 2) + " Z";
  // The head is drawn after the bones so that it covers their ends.
  svg.start("path")
      .attr("d", head)
      .attr("fill", theme.node_fill)
      .attr("stroke", theme.line)
      .attr("stroke-width", 2.0)
      .end();
  for (const Box& box : scene.cause_boxes) {
    svg.start("rect")
        .attr("x", box.x)
        .attr("y", box.y)
        .attr("width", box.width)
        .attr("height", box.height)
        .attr("fill", theme.node_fill)
        .attr("stroke", theme.line)
        .attr("stroke-width", 2.0)
        .end();
  }
  for (const TextBlock& block : scene.texts) {
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      // Empty lines are skipped, but `i` still advances, so the lines after them keep their
      // vertical slots.
      if (block.lines[i].empty()) continue;
      svg.start("text")
          .attr("x", block.at.x)
          .attr("y", block.at.y + double(i) * block.line_height)
          .attr("font-size", block.font_size)
          .attr("fill", theme.text)
          .attr("xml:space", "preserve");
      if (block.bold) svg.attr("font-weight", "bold");
      // Start is SVG's default anchor, so no attribute is written for it.
      if (block.align != TextAlign::Start) svg.attr("text-anchor", block.align == TextAlign::Middle ? "middle" : "end");
      svg.text(block.lines[i]).end();
    }
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::ishikawa
