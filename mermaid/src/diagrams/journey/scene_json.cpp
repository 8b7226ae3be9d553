// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::journey {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  // Indexed by `int(Mood)`, so this order must stay in step with the enum's Sad, Neutral, Happy.
  static constexpr const char* kMoods[] = {"sad", "neutral", "happy"};
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  // The `title` key is left out entirely when there is no title, rather than written empty.
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"at", point(scene.title_at)}};
  json["legend"] = Json::array();
  for (const LegendRow& row : scene.legend) {
    json["legend"].push_back({{"dot", point(row.dot)}, {"colour", row.colour}, {"name", label(row.name)}});
  }
  json["sections"] = Json::array();
  for (const Band& band : scene.sections) {
    json["sections"].push_back({{"box", box(band.box)}, {"fill", band.fill}, {"label", label(band.label)}});
  }
  json["tasks"] = Json::array();
  for (const TaskShape& task : scene.tasks) {
    Json dots = Json::array();
    // Dots appear in the order the task line lists its actors.
    for (const auto& [at, colour] : task.dots) dots.push_back({{"at", point(at)}, {"colour", colour}});
    json["tasks"].push_back({{"box", box(task.box)}, {"label", label(task.label)}, {"face", point(task.face)},
                             {"mood", kMoods[int(task.mood)]}, {"dots", std::move(dots)}});
  }
  // The arrow is written as a two-point array, from then to.
  json["arrow"] = Json::array({point(scene.arrow_from), point(scene.arrow_to)});
  return dump(json);
}

}  // namespace quillo::mermaid::journey
