// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::railroad {

std::string scene_to_json(const Scene& scene) { return scene_json::dump(drawing_to_json(scene.drawing)); }

}  // namespace quillo::mermaid::railroad
