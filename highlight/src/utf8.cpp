/*
 * Checks UTF-8 well-formedness one sequence at a time. It decodes each multi-byte sequence to its
 * code point and rejects bad lead or continuation bytes, truncation, overlong forms, surrogates
 * and values past U+10FFFF.
 */
#include "utf8.hpp"

#include <cstdint>

namespace quillo::highlight {

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = c & 0x07;
    } else {
      // Bytes 0x80–0xBF are continuation bytes with no lead byte, and bytes 0xF8–0xFF lead no
      // valid sequence, so both are rejected.
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // `min` catches overlong forms. For example, C0 80 decodes to 0, which is below 0x80, so it
    // fails.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace quillo::highlight
