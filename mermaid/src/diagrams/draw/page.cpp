/*
 * Thin helpers that join label parsing, measuring and SVG output. measure_text goes through HTML
 * markup parsing, while measure_plain skips parsing entirely. open_svg writes the root element,
 * and write_title places a measured title.
 */
#include "page.hpp"

#include <cmath>

#include "svg_text.hpp"
#include "../source/text_util.hpp"
#include "theme.hpp"

namespace quillo::mermaid {

Label measure_text(std::string_view raw, double font_size, double wrap_width) {
  return measure_label(parse_label(raw, LabelSyntax::Html), wrap_width, font_size);
}

Label measure_plain(std::string_view text, double font_size, bool bold, bool italic, bool underline) {
  std::string clean = drop_control_characters(text);
  // Text that is empty after control characters are dropped gives an empty Label with no lines and
  // zero size.
  if (clean.empty()) return {};
  return measure_label({TextLine{{TextRun{std::move(clean), bold, italic, underline}}}}, 0, font_size);
}

void open_svg(SvgWriter& svg, double width, double height) {
  // Sizes are rounded up to whole pixels and never fall below 1: 0.3 × 120.2 becomes 1 × 121.
  width = std::ceil(std::max(width, 1.0));
  height = std::ceil(std::max(height, 1.0));
  std::string view_box = "0 0 ";
  SvgWriter::append_number(view_box, width);
  view_box += ' ';
  SvgWriter::append_number(view_box, height);
  svg.start("svg")
      .attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("width", width)
      .attr("height", height)
      .attr("viewBox", view_box)
      .attr("font-family", theme::kDefaultFontFamily);
}

double write_title(SvgWriter& svg, std::string_view title, double center_x, double top,
                   std::string_view colour, double font_size) {
  if (trim(title).empty()) return 0;
  const Label label = measure_text(title, font_size);
  // write_label takes the label's centre, so adding half the height puts the label's top at `top`.
  write_label(svg, label, {center_x, top + label.height / 2}, colour);
  return label.height;
}

}  // namespace quillo::mermaid
