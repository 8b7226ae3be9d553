// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::venn {

using namespace scene_json;

namespace {

// Each placed label becomes an object of its text, centre and colour, kept in scene order.
Json placed(const std::vector<Placed>& all) {
  Json json = Json::array();
  for (const Placed& p : all) json.push_back({{"text", label(p.label)}, {"at", point(p.at)}, {"colour", p.colour}});
  return json;
}

}  // namespace

// Every key but title is always written, even as an empty array, so golden files keep one shape. A
// circle's stroke width is left out, and a filled union lists its circle indexes rather than
// coordinates.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  if (!scene.title.empty()) json["title"] = {{"text", label(scene.title)}, {"center", point(scene.title_at)}};
  json["circles"] = Json::array();
  for (const Circle& c : scene.circles) {
    json["circles"].push_back({{"center", point(c.center)}, {"radius", rounded(c.radius)}, {"fill", c.fill},
                               {"stroke", c.stroke}, {"fill_opacity", c.fill_opacity}});
  }
  json["filled"] = Json::array();
  for (const FilledUnion& f : scene.filled) json["filled"].push_back({{"circles", f.circles}, {"fill", f.fill}});
  json["labels"] = placed(scene.labels);
  json["texts"] = placed(scene.texts);
  return dump(json);
}

}  // namespace quillo::mermaid::venn
