#include "tool_groups.hpp"

#include "quillo/tools/editor_tools.hpp"
#include "quillo/tools/registry.hpp"

#include "tools/export.hpp"
#include "tools/lint.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`):
// render, lint, mermaid_to_png, embed, extract, export_figures, export, then
// list_tabs, the tab group (open .. reload) and the app-state group, which ends
// with close_tab.
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  auto add = [&](std::vector<ToolSpec> group) { return registry.register_group(std::move(group)); };
  for (auto added : {add(render_tools()), add(lint_tools()), add(figure_tools()), registry.register_tool(export_tool()),
                     registry.register_tool(list_tabs_tool()), add(tab_tools()), add(app_state_tools())}) {
    if (!added) return std::unexpected(added.error());
  }
  return registry;
}

}  // namespace quillo::tools
