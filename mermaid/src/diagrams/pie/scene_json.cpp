// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::pie {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_at)}};
  json["center"] = point(scene.center);
  json["radius"] = rounded(scene.radius);
  json["slices"] = Json::array();
  for (const SliceShape& s : scene.slices) {
    json["slices"].push_back({{"angles", Json::array({rounded(s.start_angle), rounded(s.end_angle)})},
                              {"colour", s.colour},
                              {"percent", label(s.percent)},
                              {"percent_at", point(s.percent_at)},
                              {"legend", label(s.legend)},
                              {"legend_at", point(s.legend_at)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::pie
