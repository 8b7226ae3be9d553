#pragma once
// A laid-out Venn diagram: one circle per set, labels at the centre of each region, text nodes
// in a grid inside their region, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::venn {

struct Circle {
  Point center;
  double radius = 0;
  std::string fill;
  std::string stroke;
  std::string fill_opacity;
  std::string stroke_width;
};

struct Placed {
  Label label;
  Point at;  // centre of the label
  std::string colour;
};

struct FilledUnion {
  std::vector<std::size_t> circles;  // the region is where all of these overlap
  std::string fill;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_at;
  std::vector<Circle> circles;       // one per set, in declaration order
  std::vector<FilledUnion> filled;   // unions styled with a fill
  std::vector<Placed> labels;        // set and union labels
  std::vector<Placed> texts;         // text nodes
};

/// Places the circles of `model` so that their areas and overlaps follow the sizes.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::venn
