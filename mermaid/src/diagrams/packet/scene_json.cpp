// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::packet {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.text.empty()) json["title"] = scene.title.text;
  json["blocks"] = Json::array();
  for (const Block& b : scene.blocks) json["blocks"].push_back({{"box", box(b.box)}, {"label", b.label.text}});
  json["bit_numbers"] = Json::array();
  for (const Text& t : scene.bit_numbers) json["bit_numbers"].push_back({{"text", t.text}, {"at", point(t.at)}});
  return dump(json);
}

}  // namespace quillo::mermaid::packet
