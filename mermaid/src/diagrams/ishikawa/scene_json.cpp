// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::ishikawa {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["origin"] = point(scene.origin);
  json["head"] = {{"at", point(scene.head_at)}, {"size", Json::array({rounded(scene.head_width), rounded(scene.head_height)})}};
  json["bones"] = Json::array();
  for (const Bone& bone : scene.bones) json["bones"].push_back(Json::array({point(bone.from), point(bone.to)}));
  json["cause_boxes"] = Json::array();
  for (const Box& b : scene.cause_boxes) json["cause_boxes"].push_back(box(b));
  json["texts"] = Json::array();
  for (const TextBlock& t : scene.texts) json["texts"].push_back({{"lines", t.lines}, {"at", point(t.at)}});
  return dump(json);
}

}  // namespace quillo::mermaid::ishikawa
