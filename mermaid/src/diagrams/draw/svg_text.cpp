/*
 * Writes a measured label as one SVG text element per line, stacked from the block's top edge so
 * the whole block is centred vertically on the given point.
 */
#include "svg_text.hpp"

#include "theme.hpp"

namespace quillo::mermaid {

void write_label(SvgWriter& svg, const Label& label, Point center, std::string_view colour, std::string_view style) {
  if (label.empty()) return;
  const FontMetrics metrics = font_metrics(label.font_size);
  // The line height follows the theme's ratio of 24 to 16; for example, a 14px label gets 21px
  // lines.
  const double line_height = label.font_size * (theme::kLineHeight / theme::kFontSize);
  const double top = center.y - label.height / 2;
  // Centres the glyph height in the line box. For example, a 21px line with ascent 11 and descent
  // 3 puts the baseline at (21 − 14) / 2 + 11 = 14.5.
  const double baseline_offset = (line_height - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent;
  for (std::size_t i = 0; i < label.lines.size(); ++i) {
    const TextLine& line = label.lines[i];
    // An empty line writes nothing but still takes its row, because y is computed from its index.
    if (line.runs.empty()) continue;
    svg.start("text")
        .attr("x", center.x)
        .attr("y", top + double(i) * line_height + baseline_offset)
        .attr("text-anchor", "middle")
        .attr("xml:space", "preserve")
        .attr("font-size", label.font_size)
        .attr("fill", colour);
    if (!style.empty()) svg.attr("style", style);
    for (const TextRun& run : line.runs) {
      // A line that is one unstyled run is written as bare text, with no tspan.
      if (!run.bold && !run.italic && !run.underline && line.runs.size() == 1) {
        svg.text(run.text);
        continue;
      }
      // Each styled run, or each run of a multi-run line, gets its own tspan, which is closed
      // straight after its text.
      svg.start("tspan");
      if (run.bold) svg.attr("font-weight", "bold");
      if (run.italic) svg.attr("font-style", "italic");
      if (run.underline) svg.attr("text-decoration", "underline");
      svg.text(run.text).end();
    }
    svg.end();
  }
}

}  // namespace quillo::mermaid
