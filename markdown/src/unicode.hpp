// Unicode classes that emphasis flanking needs, and UTF-8 decoding around a byte offset.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillo::markdown::detail {

bool is_unicode_punctuation(char32_t cp);
bool is_unicode_whitespace(char32_t cp);

// The code point that ends just before `pos` (U+000A at the start of the text).
char32_t code_point_before(std::string_view text, std::size_t pos);
// The code point that starts at `pos` (U+000A at the end of the text).
char32_t code_point_at(std::string_view text, std::size_t pos);

}  // namespace quillo::markdown::detail
