#pragma once
// A laid-out XY chart: the plot's bars and lines, the axes' lines, ticks and texts, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::xychart {

enum class Anchor { Start, Middle, End };

// One line of text, its baseline already placed: drawn at `at` turned by `rotation` degrees.
struct TextMark {
  std::string text;
  Point at;
  double font_size = 14;
  Anchor anchor = Anchor::Middle;
  double rotation = 0;
  double baseline_shift = 0;  // from `at` to the baseline, along the turned y-axis
  std::string colour;
};

struct Stroke {
  Point from;
  Point to;
  double width = 2;
  std::string colour;
};

struct SeriesShape {
  SeriesKind kind = SeriesKind::Bar;
  std::string colour;
  std::vector<Box> bars;      // Bar: one box per value drawn
  std::vector<Point> points;  // Line: the polyline
  std::vector<TextMark> labels;  // values shown on the bars (`showDataLabel`)
};

struct Scene {
  double width = 0;
  double height = 0;
  std::string background;
  Box plot;
  std::vector<SeriesShape> series;
  std::vector<Stroke> strokes;  // axis lines and ticks
  std::vector<TextMark> texts;  // title, axis titles and tick labels
};

/// Places the plot and the axes of `model` in the chart size of `config`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::xychart
