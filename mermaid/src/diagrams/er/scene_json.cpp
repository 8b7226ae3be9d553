// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::er {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  // Width and height are emitted as a two-element array, rounded to two decimals.
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  // The title key is present only when the title has text.
  if (!scene.title.empty()) json["title"] = label(scene.title);
  json["entities"] = Json::array();
  for (const EntityShape& e : scene.entities) {
    Json rows = Json::array();
    for (const auto& row : e.rows) rows.push_back(labels(row));
    Json widths = Json::array();
    for (double w : e.column_widths) widths.push_back(rounded(w));
    // Each entity becomes an object; rows are lists of cell labels in column order type, name,
    // keys, comment.
    json["entities"].push_back({{"box", box(e.box)}, {"name", label(e.name)}, {"header_height", rounded(e.header_height)},
                                {"rows", rows}, {"column_widths", widths}, {"row_height", rounded(e.row_height)},
                                {"style", style(e.style)}});
  }
  json["relationships"] = Json::array();
  for (const RelationshipShape& r : scene.relationships) {
    Json relationship = {{"path", path(r.path)}, {"identifying", r.identifying},
                         {"cardinalities", Json::array({int(r.first_cardinality), int(r.second_cardinality)})}};
    // The label and its center appear only for labelled relationships.
    if (!r.label.empty()) relationship["label"] = {{"text", label(r.label)}, {"center", point(r.label_center)}};
    json["relationships"].push_back(relationship);
  }
  return dump(json);
}

}  // namespace quillo::mermaid::er
