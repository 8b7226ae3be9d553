#include "quillo/tools/editor_tools.hpp"
#include "quillo/tools/registry.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`).
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  // Editor tools, after render, lint, mermaid_to_png, embed, extract, export_figures and
  // export: list_tabs, the tab group (open .. reload), then the app-state group, which
  // ends with close_tab.
  if (auto added = registry.register_tool(list_tabs_tool()); !added) return std::unexpected(added.error());
  if (auto added = registry.register_group(tab_tools()); !added) return std::unexpected(added.error());
  if (auto added = registry.register_group(app_state_tools()); !added) return std::unexpected(added.error());
  return registry;
}

}  // namespace quillo::tools
