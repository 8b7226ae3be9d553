#pragma once
// Text checks the loop applies to each input line before it parses JSON.

#include <string_view>

namespace quillo {

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `text` without leading and trailing Unicode White_Space characters. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillo
