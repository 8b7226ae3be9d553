// Draws a laid-out event model in Mermaid's look: pale swimlanes with bold names, rounded boxes
// in the entity type's colours with a bold name and monospace data, thin black arrows.
#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::eventmodeling {
namespace {

// Space added on every side of the scene. The group translate below uses the same 30 as a literal.
constexpr double kMargin = 30;
// The marker every arrow's path references through marker-end.
constexpr std::string_view kArrowId = "em-arrowhead";
// Lanes and boxes keep Mermaid's fixed light colours in every theme, so text stays dark.
constexpr std::string_view kText = "#333333";

}  // namespace

// The theme is not read. Drawing order is lanes, boxes and then arrows, so arrows lie on top of
// the boxes.
std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width + 2 * kMargin, scene.height + 2 * kMargin);
  // A 10 by 7 triangle whose reference point is its tip, so the tip lands on the path's end;
  // orient auto turns it along the path.
  svg.start("defs")
      .start("marker")
      .attr("id", kArrowId)
      .attr("markerWidth", 10.0)
      .attr("markerHeight", 7.0)
      .attr("refX", 10.0)
      .attr("refY", 3.5)
      .attr("orient", "auto")
      .start("polygon")
      .attr("points", "0 0, 10 3.5, 0 7")
      .attr("fill", "#000000")
      .end()
      .end()
      .end();
  svg.start("g").attr("transform", "translate(30 30)");
  for (const LaneShape& lane : scene.lanes) {
    svg.start("rect")
        .attr("x", lane.box.x)
        .attr("y", lane.box.y)
        .attr("rx", 3.0)
        .attr("width", lane.box.width)
        .attr("height", lane.box.height)
        .attr("fill", "rgb(250,250,250)")
        .attr("stroke", "rgb(240,240,240)")
        .end();
    // Only the first run of the label's first line is written.
    if (!lane.label.empty()) {
      svg.start("text")
          .attr("x", lane.label_at.x)
          .attr("y", lane.label_at.y)
          .attr("font-size", lane.label.font_size)
          .attr("font-weight", "bold")
          .attr("fill", kText)
          .attr("xml:space", "preserve")
          .text(lane.label.lines.front().runs.front().text)
          .end();
    }
  }
  for (const BoxShape& box : scene.boxes) {
    svg.start("rect")
        .attr("x", box.box.x)
        .attr("y", box.box.y)
        .attr("rx", 3.0)
        .attr("width", box.box.width)
        .attr("height", box.box.height)
        .attr("fill", box.fill)
        .attr("stroke", box.stroke)
        .end();
    write_label(svg, box.name, box.name_at, kText);
    // Lines step 19.2 px apart (16 px × 1.2). An empty line is skipped but keeps its slot, since y
    // comes from its index.
    for (std::size_t i = 0; i < box.data.size(); ++i) {
      if (box.data[i].empty()) continue;
      svg.start("text")
          .attr("x", box.data_at.x)
          .attr("y", box.data_at.y + double(i) * 19.2)
          .attr("font-family", "monospace")
          .attr("font-size", 16.0)
          .attr("fill", kText)
          .attr("xml:space", "preserve")
          .text(box.data[i])
          .end();
    }
  }
  for (const Arrow& arrow : scene.arrows) {
    // A single straight segment, "M x y L x y", from the arrow's start to its end.
    std::string d = "M";
    SvgWriter::append_number(d, arrow.from.x);
    d += ' ';
    SvgWriter::append_number(d, arrow.from.y);
    d += " L";
    SvgWriter::append_number(d, arrow.to.x);
    d += ' ';
    SvgWriter::append_number(d, arrow.to.y);
    svg.start("path")
        .attr("d", d)
        .attr("fill", "none")
        .attr("stroke", "#000")
        .attr("stroke-width", 1.0)
        .attr("marker-end", "url(#" + std::string(kArrowId) + ")")
        .end();
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::eventmodeling
