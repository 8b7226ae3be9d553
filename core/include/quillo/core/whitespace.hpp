// Unicode White_Space, read straight from UTF-8 bytes.
//
//   std::size_t n = quillo::core::whitespace_length("\u00A0word", 0);   // 2
//
// Shared by the word count and by the splitting of code block info strings, so both
// agree on what separates words.
#pragma once

#include <cstddef>
#include <string_view>

#include "quillo/text/white_space.hpp"

namespace quillo::core {

/// The byte length of the White_Space character that starts at `pos` in `text`, or 0
/// when none starts there or `pos` is past the end (see quillo/text/white_space.hpp).
inline std::size_t whitespace_length(std::string_view text, std::size_t pos) {
  return text::white_space_length(text, pos);
}

}  // namespace quillo::core
