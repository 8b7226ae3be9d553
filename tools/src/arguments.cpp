/*
 * Reads one named member of a tool's arguments and falls back to a default whenever the arguments
 * are not an object, the member is absent, or it has the wrong type. Only arg_path can fail, and
 * only on a NUL byte.
 */
#include "quillo/tools/arguments.hpp"

namespace quillo::tools {

const Json* arg_value(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

std::string arg_text(const Json& arguments, std::string_view key, std::string_view fallback) {
  const Json* value = arg_value(arguments, key);
  if (value == nullptr || !value->is_string()) return std::string(fallback);
  return value->get<std::string>();
}

// The NUL check also covers the fallback, so a bad default is rejected the same way as a bad
// argument.
std::expected<std::string, ToolError> arg_path(const Json& arguments, std::string_view key,
                                               std::string_view fallback) {
  std::string text = arg_text(arguments, key, fallback);
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(ToolError::invalid_arguments(std::string(key) + " must not contain a NUL character"));
  }
  return text;
}

bool arg_bool(const Json& arguments, std::string_view key, bool fallback) {
  const Json* value = arg_value(arguments, key);
  if (value == nullptr || !value->is_boolean()) return fallback;
  return value->get<bool>();
}

}  // namespace quillo::tools
