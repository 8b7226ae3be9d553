#pragma once
/// The payload envelope every tool answers with, and the output schema that describes it.
///
///   Json payload = quillo::tools::new_payload("lint");   // {"kind":"lint","v":1}
///   payload["word_count"] = 12;
///
/// Tool members sit beside `v` and `kind` at the top level of the one object.

#include "quillo/tools/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::tools {

/// The payload schema version of every tool.
inline constexpr std::int64_t kPayloadVersion = 1;

/// A fresh payload holding `v` 1 and `kind` set to `tool_name`.
Json new_payload(std::string_view tool_name);

/// The output schema of a tool: an object schema with the shared `v`, `kind` and
/// `tool_error` properties, then every member of `member_schemas` (ignored unless it
/// is an object), and `required` = "v", "kind", then `required_members` in order.
Json envelope_schema(std::string_view tool_name, std::int64_t version, const Json& member_schemas,
                     const std::vector<std::string>& required_members);

}  // namespace quillo::tools
