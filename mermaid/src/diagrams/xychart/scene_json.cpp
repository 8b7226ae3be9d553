// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::xychart {

using namespace scene_json;

namespace {

// Only the text, position, size and a non-zero rotation are written; anchor, colour and baseline
// shift stay out of the golden files.
Json text_json(const TextMark& t) {
  Json json = {{"text", t.text}, {"at", point(t.at)}, {"size", rounded(t.font_size)}};
  if (t.rotation != 0) json["rotation"] = rounded(t.rotation);
  return json;
}

}  // namespace

// Strokes appear only as a count, so a diff shows how many axis lines and ticks changed but not
// where. Bar series list boxes, line series list points, and labels appear only when present.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["plot"] = box(scene.plot);
  json["series"] = Json::array();
  for (const SeriesShape& s : scene.series) {
    Json item = {{"kind", s.kind == SeriesKind::Bar ? "bar" : "line"}, {"colour", s.colour}};
    if (s.kind == SeriesKind::Bar) {
      item["bars"] = Json::array();
      for (const Box& b : s.bars) item["bars"].push_back(box(b));
    } else {
      item["points"] = path(s.points);
    }
    if (!s.labels.empty()) {
      item["labels"] = Json::array();
      for (const TextMark& t : s.labels) item["labels"].push_back(text_json(t));
    }
    json["series"].push_back(item);
  }
  json["texts"] = Json::array();
  for (const TextMark& t : scene.texts) json["texts"].push_back(text_json(t));
  json["strokes"] = scene.strokes.size();
  return dump(json);
}

}  // namespace quillo::mermaid::xychart
