// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::gantt {

using namespace scene_json;

// Every list key is written even when its list is empty, so each golden file has the same shape;
// only the title is left out, when its label is empty. Numbers go through `rounded`, and labels,
// points and boxes through the shared `scene_json` helpers.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_center)}};
  json["bands"] = Json::array();
  for (const Band& b : scene.bands) json["bands"].push_back({{"box", box(b.box)}, {"style", b.style}});
  json["sections"] = Json::array();
  for (const SectionTitle& s : scene.sections) json["sections"].push_back({{"label", label(s.label)}, {"center", point(s.center)}});
  json["excluded"] = Json::array();
  for (const Box& b : scene.excluded) json["excluded"].push_back(box(b));
  json["grid"] = Json::array({rounded(scene.grid_top), rounded(scene.grid_bottom)});
  json["ticks"] = Json::array();
  for (const Tick& t : scene.ticks) json["ticks"].push_back({{"x", rounded(t.x)}, {"text", label(t.text)}});
  json["bars"] = Json::array();
  for (const BarShape& b : scene.bars) {
    // `place` is written as its enum number in declaration order: 0 for Inside, 1 for Right, 2 for
    // Left.
    json["bars"].push_back({{"box", box(b.box)}, {"milestone", b.milestone}, {"done", b.done}, {"active", b.active},
                            {"critical", b.critical}, {"text", label(b.text)}, {"place", int(b.place)},
                            {"text_center", point(b.text_center)}});
  }
  json["markers"] = Json::array();
  // Only a marker's line position and label are written, not `text_x`, so a change in where a
  // marker's label is kept inside the picture does not show in the diff.
  for (const Marker& m : scene.markers) json["markers"].push_back({{"x", rounded(m.x)}, {"text", label(m.text)}});
  return dump(json);
}

}  // namespace quillo::mermaid::gantt
