#include "lint_tool.hpp"
#include "quillo/tools/registry.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`).
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  // 1. render (the render tool group) goes first, above this line.
  // 2. lint: second in the catalogue, right after render.
  if (auto added = registry.register_group(lint_tools()); !added) return std::unexpected(added.error());
  return registry;
}

}  // namespace quillo::tools
