// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::tree_view {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  // The Icon enumerators are used as indices into kIconNames, so these names must stay in the
  // order None, Folder, File, Unknown, and each new enumerator needs a name added here.
  static constexpr const char* kIconNames[] = {"none", "folder", "file", "unknown"};
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["rows"] = Json::array();
  for (const RowShape& row : scene.rows) {
    Json entry = {{"box", box(row.box)}, {"label", label(row.label)}, {"label_left", rounded(row.label_left)}};
    // Optional keys are written only when they differ from the default, so a plain row in a golden
    // file keeps just its box and label.
    if (row.icon != Icon::None) entry["icon"] = kIconNames[int(row.icon)];
    if (!row.description.empty()) {
      entry["description"] = label(row.description);
      entry["description_left"] = rounded(row.description_left);
    }
    if (row.highlighted) entry["highlighted"] = true;
    json["rows"].push_back(std::move(entry));
  }
  json["strokes"] = Json::array();
  // Each stroke is written as a two-element array holding its start point and then its end point.
  for (const Stroke& s : scene.strokes) json["strokes"].push_back({point(s.from), point(s.to)});
  return dump(json);
}

}  // namespace quillo::mermaid::tree_view
