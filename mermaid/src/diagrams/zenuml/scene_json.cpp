// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::zenuml {

using namespace scene_json;

// Sizes, the title and the boxes, names, points, labels and condition texts are written, but not
// label positions, the title band, lifeline ends, fragment numbers or dividers, so a change to
// those alone leaves the golden files unchanged.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  // An empty title leaves the "title" key out altogether rather than writing an empty label.
  if (!scene.title.empty()) json["title"] = label(scene.title);
  json["participants"] = Json::array();
  for (const ParticipantShape& p : scene.participants) {
    // The icon is written as its enum ordinal (None 0, Actor 1, Database 2, Other 3), so
    // reordering Icon changes every golden file.
    json["participants"].push_back({{"box", box(p.box)}, {"name", label(p.name)}, {"icon", int(p.icon)}});
  }
  json["activations"] = Json::array();
  for (const Box& b : scene.activations) json["activations"].push_back(box(b));
  json["arrows"] = Json::array();
  for (const ArrowShape& a : scene.arrows) {
    Json points = Json::array();
    for (const Point& p : a.points) points.push_back(point(p));
    Json arrow = {{"points", points}, {"dashed", a.dashed}, {"label", label(a.label)}, {"number", label(a.number)}};
    // As with the title, "comment" appears only for arrows that have one.
    if (!a.comment.empty()) arrow["comment"] = label(a.comment);
    json["arrows"].push_back(std::move(arrow));
  }
  json["fragments"] = Json::array();
  for (const FragmentShape& f : scene.fragments) {
    json["fragments"].push_back({{"box", box(f.box)}, {"title", label(f.title)}, {"conditions", labels(f.conditions)}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::zenuml
