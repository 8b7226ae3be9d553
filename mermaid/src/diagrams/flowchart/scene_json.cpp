// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::flowchart {

using namespace scene_json;

// Builds one object with the size, an optional title, then clusters, nodes and edges as arrays in
// the scene's own order, and hands it to dump. Shape, stroke and arrowheads go in as their integer
// enum values, so reordering any of those enums changes every golden file even when the layout is
// unchanged.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = label(scene.title);
  // Set before the loop, so a scene with no clusters still has the key, holding an empty array;
  // the same holds for nodes and edges below.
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
    Json edge = {{"stroke", int(e.stroke)}, {"head", int(e.head)}, {"tail", int(e.tail)}, {"path", path(e.path)}};
    // The tips and the label are written only when present, so an edge without arrowheads or text
    // has fewer keys rather than null ones.
    if (e.head_tip) edge["head_tip"] = point(*e.head_tip);
    if (e.tail_tip) edge["tail_tip"] = point(*e.tail_tip);
    if (!e.label.empty()) edge["label"] = {{"text", label(e.label)}, {"center", point(e.label_center)}};
    json["edges"].push_back(edge);
  }
  return dump(json);
}

}  // namespace quillo::mermaid::flowchart
