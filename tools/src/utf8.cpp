/*
 * Validates and trims UTF-8 one sequence at a time. classify gives a lead byte's length and
 * smallest legal value, decode_at assembles a code point without any checks, and is_valid_utf8
 * tests bounds and continuation bytes before decoding, then rejects overlong, surrogate and
 * out-of-range values. Trimming decodes from each end, so it needs valid input.
 */
#include "utf8.hpp"

#include <algorithm>
#include <array>

namespace quillo::tools {
namespace {

// Length of the sequence starting with `lead` and the smallest value it may encode
// (anything smaller is an overlong form); length 0 for a byte that cannot lead.
struct Lead {
  int length;
  char32_t min;
};

// Leads C0, C1 and F5 to FF, like bare continuation bytes 80 to BF, can start no legal sequence,
// so they get length 0.
Lead classify(unsigned char lead) {
  if (lead < 0x80) return {1, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

// Decodes the character at `pos` of valid UTF-8, giving its value and length.
std::pair<char32_t, int> decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const int length = classify(lead).length;
  // For example C3 A9: 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return {value, length};
}

bool is_white_space(char32_t c) {
  constexpr std::array<char32_t, 13> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028, 0x2029, 0x202F,
                                                  0x205F, 0x3000, 0x09,   0x0A,   0x0B,   0x0C};
  return c == 0x0D || (c >= 0x2000 && c <= 0x200A) || std::ranges::find(kSingles, c) != kSingles.end();
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Lead lead = classify(static_cast<unsigned char>(text[i]));
    if (lead.length == 0 || i + lead.length > text.size()) return false;
    for (int k = 1; k < lead.length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    const char32_t value = decode_at(text, i).first;
    // E0 80 80 decodes to 0, below its minimum 0x800, so it is an overlong form; ED A0 80 decodes
    // to the surrogate 0xD800.
    if (value < lead.min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += lead.length;
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    auto [value, length] = decode_at(text, 0);
    if (!is_white_space(value)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // For 61 E3 80 80 this steps back from index 3 to 1, where U+3000 starts, and the suffix
    // removal then drops three bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace quillo::tools
