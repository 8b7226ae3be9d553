#include "quillo/tools/registry.hpp"

#include "tools/export.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`).
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  // 1-6: render, lint, mermaid_to_png, embed, extract and export_figures come first, in that order.
  // 7: export.
  if (auto added = registry.register_tool(export_tool()); !added) return std::unexpected(added.error());
  // 8-22: list_tabs, then the tab tools and the app-state tools as two groups.
  return registry;
}

}  // namespace quillo::tools
