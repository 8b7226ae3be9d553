// Draws a laid-out Sankey diagram as Mermaid does: node bars, their labels, then the flows as
// half-transparent bands coloured by their ends.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sankey {
namespace {

// Builds a cubic Bézier whose two control points sit at the horizontal midpoint, level with each
// end, so the band leaves and enters horizontally. Example: from (0,10) to (100,50) the control
// points are (50,10) and (50,50). The band's thickness comes from `stroke-width`, not from the
// path.
std::string band_path(const FlowShape& flow) {
  const double middle = (flow.from.x + flow.to.x) / 2;
  std::string d = "M";
  const auto point = [&](double x, double y) {
    SvgWriter::append_number(d, x);
    d += ',';
    SvgWriter::append_number(d, y);
  };
  point(flow.from.x, flow.from.y);
  d += 'C';
  point(middle, flow.from.y);
  d += ' ';
  point(middle, flow.to.y);
  d += ' ';
  point(flow.to.x, flow.to.y);
  return d;
}

}  // namespace

// Drawn in three passes: all node bars, then all labels, then every flow inside one group, so
// later items paint over earlier ones.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const NodeShape& node : scene.nodes) {
    svg.start("rect")
        .attr("x", node.box.x)
        .attr("y", node.box.y)
        .attr("width", node.box.width)
        .attr("height", node.box.height)
        .attr("fill", node.colour)
        .end();
  }
  for (const NodeShape& node : scene.nodes) {
    svg.start("text")
        .attr("x", node.label_at.x)
        .attr("y", node.label_at.y)
        .attr("text-anchor", node.label_before ? "end" : "start")
        .attr("font-size", 14.0)
        .attr("fill", theme.text)
        .attr("xml:space", "preserve")
        .text(node.label)
        .end();
  }
  // Set on the group, so the 50% opacity and multiply blending apply to every band. The fill is
  // none because each band is a stroked path.
  svg.start("g").attr("fill", "none").attr("stroke-opacity", 0.5).attr("style", "mix-blend-mode:multiply");
  for (std::size_t i = 0; i < scene.flows.size(); ++i) {
    const FlowShape& flow = scene.flows[i];
    std::string stroke = flow.colour;
    if (flow.gradient) {
      // The id is built from the flow's index, so each gradient's id differs from every other
      // gradient's in the document. `userSpaceOnUse` with the band's own end x values makes the
      // colour run horizontally across just that band.
      const std::string id = "flow-gradient-" + std::to_string(i);
      svg.start("linearGradient")
          .attr("id", id)
          .attr("gradientUnits", "userSpaceOnUse")
          .attr("x1", flow.from.x)
          .attr("x2", flow.to.x)
          .attr("y1", 0.0)
          .attr("y2", 0.0);
      svg.start("stop").attr("offset", "0%").attr("stop-color", flow.from_colour).end();
      svg.start("stop").attr("offset", "100%").attr("stop-color", flow.to_colour).end();
      // Closes the `linearGradient`.
      svg.end();
      stroke = "url(#" + id + ")";
    }
    svg.start("path").attr("d", band_path(flow)).attr("stroke", stroke).attr("stroke-width", flow.width).end();
  }
  // Closes the group that holds the flows.
  svg.end();
  return svg.finish();
}

}  // namespace quillo::mermaid::sankey
