#pragma once
// Word-by-word wrapping as Mermaid's timeline and mind map do it: words join a line while it
// fits, and a word wider than a whole line is cut between characters. Each candidate line is
// measured on its own, so the cost grows with the text's length, not with its square, as
// wrapping one long paragraph in a single text layout does.

#include <string_view>

#include "label.hpp"

namespace quillo::mermaid {

/// `raw` parsed with `syntax`, wrapped at `width` pixels and measured at `font_size`.
Label measure_wrapped(std::string_view raw, LabelSyntax syntax, double font_size, double width);

}  // namespace quillo::mermaid
