// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sankey {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["nodes"] = Json::array();
  for (const NodeShape& n : scene.nodes) {
    json["nodes"].push_back({{"box", box(n.box)}, {"colour", n.colour}, {"label", n.label}, {"label_at", point(n.label_at)},
                             {"label_before", n.label_before}});
  }
  json["flows"] = Json::array();
  for (const FlowShape& f : scene.flows) {
    json["flows"].push_back({{"from", point(f.from)}, {"to", point(f.to)}, {"width", rounded(f.width)},
                             {"colour", f.gradient ? f.from_colour + " -> " + f.to_colour : f.colour}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::sankey
