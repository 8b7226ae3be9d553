// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::treemap {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.text.empty()) json["title"] = scene.title.text;
  json["cells"] = Json::array();
  for (const Cell& c : scene.cells) {
    Json texts = Json::array();
    for (const Text& t : c.texts) texts.push_back({{"text", t.text}, {"at", point(t.at)}, {"size", rounded(t.font_size)}});
    json["cells"].push_back({{"box", box(c.box)}, {"section", c.section}, {"fill", c.fill}, {"stroke", c.stroke},
                             {"texts", texts}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::treemap
