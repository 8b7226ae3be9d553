#pragma once
// A laid-out Sankey diagram: node bars in columns, flows as bands between them, node labels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::sankey {

struct NodeShape {
  Box box;
  std::string colour;
  std::string label;  // the name, and the value when shown
  Point label_at;     // the label's anchor point on its baseline
  bool label_before = false;  // true: the label ends at `label_at` (right-aligned)
};

struct FlowShape {
  Point from;  // centre of the band where it leaves its source
  Point to;    // centre of the band where it enters its target
  double width = 1;
  std::string colour;         // the stroke, when not a gradient
  std::string from_colour;    // gradient ends, when `gradient`
  std::string to_colour;
  bool gradient = false;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<NodeShape> nodes;
  std::vector<FlowShape> flows;
};

/// Places the nodes in columns (justified, as Mermaid does) and routes the flows.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::sankey
