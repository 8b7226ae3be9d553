#include "tool_groups.hpp"

#include "quillo/tools/registry.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`):
// render, lint, the figure tools, export_figures, export, then the editor tools.
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  for (auto* group : {&figure_tools}) {
    if (auto added = registry.register_group(group()); !added) return std::unexpected(added.error());
  }
  return registry;
}

}  // namespace quillo::tools
