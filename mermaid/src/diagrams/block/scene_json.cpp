// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::block {

using namespace scene_json;

namespace {

// The fallback after the switch covers a value outside the four enumerators.
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Node: return "node";
    case Kind::Arrow: return "arrow";
    case Kind::Space: return "space";
    case Kind::Group: return "group";
  }
  return "node";
}

// Bits are listed in a fixed order of right, left, up, down. "x" (3) therefore gives
// ["right","left"], and 7 gives ["right","left","up"].
Json directions(unsigned bits) {
  Json json = Json::array();
  for (const auto& [bit, name] : {std::pair{kRight, "right"}, {kLeft, "left"}, {kUp, "up"}, {kDown, "down"}}) {
    if (bits & bit) json.push_back(name);
  }
  return json;
}

}  // namespace

// Shape, head, tail and stroke are written as their enum integers, so reordering those enums
// changes every golden file. The title and edge labels are omitted when empty. Directions appear
// only for arrows, and label_center only for groups with a label.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_center)}};
  json["blocks"] = Json::array();
  for (const SceneBlock& b : scene.blocks) {
    Json block = {{"id", b.id}, {"kind", kind_name(b.kind)}, {"shape", int(b.shape)}, {"box", box(b.box)},
                  {"label", label(b.label)}, {"style", style(b.style)}};
    if (b.kind == Kind::Arrow) block["directions"] = directions(b.directions);
    if (b.kind == Kind::Group && !b.label.empty()) block["label_center"] = point(b.label_center);
    json["blocks"].push_back(std::move(block));
  }
  json["edges"] = Json::array();
  for (const SceneEdge& e : scene.edges) {
    Json edge = {{"from", point(e.start)}, {"to", point(e.end)}, {"head", int(e.head)}, {"tail", int(e.tail)},
                 {"stroke", int(e.stroke)}, {"style", style(e.style)}};
    if (!e.label.empty()) edge["label"] = {{"text", label(e.label)}, {"center", point(e.label_center)}};
    json["edges"].push_back(std::move(edge));
  }
  return dump(json);
}

}  // namespace quillo::mermaid::block
