#pragma once
// A laid-out Gantt chart: section bands, task bars and milestones on a time axis, in pixels.

#include <string>
#include <vector>

#include "../common/geometry.hpp"
#include "../common/label.hpp"
#include "../common/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::gantt {

enum class TextPlace { Inside, Right, Left };

struct BarShape {
  Box box;  // for a milestone, the square the diamond is drawn in
  bool milestone = false;
  bool done = false;
  bool active = false;
  bool critical = false;
  Label text;
  TextPlace place = TextPlace::Inside;
  Point text_center;
};

struct Band {
  Box box;
  int style = 0;  // section index modulo the number of section styles
};

struct SectionTitle {
  Label label;
  Point center;
};

struct Tick {
  double x = 0;
  Label text;
};

struct Marker {
  double x = 0;
  Label text;
  double text_x = 0;  // the label's centre, kept inside the picture
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_center;
  std::vector<Band> bands;
  std::vector<SectionTitle> sections;
  std::vector<Box> excluded;  // excluded days, shaded behind the grid
  double grid_top = 0;
  double grid_bottom = 0;
  std::vector<Tick> ticks;
  std::vector<BarShape> bars;
  std::vector<Marker> markers;
};

/// Places one row per task (in compact mode, tasks of a section share rows where they do not
/// overlap) on a time scale spanning every task, with Mermaid's spacing.
Scene lay_out(const Model& model);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

}  // namespace quillo::mermaid::gantt
