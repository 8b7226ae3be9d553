#include "tool_groups.hpp"

#include "quillo/tools/registry.hpp"

#include "tools/export.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`):
// render, lint, mermaid_to_png, embed, extract, export_figures, export, then
// list_tabs, the tab tools and the app-state tools.
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  auto add = [&](std::vector<ToolSpec> group) { return registry.register_group(std::move(group)); };
  for (auto added : {add(render_tools()), add(figure_tools()), registry.register_tool(export_tool())}) {
    if (!added) return std::unexpected(added.error());
  }
  return registry;
}

}  // namespace quillo::tools
