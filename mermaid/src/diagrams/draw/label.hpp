#pragma once
// Label text as drawn: lines of styled runs. Parsing understands the little markup Mermaid
// users write; measuring wraps and sizes the lines with the same text engine librsvg uses.

#include <string>
#include <string_view>
#include <vector>

namespace quillo::mermaid {

struct TextRun {
  std::string text;  // plain UTF-8, never markup
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

struct TextLine {
  std::vector<TextRun> runs;
  double width = 0;  // set by measure_label
};

struct Label {
  std::vector<TextLine> lines;
  double width = 0;
  double height = 0;
  double font_size = 16;
  [[nodiscard]] bool empty() const { return lines.empty(); }
};

enum class LabelSyntax {
  Html,      // `<br>` breaks lines; <b>, <strong>, <i>, <em>, <u> style; other tags are dropped
  Markdown,  // a "`...`" string: **bold**, *italic*, _italic_, line ends break lines
};

/// Splits `raw` into styled lines. Entity codes are decoded, control characters dropped, and no
/// markup survives as markup: whatever is not understood is dropped or kept as plain text.
std::vector<TextLine> parse_label(std::string_view raw, LabelSyntax syntax);

/// Measures `lines` at `font_size` pixels; lines wider than `wrap_width` (when above 0) are
/// wrapped at word boundaries. Thread-safe.
Label measure_label(std::vector<TextLine> lines, double wrap_width, double font_size = 16);

/// Ascent and descent of the default font at `font_size`, for placing baselines.
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
};
FontMetrics font_metrics(double font_size);

}  // namespace quillo::mermaid
