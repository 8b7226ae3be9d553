/*
 * Forwards lossy decoding and validation to the text library and trims white space locally,
 * decoding one character at each end with code_point_at and last_character_start and asking
 * text::is_white_space about it.
 */
#include "quillo/tools/utf8_text.hpp"

#include "quillo/text/utf8.hpp"
#include "quillo/text/white_space.hpp"


namespace quillo::tools {
namespace {

// Decodes the character that starts at `text[at]`; expects valid UTF-8.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The length comes from the lead byte alone and 0x7F >> length keeps 5, 4 or 3 payload bits;
  // nothing is checked, hence the valid-input precondition.
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (text[at + i] & 0x3F);
  return c;
}

// The start of the last character of `text`; expects valid, non-empty UTF-8.
std::size_t last_character_start(std::string_view text) {
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) { return text::decode_utf8_lossy(bytes); }

bool is_valid_utf8(std::string_view bytes) { return text::is_valid_utf8(bytes); }

std::string_view trim_unicode_white_space(std::string_view text) {
  // Each code_point_at call sets this to the width it just decoded, which remove_prefix then
  // drops.
  std::size_t length = 0;
  while (!text.empty() && text::is_white_space(code_point_at(text, 0, length))) text.remove_prefix(length);
  while (!text.empty()) {
    const std::size_t last = last_character_start(text);
    if (!text::is_white_space(code_point_at(text, last, length))) break;
    text.remove_suffix(text.size() - last);
  }
  return text;
}

}  // namespace quillo::tools
