#pragma once
/// Writes JSON compactly, straight into a caller's buffer.
///
///   std::string line = R"({"result":)";
///   quillo::json::append_compact(line, payload);   // {"a":1,"b":"x"}
///
/// The bytes are exactly those of nlohmann's `dump(-1, ' ', false, replace)`: no white
/// space, object members in the value's (byte) order, UTF-8 kept as is, only `"`, `\`
/// and control characters escaped, invalid UTF-8 replaced by U+FFFD. It is here because
/// that writer goes through a small staging buffer byte by byte, which dominates replies
/// that carry megabytes of HTML. Nothing here throws.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quillo::json {

/// Appends `value`, written compactly, to `out`.
void append_compact(std::string& out, const nlohmann::json& value);

/// Appends `text` as one JSON string, quotation marks included, escaped as above.
void append_string(std::string& out, std::string_view text);

/// `value` written compactly.
std::string write_compact(const nlohmann::json& value);

}  // namespace quillo::json
