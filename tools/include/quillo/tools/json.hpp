#pragma once
/// The JSON value used for every message, argument, payload and schema.
///
/// `nlohmann::json` keeps object members in a `std::map`, so they come out in
/// ascending byte order of key, and a key given twice keeps its last value.

#include "quillo/json/write.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quillo {

using Json = nlohmann::json;

/// Writes `value` compactly: no white space, keys in byte order, UTF-8 kept as is,
/// only `"`, `\` and control characters escaped. Invalid UTF-8 in a string is
/// replaced by U+FFFD rather than failing, so writing never throws.
inline std::string to_compact_json(const Json& value) { return json::write_compact(value); }

}  // namespace quillo
