// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::kanban {

using namespace scene_json;

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["columns"] = Json::array();
  for (const ColumnShape& column : scene.columns) {
    Json cards = Json::array();
    for (const CardShape& card : column.cards) {
      Json entry = {{"box", box(card.box)}, {"text", label(card.text)}};
      if (!card.ticket.empty()) entry["ticket"] = label(card.ticket);
      if (!card.assigned.empty()) entry["assigned"] = label(card.assigned);
      if (!card.priority_colour.empty()) entry["priority"] = card.priority_colour;
      cards.push_back(std::move(entry));
    }
    json["columns"].push_back(
        {{"box", box(column.box)}, {"fill", column.fill}, {"title", label(column.title)}, {"cards", std::move(cards)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::kanban
