#pragma once
// A laid-out user journey: the actor legend, section bands, task boxes with their actors' dots,
// the time arrow and a face per task at the height of its score, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::journey {

struct LegendRow {
  Point dot;
  std::string colour;
  Label name;
  Point name_at;  // centre of the name
};

struct Band {
  Box box;
  std::string fill;
  Label label;
};

enum class Mood { Sad, Neutral, Happy };

struct TaskShape {
  Box box;
  std::string fill;
  Label label;
  std::vector<std::pair<Point, std::string>> dots;  // one per actor: centre and colour
  Point face;
  Mood mood = Mood::Neutral;
  double line_bottom = 0;  // the dashed line runs from the box down to here
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_at;  // left end of the title's centre line
  std::vector<LegendRow> legend;
  std::vector<Band> sections;
  std::vector<TaskShape> tasks;
  Point arrow_from, arrow_to;
};

/// Places the sections, tasks, faces and legend of `model`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::journey
