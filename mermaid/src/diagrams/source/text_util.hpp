#pragma once
// Small text helpers shared by every diagram parser.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mermaid {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

/// `text` without leading and trailing blanks (spaces and tabs).
std::string_view trim(std::string_view text);

/// What ends a keyword for `take_keyword`; any other byte right after it makes a longer word.
enum class WordEnd {
  Blank,    // only a blank: "title:" is not the keyword "title"
  NonWord,  // any byte but a letter, digit, '_' or non-ASCII byte
  NonName,  // as NonWord, but '-' continues the word too ("x-axis" is not "x")
};

/// When `text` starts with the keyword `word`, ended by the end of `text` or as `end` says,
/// drops it and the blanks after it and returns true; otherwise leaves `text` alone.
bool take_keyword(std::string_view& text, std::string_view word, WordEnd end);

/// The byte offset of the first byte that does not start or continue valid UTF-8, if any.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

/// `text` with C0 control characters other than tab and line feed removed (tab becomes a
/// space): librsvg rejects a whole document over one such character.
std::string drop_control_characters(std::string_view text);

/// Replaces Mermaid's entity codes in labels ("#quot;", "#35;", "#x2665;") with their characters;
/// unknown names stay as written.
std::string decode_entities(std::string_view text);

/// Appends the UTF-8 form of `code_point` (invalid ones become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillo::mermaid
