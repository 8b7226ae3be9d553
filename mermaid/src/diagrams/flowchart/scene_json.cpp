// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include <cmath>
#include <nlohmann/json.hpp>

#include "scene.hpp"

namespace quillo::mermaid::flowchart {
namespace {

using Json = nlohmann::ordered_json;

double rounded(double value) { return std::round(value * 100) / 100 + 0.0; }

Json point(const Point& p) { return Json::array({rounded(p.x), rounded(p.y)}); }

Json box(const Box& b) {
  return Json::array({rounded(b.x), rounded(b.y), rounded(b.width), rounded(b.height)});
}

Json label(const Label& l) {
  Json lines = Json::array();
  for (const TextLine& line : l.lines) {
    std::string text;
    for (const TextRun& run : line.runs) {
      text += (run.bold ? "**" : "") + std::string(run.italic ? "_" : "") + run.text + (run.italic ? "_" : "") + (run.bold ? "**" : "");
    }
    lines.push_back(text);
  }
  return lines;
}

Json style(const StyleMap& s) {
  Json object = Json::object();
  for (const auto& [key, value] : s) object[key] = value;
  return object;
}

}  // namespace

std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = label(scene.title);
  json["clusters"] = Json::array();
  for (const SceneCluster& c : scene.clusters) {
    json["clusters"].push_back({{"id", c.id}, {"box", box(c.box)}, {"title", label(c.title)},
                                  {"title_center", point(c.title_center)}, {"style", style(c.style)}});
  }
  json["nodes"] = Json::array();
  for (const SceneNode& n : scene.nodes) {
    json["nodes"].push_back({{"id", n.id}, {"shape", int(n.shape)}, {"box", box(n.box)}, {"label", label(n.label)}, {"style", style(n.style)}});
  }
  json["edges"] = Json::array();
  for (const SceneEdge& e : scene.edges) {
    Json path = Json::array();
    for (const Point& p : e.path) path.push_back(point(p));
    Json edge = {{"stroke", int(e.stroke)}, {"head", int(e.head)}, {"tail", int(e.tail)}, {"path", path}};
    if (e.head_tip) edge["head_tip"] = point(*e.head_tip);
    if (e.tail_tip) edge["tail_tip"] = point(*e.tail_tip);
    if (!e.label.empty()) edge["label"] = {{"text", label(e.label)}, {"center", point(e.label_center)}};
    json["edges"].push_back(edge);
  }
  return json.dump(1) + "\n";
}

}  // namespace quillo::mermaid::flowchart
