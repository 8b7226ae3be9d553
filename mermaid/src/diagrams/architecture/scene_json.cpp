// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::architecture {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["groups"] = Json::array();
  for (const GroupFrame& g : scene.groups) {
    json["groups"].push_back({{"box", box(g.box)}, {"icon", g.icon_name}, {"title", label(g.title)}});
  }
  json["services"] = Json::array();
  for (const ServiceShape& s : scene.services) {
    json["services"].push_back({{"icon", box(s.icon)}, {"name", s.icon_name}, {"title", label(s.title)}});
  }
  json["edges"] = Json::array();
  for (const EdgeLine& e : scene.edges) {
    Json points = Json::array();
    for (const Point& p : e.points) points.push_back(point(p));
    json["edges"].push_back({{"points", points}, {"arrows", Json::array({e.arrow_at_start.has_value(), e.arrow_at_end.has_value()})}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::architecture
