#pragma once
// A laid-out tree view: one row per name, the connector strokes between them, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::tree_view {

enum class Icon { None, Folder, File, Unknown };

struct RowShape {
  Box box;             // the row: its top, height and left edge
  Label label;
  double label_left = 0;
  Icon icon = Icon::None;
  double icon_left = 0;
  Label description;   // drawn in one column right of every name
  double description_left = 0;
  bool highlighted = false;
};

struct Stroke {
  Point from, to;
};

struct Scene {
  double width = 0;
  double height = 0;
  double line_thickness = 1;
  double icon_size = 0;
  std::string label_colour;
  std::string line_colour;
  std::vector<RowShape> rows;
  std::vector<Stroke> strokes;
};

/// Places every row of `model` and its connectors.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::tree_view
