#pragma once
// Drawing measured labels as SVG text.

#include <string_view>

#include "label.hpp"
#include "svg_writer.hpp"

namespace quillo::mermaid {

/// Writes `label` centred on `center`, one <text> per line with a <tspan> per styled run.
/// `style` is an optional CSS declaration list for the text (e.g. "fill:#333;").
void write_label(SvgWriter& svg, const Label& label, Point center, std::string_view colour,
                 std::string_view style = {});

}  // namespace quillo::mermaid
