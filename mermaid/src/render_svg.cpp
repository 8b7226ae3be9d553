// Mermaid text to SVG: read the preamble, pick the diagram type, let the type render.
#include "diagrams/source/preamble.hpp"
#include "diagrams/diagram_type.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

std::expected<std::string, ChainedError> render_detected(const Preamble& preamble) {
  for (const DiagramType& type : diagram_types()) {
    if (!type.detect(preamble.keyword)) continue;
    if (type.render == nullptr) {
      return std::unexpected(ChainedError("diagram type '" + std::string(preamble.keyword) +
                                          "' is not supported by this renderer"));
    }
    return type.render(preamble);
  }
  // Show a bounded prefix: the keyword may be a whole line of garbage.
  constexpr std::size_t kShownKeyword = 40;
  std::string shown(preamble.keyword.substr(0, kShownKeyword));
  if (preamble.keyword.size() > kShownKeyword) shown += "...";
  return std::unexpected(ChainedError("line " + std::to_string(preamble.header_line + 1) +
                                      ", column 1: unknown diagram type '" + shown + "'"));
}

}  // namespace

std::expected<std::string, ChainedError> render_svg(std::string_view source) {
  auto preamble = read_preamble(source);
  if (!preamble) return std::unexpected(preamble.error());
  return render_detected(*preamble);
}

}  // namespace quillo::mermaid
