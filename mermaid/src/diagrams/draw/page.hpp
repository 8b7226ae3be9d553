#pragma once
// Small pieces every line-oriented diagram type repeats: measuring a raw label and opening the
// SVG document.

#include <string_view>

#include "label.hpp"
#include "svg_writer.hpp"

namespace quillo::mermaid {

/// `raw` (with Mermaid's `<br>` and inline tags) parsed and measured at `font_size`; lines wider
/// than `wrap_width` wrap when it is above 0.
Label measure_text(std::string_view raw, double font_size, double wrap_width = 0);

/// `text` measured as it stands, markup and all (for code-like text such as `List<int>`), in one
/// styled run; control characters that would make the SVG unreadable are dropped.
Label measure_plain(std::string_view text, double font_size, bool bold = false, bool italic = false,
                    bool underline = false);

/// Opens the root <svg> of a `width` x `height` drawing in the default font; the caller closes it.
void open_svg(SvgWriter& svg, double width, double height);

/// Draws `title` centred on `center_x` with its top at `top`, in the default title style;
/// returns the height it took (0 for an empty title).
double write_title(SvgWriter& svg, std::string_view title, double center_x, double top,
                   std::string_view colour, double font_size = 18);

}  // namespace quillo::mermaid
