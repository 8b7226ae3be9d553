// The server's request path: input split into lines as the loop splits them, each line
// read as JSON and dispatched (initialize, ping, tools/list, tools/call and the errors).
// Calls reach only tools that touch no file, process or socket: lint and render.
#include "server.hpp"

#include "quillo/tools/utf8_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

quillo::tools::ToolRegistry side_effect_free_tools() {
  auto catalogue = quillo::tools::build_registry();
  if (!catalogue) std::abort();
  quillo::tools::ToolRegistry registry;
  for (const auto& spec : catalogue->specs()) {
    if (spec.name == "lint" || spec.name == "render") {
      if (!registry.register_tool(spec)) std::abort();
    }
  }
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quillo::McpServer server("0.0.0-fuzz", side_effect_free_tools());
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    // The loop stops at a line that is not UTF-8; handle_line expects valid text.
    if (!quillo::tools::is_valid_utf8(line)) break;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    (void)server.handle_line(line);
  }
  return 0;
}
