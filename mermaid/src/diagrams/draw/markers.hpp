#pragma once
// Arrowheads drawn as SVG markers, shared by every diagram with edges.

#include <string_view>

#include "svg_writer.hpp"

namespace quillo::mermaid {

enum class ArrowHead { None, Point, Circle, Cross };

/// Length along the edge an arrowhead takes; layouts leave this much free before the target.
double arrow_length(ArrowHead head);

/// Writes <defs> with every marker in `colour`; ids are prefixed with `prefix`.
void write_marker_defs(SvgWriter& svg, std::string_view prefix, std::string_view colour);

/// The url(#...) of the marker for `head` at a path's end (`at_end`) or start.
std::string marker_url(std::string_view prefix, ArrowHead head, bool at_end);

}  // namespace quillo::mermaid
