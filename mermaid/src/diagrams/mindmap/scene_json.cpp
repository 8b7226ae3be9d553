// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::mindmap {

using namespace scene_json;

namespace {

// Gives the lowercase name the JSON shows for each shape; the switch names all seven enumerators,
// so the empty string after it is reached only by a value outside them.
std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::Default: return "default";
    case Shape::Rect: return "rect";
    case Shape::Rounded: return "rounded";
    case Shape::Circle: return "circle";
    case Shape::Cloud: return "cloud";
    case Shape::Bang: return "bang";
    case Shape::Hexagon: return "hexagon";
  }
  return "";
}

}  // namespace

// Widths, heights and branch widths go through `rounded` so small float changes do not churn the
// golden files. Colours are always a fixed triple of fill, text and underline, so an empty
// underline keeps its slot, while `icon_at` and `classes` are written only when the node has them.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["nodes"] = Json::array();
  for (const NodeShape& n : scene.nodes) {
    Json node = {{"shape", shape_name(n.shape)},
                 {"box", box(n.box)},
                 {"text", label(n.label)},
                 {"colours", Json::array({n.fill, n.text_colour, n.underline})}};
    if (n.has_icon) node["icon_at"] = point(n.icon_at);
    if (!n.classes.empty()) node["classes"] = n.classes;
    json["nodes"].push_back(std::move(node));
  }
  json["branches"] = Json::array();
  for (const Branch& b : scene.branches) {
    json["branches"].push_back({{"path", path(b.path)}, {"width", rounded(b.width)}, {"colour", b.colour}});
  }
  return dump(json);
}

}  // namespace quillo::mermaid::mindmap
