// Mermaid text to SVG: read the preamble, pick the diagram type, let the type render.
#include "diagrams/source/preamble.hpp"
#include "diagrams/diagram_type.hpp"
#include "errors.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

std::expected<std::string, ChainedError> render_detected(const Preamble& preamble) {
  const DiagramType* type = find_diagram_type(preamble.keyword);
  if (type == nullptr) return std::unexpected(errors::unknown_type(preamble.header_line + 1, preamble.keyword));
  if (type->render == nullptr) return std::unexpected(errors::unsupported_type(preamble.keyword));
  return type->render(preamble);
}

}  // namespace

std::expected<std::string, ChainedError> render_svg(std::string_view source) {
  auto preamble = read_preamble(source);
  if (!preamble) return std::unexpected(preamble.error());
  return render_detected(*preamble);
}

}  // namespace quillo::mermaid
