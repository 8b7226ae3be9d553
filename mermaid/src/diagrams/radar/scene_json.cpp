// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::radar {

using namespace scene_json;

// Curves contribute only their corner points, not the rounded Bezier path, so a change of curve
// tension does not show in these files.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  // An empty title leaves the key out altogether, rather than writing an empty entry.
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_at)}};
  json["center"] = point(scene.center);
  json["graticule"] = scene.graticule == Graticule::Circle ? "circle" : "polygon";
  json["rings"] = Json::array();
  for (double r : scene.ring_radii) json["rings"].push_back(rounded(r));
  json["spokes"] = Json::array();
  for (const Spoke& s : scene.spokes) {
    json["spokes"].push_back({{"end", point(s.end)}, {"label", label(s.label)}, {"label_at", point(s.label_at)}});
  }
  json["curves"] = Json::array();
  for (const CurveShape& c : scene.curves) {
    Json points = Json::array();
    for (const Point& p : c.points) points.push_back(point(p));
    json["curves"].push_back({{"points", std::move(points)}, {"colour", c.colour}, {"legend", label(c.legend)},
                              {"legend_at", point(c.legend_at)}});
  }
  json["show_legend"] = scene.show_legend;
  return dump(json);
}

}  // namespace quillo::mermaid::radar
