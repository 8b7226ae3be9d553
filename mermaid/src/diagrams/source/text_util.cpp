/*
 * Byte-level text helpers for the parsers: trimming, keyword matching, removal of control
 * characters, UTF-8 encoding and decoding of Mermaid's entity codes. `decode_entities` relies on
 * `entity_value` to turn a name into a code point and on `append_utf8` to write it out.
 */
#include "text_util.hpp"

#include "quillo/text/utf8.hpp"

#include <array>
#include <utility>

namespace quillo::mermaid {

// Carriage returns are trimmed as well as spaces and tabs.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool take_keyword(std::string_view& text, std::string_view word, WordEnd end) {
  if (!text.starts_with(word)) return false;
  // At the end of `text` the keyword matches; otherwise the next byte decides. With Blank,
  // "title:" fails; with NonWord, ':' ends "title" and the text left is ":". With NonName,
  // "x-axis" fails for "x".
  if (text.size() > word.size()) {
    const char next = text[word.size()];
    const bool continues = end == WordEnd::Blank ? !is_blank(next)
                                                 : is_word_byte(next) || (end == WordEnd::NonName && next == '-');
    if (continues) return false;
  }
  text = trim(text.substr(word.size()));
  return true;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) { return text::first_invalid_utf8(text); }

std::string drop_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tabs become spaces and line feeds stay. Every other byte below 0x20, carriage return
    // included, is dropped, while bytes from 0x20 up, UTF-8 ones too, pass unchanged.
    if (byte == '\t') {
      out += ' ';
    } else if (byte >= 0x20 || byte == '\n') {
      out += c;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code) {
  // Zero, surrogates and values past U+10FFFF are written as U+FFFD. For example, 0x2665 takes the
  // three-byte branch and becomes E2 99 A5.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0) code = 0xFFFD;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

namespace {

constexpr std::array<std::pair<std::string_view, char32_t>, 14> kNamedEntities = {{
    {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"hearts", 0x2665}, {"copy", 0xA9}, {"reg", 0xAE}, {"hellip", 0x2026}, {"ndash", 0x2013},
    {"mdash", 0x2014}, {"larr", 0x2190}, {"rarr", 0x2192},
}};

std::optional<char32_t> entity_value(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() >= '0' && name.front() <= '9') {
    char32_t value = 0;
    for (char c : name) {
      // The bound is checked before each multiply, so the value stays small. One step past
      // U+10FFFF can still come out, and `append_utf8` turns that into U+FFFD.
      if (c < '0' || c > '9' || value > 0x10FFFF) return std::nullopt;
      value = value * 10 + char32_t(c - '0');
    }
    return value;
  }
  // A lone "x" is not read as a hex code; it falls through to the named table, where it is
  // unknown.
  if ((name.front() == 'x' || name.front() == 'X') && name.size() > 1) {
    char32_t value = 0;
    for (char c : name.substr(1)) {
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0 || value > 0x10FFFF) return std::nullopt;
      value = value * 16 + char32_t(digit);
    }
    return value;
  }
  for (const auto& [entity, value] : kNamedEntities) {
    if (entity == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  // Entity names are short; a bounded look-ahead keeps "#####..." linear.
  constexpr std::size_t kMaxEntityName = 10;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // '&' starts a code as well as '#'. The ';' must come within the next 11 bytes, so names up to
    // 10 bytes count and each '#' in a long run costs only a bounded scan.
    if (text[i] == '#' || text[i] == '&') {
      const std::size_t semicolon = text.substr(i + 1, kMaxEntityName + 1).find(';');
      if (semicolon != std::string_view::npos) {
        if (auto value = entity_value(text.substr(i + 1, semicolon))) {
          // Codes below 0x20 are consumed but write nothing. For "#35;" the semicolon is at 2, so
          // `i` moves onto it, the loop step passes it, and '#' is written.
          if (*value >= 0x20) append_utf8(out, *value);
          i += semicolon + 1;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace quillo::mermaid
