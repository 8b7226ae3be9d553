// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::c4 {

using namespace scene_json;

namespace {

// Each block is reduced to its label and its anchor (centre x and the first line's middle y). The
// pitch is not written, so a change to line spacing alone leaves the JSON unchanged.
Json blocks(const std::vector<TextBlock>& texts) {
  Json json = Json::array();
  for (const TextBlock& t : texts) json.push_back({{"text", label(t.label)}, {"at", point({t.center_x, t.first_y})}});
  return json;
}

}  // namespace

// Keys are filled in a fixed sequence. The boundary, element and relationship lists are written
// even when empty, while the title appears only when its label has text. Element kind and variant
// go out as their integer enum values.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.label.empty()) json["title"] = label(scene.title.label);
  json["boundaries"] = Json::array();
  for (const BoundaryShape& b : scene.boundaries) {
    json["boundaries"].push_back({{"box", box(b.box)}, {"solid", b.solid}, {"stroke", b.stroke}, {"texts", blocks(b.texts)}});
  }
  json["elements"] = Json::array();
  for (const ElementShape& e : scene.elements) {
    json["elements"].push_back({{"box", box(e.box)}, {"kind", int(e.kind)}, {"variant", int(e.variant)}, {"fill", e.fill},
                                {"stroke", e.stroke}, {"texts", blocks(e.texts)}});
  }
  json["rels"] = Json::array();
  for (const RelShape& r : scene.rels) {
    json["rels"].push_back({{"from", point(r.start)}, {"to", point(r.end)}, {"straight", r.straight},
                            {"arrows", Json::array({r.arrow_at_start, r.arrow_at_end})}, {"colour", r.colour},
                            {"texts", blocks(r.texts)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::c4
