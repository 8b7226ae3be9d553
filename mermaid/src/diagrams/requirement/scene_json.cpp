// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::requirement {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = label(scene.title);
  json["nodes"] = Json::array();
  for (const NodeShape& n : scene.nodes) {
    json["nodes"].push_back({{"box", box(n.box)}, {"kind", label(n.kind)}, {"name", label(n.name)},
                             {"fields", labels(n.fields)}, {"style", style(n.style)}});
  }
  json["relationships"] = Json::array();
  for (const RelationshipShape& r : scene.relationships) {
    json["relationships"].push_back({{"label", label(r.label)}, {"path", path(r.path)}, {"label_center", point(r.label_center)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::requirement
