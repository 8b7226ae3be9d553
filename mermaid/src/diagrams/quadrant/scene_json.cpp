// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::quadrant {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["quadrants"] = Json::array();
  for (const Area& a : scene.quadrants) json["quadrants"].push_back({{"box", box(a.box)}, {"fill", a.fill}});
  json["dots"] = Json::array();
  for (const Dot& d : scene.dots) {
    json["dots"].push_back({{"center", point(d.center)}, {"radius", rounded(d.radius)}, {"fill", d.fill}});
  }
  json["texts"] = Json::array();
  for (const Text& t : scene.texts) json["texts"].push_back({{"text", t.text}, {"at", point(t.at)}, {"colour", t.colour}});
  return dump(json);
}

}  // namespace quillo::mermaid::quadrant
