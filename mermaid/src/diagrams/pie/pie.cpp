/*
 * Registers the `pie` diagram type: detection accepts only the exact keyword `pie`, and rendering
 * parses the preamble, returning parse errors unchanged before any layout or drawing.
 */
#include "pie.hpp"

#include "model.hpp"
#include "scene.hpp"

namespace quillo::mermaid::pie {

bool detect(std::string_view keyword) { return keyword == "pie"; }

std::expected<std::string, ChainedError> render(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(model.error());
  return write_svg(lay_out(*model), theme::find_theme(preamble.config.theme));
}

}  // namespace quillo::mermaid::pie
