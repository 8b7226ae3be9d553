#pragma once
// Flowchart scene to SVG text.

#include <string>

#include "scene.hpp"

namespace quillo::mermaid::flowchart {

/// The SVG document for `scene`; all text is escaped, nothing external is referenced.
std::string write_svg(const Scene& scene);

}  // namespace quillo::mermaid::flowchart
