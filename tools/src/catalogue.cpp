#include "quillo/tools/registry.hpp"

namespace quillo::tools {

// The order here is the published catalogue order (tools/list and `tools`).
std::expected<ToolRegistry, std::string> build_registry() {
  ToolRegistry registry;
  return registry;
}

}  // namespace quillo::tools
