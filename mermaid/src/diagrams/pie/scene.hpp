#pragma once
// A laid-out pie chart: slice angles, label positions and legend rows, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::pie {

struct SliceShape {
  double start_angle = 0;  // radians, clockwise from twelve o'clock
  double end_angle = 0;
  std::string colour;
  Label percent;           // "44%", drawn at `percent_at`
  Point percent_at;
  Label legend;            // the legend row's text
  Point legend_at;         // top-left corner of the legend's colour square
};

struct Scene {
  double width = 0;
  double height = 0;
  Point center;
  double radius = 0;
  Label title;
  Point title_at;  // centre of the title
  std::vector<SliceShape> slices;
};

/// Places the slices and the legend of `model`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::pie
