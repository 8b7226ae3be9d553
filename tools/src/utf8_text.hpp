#pragma once
// UTF-8 helpers for text that comes from outside the protocol (child process output,
// environment values), which may hold any bytes.

#include <string>
#include <string_view>

namespace quillo::tools {

/// `bytes` decoded as UTF-8, each maximal invalid subsequence replaced by U+FFFD
/// (the Unicode "substitution of maximal subparts" practice). Valid input comes back as is.
std::string decode_utf8_lossy(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// `text` without leading and trailing Unicode White_Space characters. Expects valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace quillo::tools
