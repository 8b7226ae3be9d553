#pragma once
// A laid-out timeline: section, period and event boxes with their wrapped text, the dashed
// lines from periods to their events and the time axis, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::timeline {

enum class BoxKind { Section, Period, Event };

struct NodeBox {
  BoxKind kind = BoxKind::Period;
  Box box;
  Label label;               // wrapped lines, drawn `line_step` apart
  double first_line_y = 0;   // centre of the first line
  std::string fill;
  std::string text_colour;
  std::string underline;     // the line along the box's bottom edge
};

struct Connector {
  Point from;
  Point to;
  double width = 2;
  bool dashed = true;
  bool arrow = true;  // Mermaid's top-down timeline draws its lines without arrowheads
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_at;  // centre of the title
  std::vector<NodeBox> boxes;
  std::vector<Connector> connectors;  // the axis first, then one per period or event
  std::string line_colour;
};

inline constexpr double kLineStep = 17.6;  // wrapped lines are 1.1em apart

/// Places the boxes of `model` along a horizontal axis (or a vertical one for `TD`).
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::timeline
