#pragma once
// UTF-8 checks for text that comes from outside: environment variables and replies.

#include <cstdint>
#include <string_view>

namespace quillo::tools {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values
/// past U+10FFFF).
bool is_valid_utf8(std::string_view text);

/// `text` without Unicode white space (the White_Space property) at either end.
/// Expects valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace quillo::tools
