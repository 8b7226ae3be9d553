// The `lint` tool group, for the catalogue.
#pragma once

#include "quillo/tools/registry.hpp"

#include <vector>

namespace quillo::tools {

// The `lint` tool: statistics and content id of a Markdown string.
std::vector<ToolSpec> lint_tools();

}  // namespace quillo::tools
