/*
 * Entry points for the sequence diagram type: detect accepts only the exact keyword
 * "sequenceDiagram", and render parses, lays out and draws SVG, passing any parse error through
 * unchanged.
 */
#include "sequence.hpp"

#include "model.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sequence {

bool detect(std::string_view keyword) { return keyword == "sequenceDiagram"; }

std::expected<std::string, ChainedError> render(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(model.error());
  return write_svg(lay_out(*model), theme::find_theme(preamble.config.theme));
}

}  // namespace quillo::mermaid::sequence
