#pragma once
// A laid-out treemap: section boxes with a header line, leaf boxes with a centred name and
// value; labels that do not fit are left out.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::treemap {

struct Text {
  std::string text;
  Point at;  // the anchor point on the baseline
  double font_size = 12;
  std::string colour;
  bool bold = false, italic = false;
  char anchor = 'm';  // 's'tart, 'm'iddle or 'e'nd
};

struct Cell {
  Box box;
  bool section = false;
  std::string fill, stroke;
  double fill_opacity = 0.3, stroke_width = 3, stroke_opacity = 1;
  std::vector<Text> texts;  // the name and the value, those that fit
};

struct Scene {
  double width = 0;
  double height = 0;
  Text title;
  std::vector<Cell> cells;  // sections first (outer before inner), then leaves
};

/// Squarifies `model` into the chart area and fits the labels.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::treemap
