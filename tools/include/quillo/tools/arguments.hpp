#pragma once
/// Lenient reading of tool arguments: a member that is absent or of the wrong JSON
/// type counts as absent and takes the caller's default.

#include "quillo/tools/json.hpp"
#include "quillo/tools/registry.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace quillo::tools {

/// The text member `key` of `arguments`, or `fallback` when it is absent or not a string.
std::string arg_text(const Json& arguments, std::string_view key, std::string_view fallback = {});

/// `arg_text` for a member that names a file. A text holding a NUL character names no
/// file (the system would see only the part before it), so it is refused with
/// "KEY must not contain a NUL character", naming the member.
std::expected<std::string, ToolError> arg_path(const Json& arguments, std::string_view key,
                                               std::string_view fallback = {});

/// The boolean member `key`, or `fallback` when it is absent or not a boolean.
bool arg_bool(const Json& arguments, std::string_view key, bool fallback = false);

/// The member `key` when it is present (of any type), or null.
const Json* arg_value(const Json& arguments, std::string_view key);

}  // namespace quillo::tools
