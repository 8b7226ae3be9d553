#pragma once
// A laid-out quadrant chart: four quadrant boxes, their borders, axis and quadrant labels,
// and the points with their names.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::quadrant {

// One line of text with its baseline placed, turned by `rotation` degrees about `at`.
struct Text {
  std::string text;
  mermaid::Point at;
  double font_size = 16;
  char anchor = 'm';  // 's'tart or 'm'iddle
  double rotation = 0;
  double baseline_shift = 0;
  std::string colour;
};

struct Area {
  Box box;
  std::string fill;
};

struct Line {
  mermaid::Point from, to;
  double width = 1;
  std::string colour;
};

struct Dot {
  mermaid::Point center;
  double radius = 5;
  std::string fill, stroke;
  double stroke_width = 0;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<Area> quadrants;
  std::vector<Line> borders;
  std::vector<Dot> dots;
  std::vector<Text> texts;
};

/// Places the quadrants, labels and points of `model` in the configured chart size.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::quadrant
