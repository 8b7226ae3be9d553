/*
 * Recognises `classDiagram` and `classDiagram-v2`, then parses, lays out and draws in turn,
 * returning the first error unchanged. The config's theme name selects the drawing theme.
 */
#include "class.hpp"

#include "model.hpp"
#include "scene.hpp"

namespace quillo::mermaid::class_diagram {

bool detect(std::string_view keyword) { return keyword == "classDiagram" || keyword == "classDiagram-v2"; }

std::expected<std::string, ChainedError> render(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(model.error());
  auto scene = lay_out(*model, preamble.config.title);
  if (!scene) return std::unexpected(scene.error());
  return write_svg(*scene, theme::find_theme(preamble.config.theme));
}

}  // namespace quillo::mermaid::class_diagram
