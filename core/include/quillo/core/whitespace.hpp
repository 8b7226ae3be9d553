// Unicode White_Space, read straight from UTF-8 bytes.
//
//   std::size_t n = quillo::core::whitespace_length("\u00A0word", 0);   // 2
//
// Shared by the word count and by the splitting of code block info strings, so both
// agree on what separates words.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillo::core {

/// The byte length of the White_Space character that starts at `pos` in `text`
/// (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
/// U+202F, U+205F, U+3000), or 0 when none starts there or `pos` is past the end.
/// Invalid UTF-8 is never whitespace. Every such character begins with a lead byte,
/// so matching at any byte offset agrees with decoding the text from its start.
inline std::size_t whitespace_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](std::size_t i) {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead == 0x20 || (lead >= 0x09 && lead <= 0x0D)) return 1;
  switch (lead) {
    case 0xC2:  // U+0085, U+00A0
      return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;
    case 0xE2:
      if (byte(1) == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        const unsigned last = byte(2);
        return (last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF ? 3 : 0;
      }
      return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:  // U+3000
      return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace quillo::core
