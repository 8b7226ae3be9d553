/*
 * Checks that bytes form well-formed UTF-8 and strips Unicode white space from both ends of a
 * line. Validation skips eight ASCII bytes at a time and checks each multibyte sequence's length
 * and second-byte range. Trimming decodes one character at each end: at the front from its lead
 * byte, at the back by first stepping over continuation bytes. It relies on the text having
 * already passed is_valid_utf8.
 */
#include "line_text.hpp"

#include <cstdint>

namespace quillo {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // ASCII fast path: most protocol traffic is plain ASCII.
    while (p + 8 <= end) {
      std::uint64_t word;
      __builtin_memcpy(&word, p, 8);
      // A word with any high bit set ends the fast path; the byte-by-byte path below then examines
      // that word's bytes.
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char lead = *p;
    if (lead < 0x80) { ++p; continue; }
    int length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Leads 0xC0 and 0xC1 are excluded here and rejected by the final else, since they could only
    // start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 followed by 0x80..0x9F would encode a code point below U+0800 in three bytes.
      if (lead == 0xE0) low = 0xA0;        // overlong
      else if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;        // overlong
      else if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    // A sequence cut short by the end of the input is rejected.
    if (end - p < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Decodes the character starting at `text[0]`; expects valid UTF-8.
char32_t decode(std::string_view text, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[0]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask keeps only the lead's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length && i < text.size(); ++i) c = (c << 6) | (text[i] & 0x3F);
  return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t length;
    if (!is_white_space(decode(text, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    std::size_t length;
    if (!is_white_space(decode(text.substr(start), length))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace quillo
