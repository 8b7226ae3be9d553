#pragma once
// The tool groups that make up the catalogue; each is defined next to its tools.

#include "quillo/tools/registry.hpp"

#include <vector>

namespace quillo::tools {

/// `render`.
std::vector<ToolSpec> render_tools();

/// `mermaid_to_png`, `embed`, `extract` and `export_figures`, in that order.
std::vector<ToolSpec> figure_tools();

}  // namespace quillo::tools
