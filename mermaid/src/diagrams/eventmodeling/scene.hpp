#pragma once
// A laid-out event model: swimlanes stacked top to bottom, one box per frame along the
// timeline, and the arrows between frames, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::eventmodeling {

struct LaneShape {
  Box box;
  Label label;
  Point label_at;  // the label's baseline start
};

struct BoxShape {
  Box box;
  std::string fill, stroke;
  Label name;       // bold, centred
  Point name_at;    // centre of the name
  std::vector<std::string> data;  // monospace lines, left-aligned
  Point data_at;    // baseline start of the first data line
};

struct Arrow {
  Point from, to;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<LaneShape> lanes;
  std::vector<BoxShape> boxes;
  std::vector<Arrow> arrows;
};

/// Places the frames of `model` on their swimlanes and infers the arrows between them.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::eventmodeling
