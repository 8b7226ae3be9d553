#pragma once
// A laid-out block diagram: every block's outline, label and colours and every edge's route,
// in pixels. The SVG writer reads only this; the golden tests compare it as JSON.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::block {

struct SceneBlock {
  std::string id;
  Kind kind = Kind::Node;  // spaces are not in the scene
  Shape shape = Shape::Rect;
  unsigned directions = 0;
  Box box;                 // the outline as drawn
  Label label;
  Point label_center;      // a node's middle; a group's label sits in a band along its top
  StyleMap style;          // theme colours with classDef, class and style applied
};

struct SceneEdge {
  Point start;             // where the line leaves its first block's outline
  Point end;               // where it reaches the second's (the arrowhead's tip)
  ArrowHead head = ArrowHead::None;
  ArrowHead tail = ArrowHead::None;
  Stroke stroke = Stroke::Normal;
  Label label;
  Point label_center;
  StyleMap style;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  Point title_center;
  std::vector<SceneBlock> blocks;  // groups before the blocks inside them
  std::vector<SceneEdge> edges;    // in the order they were written
  std::string accessible_title;
  std::string accessible_description;
};

/// Places the blocks on their groups' grids, as Mermaid does, with the theme and title of `config`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// The SVG document for `scene` in `theme`; all text is escaped, nothing external is referenced.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::block
