#pragma once
// A laid-out radar chart: graticule rings, spokes with their labels, one closed shape per curve
// and the legend, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::radar {

struct Spoke {
  Point end;
  Label label;
  Point label_at;  // centre of the label
};

struct CurveShape {
  std::vector<Point> points;  // one per axis
  std::string colour;
  BezierPath rounded;         // the closed curve through the points, when the graticule is a circle
  Label legend;
  Point legend_at;            // top-left corner of the legend's colour square
};

struct Scene {
  double width = 0;
  double height = 0;
  Point center;
  Graticule graticule = Graticule::Circle;
  std::vector<double> ring_radii;  // circles, or polygons with a corner on every spoke
  std::vector<Spoke> spokes;
  std::vector<CurveShape> curves;
  bool show_legend = true;
  Label title;
  Point title_at;
};

/// Places the spokes, rings, curves and legend of `model`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::radar
