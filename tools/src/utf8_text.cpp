#include "utf8_text.hpp"

namespace quillo::tools {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `bytes`, or 0 when it is
// ill-formed; `valid_prefix` then counts the bytes that do belong to one maximal
// subpart (the lead byte and the continuation bytes that fitted).
std::size_t sequence_length(std::string_view bytes, std::size_t& valid_prefix) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  valid_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;        // overlong
    else if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;        // overlong
    else if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80) return 0;
    valid_prefix = i + 1;
  }
  return length;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the character that starts at `text[at]`; expects valid UTF-8.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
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

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t run_start = 0;  // well-formed bytes are copied in runs, not one by one
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes.substr(at), valid_prefix);
    if (length != 0) {
      at += length;
      continue;
    }
    text.append(bytes.substr(run_start, at - run_start));
    text += kReplacementCharacter;
    at += valid_prefix;
    run_start = at;
  }
  text.append(bytes.substr(run_start));
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes, valid_prefix);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && is_white_space(code_point_at(text, 0, length))) text.remove_prefix(length);
  while (!text.empty()) {
    const std::size_t last = last_character_start(text);
    if (!is_white_space(code_point_at(text, last, length))) break;
    text.remove_suffix(text.size() - last);
  }
  return text;
}

}  // namespace quillo::tools
