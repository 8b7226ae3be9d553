/*
 * Renders a `gantt` diagram: parses the preamble into a Model, lays it out and writes SVG in the
 * configured theme.
 */
#include "gantt.hpp"

#include "model.hpp"
#include "scene.hpp"

namespace quillo::mermaid::gantt {

bool detect(std::string_view keyword) { return keyword == "gantt"; }

std::expected<std::string, ChainedError> render(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(model.error());
  return write_svg(lay_out(*model), theme::find_theme(preamble.config.theme));
}

}  // namespace quillo::mermaid::gantt
