// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::eventmodeling {

using namespace scene_json;

// Writes size, lanes, boxes and arrows in scene order, rounding through the scene_json helpers. A
// box's stroke is not written, only its fill.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["lanes"] = Json::array();
  for (const LaneShape& lane : scene.lanes) {
    json["lanes"].push_back({{"box", box(lane.box)}, {"label", label(lane.label)}, {"label_at", point(lane.label_at)}});
  }
  json["boxes"] = Json::array();
  for (const BoxShape& b : scene.boxes) {
    json["boxes"].push_back({{"box", box(b.box)},
                             {"fill", b.fill},
                             {"name", label(b.name)},
                             {"name_at", point(b.name_at)},
                             {"data", b.data},
                             {"data_at", point(b.data_at)}});
  }
  json["arrows"] = Json::array();
  // Each arrow becomes a two-element array of its start and end points.
  for (const Arrow& a : scene.arrows) json["arrows"].push_back(Json::array({point(a.from), point(a.to)}));
  return dump(json);
}

}  // namespace quillo::mermaid::eventmodeling
