#pragma once
// The `export` tool: a Markdown file to a Word document through the external exporter.

#include "quillo/tools/registry.hpp"

namespace quillo::tools {

/// The catalogue entry of `export`.
ToolSpec export_tool();

}  // namespace quillo::tools
