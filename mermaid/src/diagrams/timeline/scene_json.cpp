// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::timeline {

using namespace scene_json;

namespace {

// Maps each BoxKind to the lowercase name used in the JSON "kind" field. The switch covers all
// three enumerators, so the empty string is returned only for a value outside them.
std::string_view kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::Section: return "section";
    case BoxKind::Period: return "period";
    case BoxKind::Event: return "event";
  }
  return "";
}

}  // namespace

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  // The "title" key is left out when the title label is empty, so a timeline without a title has
  // no such entry in its golden file.
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_at)}};
  // Both arrays are created before their loops, so "boxes" and "connectors" appear as [] even when
  // the scene has none. The per-box "colours" array is always in the order fill, text colour,
  // underline.
  json["boxes"] = Json::array();
  for (const NodeBox& b : scene.boxes) {
    json["boxes"].push_back({{"kind", kind_name(b.kind)},
                             {"box", box(b.box)},
                             {"text", label(b.label)},
                             {"first_line_y", rounded(b.first_line_y)},
                             {"colours", Json::array({b.fill, b.text_colour, b.underline})}});
  }
  json["connectors"] = Json::array();
  for (const Connector& c : scene.connectors) {
    json["connectors"].push_back(
        {{"from", point(c.from)}, {"to", point(c.to)}, {"width", rounded(c.width)}, {"dashed", c.dashed}, {"arrow", c.arrow}});
  }
  json["line_colour"] = scene.line_colour;
  return dump(json);
}

}  // namespace quillo::mermaid::timeline
