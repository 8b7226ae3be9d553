/*
 * Writes SVG arrowhead markers and the url references that point at them. write_marker_defs emits
 * an end and a start marker for each drawable head. marker_url rebuilds the same id from prefix,
 * head_name and the "-end"/"-start" suffix, so the two must stay in step. arrow_length sets each
 * marker's drawn size and also the gap that layouts leave before the target.
 */
#include "markers.hpp"

#include <string>

namespace quillo::mermaid {
namespace {

constexpr double kPointLength = 8;
constexpr double kCircleLength = 9;
constexpr double kCrossLength = 9;

std::string_view head_name(ArrowHead head) {
  switch (head) {
    case ArrowHead::Point: return "point";
    case ArrowHead::Circle: return "circle";
    case ArrowHead::Cross: return "cross";
    case ArrowHead::None: break;
  }
  return "none";
}

// Markers sit in the gap the layout left between the path's end and the target: their base is
// at the path's end (refX 0) and their tip reaches the target's outline.
void marker(SvgWriter& svg, std::string_view prefix, ArrowHead head, bool at_end, std::string_view colour) {
  // With userSpaceOnUse, the marker's size is in edge units and does not scale with stroke width.
  // The 10-unit viewBox is scaled to `size`.
  const double size = arrow_length(head);
  svg.start("marker")
      .attr("id", std::string(prefix) + "-" + std::string(head_name(head)) + (at_end ? "-end" : "-start"))
      .attr("viewBox", "0 0 10 10")
      .attr("refX", at_end ? 0.0 : 10.0)
      .attr("refY", 5.0)
      .attr("markerUnits", "userSpaceOnUse")
      .attr("markerWidth", size)
      .attr("markerHeight", size)
      .attr("orient", "auto");
  switch (head) {
    case ArrowHead::Point:
      // The start marker is mirrored, with its tip at x 0; refX 10 puts its base on the path's
      // start.
      svg.start("path").attr("d", at_end ? "M0,0 L10,5 L0,10 z" : "M10,0 L0,5 L10,10 z").attr("fill", colour).end();
      break;
    case ArrowHead::Circle:
      svg.start("circle").attr("cx", 5.0).attr("cy", 5.0).attr("r", 4.5).attr("fill", colour).end();
      break;
    case ArrowHead::Cross:
      svg.start("path").attr("d", "M1,1 L9,9 M9,1 L1,9").attr("stroke", colour).attr("stroke-width", 2.0).attr("fill", "none").end();
      break;
    case ArrowHead::None:
      break;
  }
  svg.end();
}

}  // namespace

double arrow_length(ArrowHead head) {
  switch (head) {
    case ArrowHead::Point: return kPointLength;
    case ArrowHead::Circle: return kCircleLength;
    case ArrowHead::Cross: return kCrossLength;
    // None draws nothing, so it takes no length.
    case ArrowHead::None: break;
  }
  return 0;
}

void write_marker_defs(SvgWriter& svg, std::string_view prefix, std::string_view colour) {
  svg.start("defs");
  // Only these three heads get marker ids; None has none written.
  for (ArrowHead head : {ArrowHead::Point, ArrowHead::Circle, ArrowHead::Cross}) {
    marker(svg, prefix, head, true, colour);
    marker(svg, prefix, head, false, colour);
  }
  svg.end();
}

std::string marker_url(std::string_view prefix, ArrowHead head, bool at_end) {
  return "url(#" + std::string(prefix) + "-" + std::string(head_name(head)) + (at_end ? "-end" : "-start") + ")";
}

}  // namespace quillo::mermaid
