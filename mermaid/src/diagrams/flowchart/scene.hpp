#pragma once
// A laid-out flowchart: every box, route and label placed, in our own types. The SVG writer
// reads only this; the golden tests compare it as JSON.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../source/preamble.hpp"
#include "model.hpp"

namespace quillo::mermaid::flowchart {

struct SceneNode {
  std::string id;
  Shape shape = Shape::Rect;
  Box box;
  Label label;
  StyleMap style;  // theme colours with classDef, class and style applied
};

struct SceneEdge {
  BezierPath path;
  std::optional<Point> head_tip;
  std::optional<Point> tail_tip;
  ArrowHead head = ArrowHead::None;
  ArrowHead tail = ArrowHead::None;
  Stroke stroke = Stroke::Normal;
  Label label;
  Point label_center;
  StyleMap style;
};

struct SceneCluster {
  std::string id;
  Box box;
  Label title;
  Point title_center;  // centred at the top, or moved aside where a link crosses there
  StyleMap style;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_center;
  std::vector<SceneCluster> clusters;  // outer before inner
  std::vector<SceneEdge> edges;        // in the order they were written
  std::vector<SceneNode> nodes;
  std::string accessible_title;
  std::string accessible_description;
};

/// Lays `chart` out with the theme and title of `config`. Fails with the layout engine's error.
std::expected<Scene, ChainedError> lay_out(const Model& chart, const DiagramConfig& config);

/// The SVG document for `scene` in `theme`; all text is escaped, nothing external is referenced.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::flowchart
