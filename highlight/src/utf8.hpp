#pragma once
// UTF-8 validation for text handed to the regex engine.

#include <string_view>

namespace quillo::highlight {

/// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace quillo::highlight
