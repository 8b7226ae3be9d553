#pragma once
// Pieces of every type's scene_to_json: numbers rounded to two decimals, labels as text lines
// with emphasis marked, so a layout change shows up as a readable diff in the golden files.

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "../layout/geometry.hpp"
#include "../source/style_map.hpp"
#include "label.hpp"

namespace quillo::mermaid::scene_json {

using Json = nlohmann::ordered_json;

inline double rounded(double value) { return std::round(value * 100) / 100 + 0.0; }

inline Json point(const Point& p) { return Json::array({rounded(p.x), rounded(p.y)}); }

inline Json box(const Box& b) {
  return Json::array({rounded(b.x), rounded(b.y), rounded(b.width), rounded(b.height)});
}

inline Json path(const BezierPath& points) {
  Json json = Json::array();
  for (const Point& p : points) json.push_back(point(p));
  return json;
}

/// The label's lines, bold runs as **text** and italic ones as _text_.
inline Json label(const Label& l) {
  Json lines = Json::array();
  for (const TextLine& line : l.lines) {
    std::string text;
    for (const TextRun& run : line.runs) {
      text += (run.bold ? "**" : "") + std::string(run.italic ? "_" : "") + run.text + (run.italic ? "_" : "") +
              (run.bold ? "**" : "");
    }
    lines.push_back(text);
  }
  return lines;
}

inline Json labels(const std::vector<Label>& all) {
  Json json = Json::array();
  for (const Label& l : all) json.push_back(label(l));
  return json;
}

inline Json style(const StyleMap& s) {
  Json object = Json::object();
  for (const auto& [key, value] : s) object[key] = value;
  return object;
}

/// The document as written to a golden file: one space of indentation, a final newline.
inline std::string dump(const Json& json) { return json.dump(1) + "\n"; }

}  // namespace quillo::mermaid::scene_json
