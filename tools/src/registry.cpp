/*
 * Keeps tool specs in registration order and dispatches calls by name. Before a handler runs, call
 * checks the spec's declared required arguments. register_tool refuses a name that is already
 * present. Lookups are linear scans over specs_.
 */
#include "quillo/tools/registry.hpp"

#include <algorithm>

namespace quillo::tools {

// Kinds outside the switch fall back to the bare text.
std::string ToolError::display() const {
  switch (kind) {
    case Kind::UnknownTool: return "unknown tool: " + text;
    case Kind::InvalidArguments: return "invalid arguments: " + text;
    case Kind::Transport: return "transport error: " + text;
  }
  return text;
}

std::expected<void, std::string> ToolRegistry::register_tool(ToolSpec spec) {
  if (find(spec.name) != nullptr) {
    return std::unexpected("duplicate tool registered: " + spec.name);
  }
  specs_.push_back(std::move(spec));
  return {};
}

// Stops at the first duplicate; specs registered before it stay registered.
std::expected<void, std::string> ToolRegistry::register_group(std::vector<ToolSpec> group) {
  for (auto& spec : group) {
    if (auto added = register_tool(std::move(spec)); !added) return added;
  }
  return {};
}

std::vector<std::string> ToolRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(specs_.size());
  for (const auto& spec : specs_) out.push_back(spec.name);
  return out;
}

// The pointer aims into specs_, so a later registration that makes the vector grow can invalidate
// it.
const ToolSpec* ToolRegistry::find(std::string_view name) const {
  auto it = std::ranges::find(specs_, name, &ToolSpec::name);
  return it == specs_.end() ? nullptr : &*it;
}

ToolAnswer ToolRegistry::call(std::string_view name, AppBridge& bridge, const Json& arguments,
                              const Progress& progress) const {
  const ToolSpec* spec = find(name);
  if (spec == nullptr) return std::unexpected(ToolError::unknown_tool(std::string(name)));

  // Only presence is checked: a null or mistyped member still reaches the handler,
  // which reads it leniently.
  const Json schema = spec->input_schema();
  // With no "required" array nothing is checked and non-string entries are skipped. Non-object
  // arguments fail on the first required key, e.g. "missing required argument: theme".
  if (auto required = schema.find("required"); required != schema.end() && required->is_array()) {
    for (const auto& member : *required) {
      if (!member.is_string()) continue;
      const auto& key = member.get_ref<const std::string&>();
      if (!arguments.is_object() || !arguments.contains(key)) {
        return std::unexpected(ToolError::invalid_arguments("missing required argument: " + key));
      }
    }
  }
  return spec->handler(bridge, arguments, progress);
}

}  // namespace quillo::tools
