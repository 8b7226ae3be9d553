#pragma once
// Parses one input line as exactly one JSON text, with a nesting limit.

#include "quillo/tools/json.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace quillo {

// A value nested this deep is refused: deep enough for any real message, shallow
// enough that building and destroying the value never threatens the stack.
inline constexpr int kMaxJsonDepth = 128;

/// The value of `text`, or a description of the first fault naming its line and column.
std::expected<Json, std::string> parse_json_text(std::string_view text);

}  // namespace quillo
