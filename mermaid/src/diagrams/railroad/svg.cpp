// The diagram is drawn on its own light paper so its box colours read the same in every
// theme.
#include "scene.hpp"

namespace quillo::mermaid::railroad {

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  return write_drawing_svg(scene.drawing, "#333333");
}

}  // namespace quillo::mermaid::railroad
