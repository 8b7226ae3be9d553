// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::state {

using namespace scene_json;

// The composites, states, transitions and notes arrays are always written, even when empty. The
// title appears only when it has text, so golden files differ only where the scene does.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = label(scene.title);
  json["composites"] = Json::array();
  for (const CompositeShape& c : scene.composites) {
    Json regions = Json::array();
    for (const Box& r : c.regions) regions.push_back(box(r));
    json["composites"].push_back({{"box", box(c.box)}, {"title", label(c.title)}, {"title_height", rounded(c.title_height)},
                                  {"regions", regions}, {"style", style(c.style)}});
  }
  json["states"] = Json::array();
  for (const StateShape& s : scene.states) {
    // The kind is written as its enum integer, Normal 0 through Choice 5. Reordering StateKind
    // would change every golden file.
    json["states"].push_back({{"kind", int(s.kind)}, {"box", box(s.box)}, {"label", label(s.label)}, {"style", style(s.style)}});
  }
  json["transitions"] = Json::array();
  for (const TransitionShape& t : scene.transitions) {
    Json transition = {{"path", path(t.path)}};
    // Only labelled transitions get a label object, and it holds both the text and its centre.
    if (!t.label.empty()) transition["label"] = {{"text", label(t.label)}, {"center", point(t.label_center)}};
    json["transitions"].push_back(transition);
  }
  json["notes"] = Json::array();
  for (const NoteShape& n : scene.notes) {
    json["notes"].push_back({{"box", box(n.box)}, {"text", label(n.text)}, {"link", path(n.link)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::state
