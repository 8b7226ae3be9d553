// The scene as JSON, so a layout change shows up as a readable diff in the golden files.
#include "../draw/scene_json.hpp"
#include "scene.hpp"

namespace quillo::mermaid::wardley {

using namespace scene_json;

namespace {

// Colour and end points are always written; dash, width and arrow ends appear only when they
// differ from the struct's defaults, so golden files show just what a line changes.
Json shape_json(const LineShape& s) {
  Json json = {{"line", Json::array({point(s.from), point(s.to)})}, {"colour", s.colour}};
  if (!s.dash.empty()) json["dash"] = s.dash;
  if (s.width != 1) json["width"] = rounded(s.width);
  // Any end that is neither None nor FlowArrow is written as trend.
  if (s.start != LineEnd::None) json["start"] = s.start == LineEnd::FlowArrow ? "flow" : "trend";
  if (s.end != LineEnd::None) json["end"] = s.end == LineEnd::FlowArrow ? "flow" : "trend";
  return json;
}

Json shape_json(const CircleShape& s) {
  return {{"circle", point(s.center)}, {"r", rounded(s.radius)}, {"fill", s.fill}};
}

Json shape_json(const RectShape& s) { return {{"rect", box(s.box)}, {"fill", s.fill}}; }

Json shape_json(const PolygonShape& s) {
  Json points = Json::array();
  for (const Point& p : s.points) points.push_back(point(p));
  return {{"polygon", points}};
}

Json shape_json(const TextShape& s) {
  Json json = {{"text", s.text}, {"at", point(s.at)}, {"size", rounded(s.font_size)}};
  if (s.bold) json["bold"] = true;
  if (s.align == TextAlign::Middle) json["align"] = "middle";
  if (s.rotation != 0) json["rotation"] = rounded(s.rotation);
  return json;
}

}  // namespace

// Size goes first as a [width, height] pair of rounded numbers, then the origin, then the shapes.
std::string scene_to_json(const Scene& scene) {
  Json json;
  json["size"] = Json::array({rounded(scene.width), rounded(scene.height)});
  json["origin"] = point(scene.origin);
  json["shapes"] = Json::array();
  for (const Shape& shape : scene.shapes) {
    // std::visit calls the shape_json overload for the alternative held, and the array keeps the
    // scene's drawing order.
    json["shapes"].push_back(std::visit([](const auto& s) { return shape_json(s); }, shape));
  }
  return dump(json);
}

}  // namespace quillo::mermaid::wardley
