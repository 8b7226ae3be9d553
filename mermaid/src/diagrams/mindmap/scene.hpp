#pragma once
// A laid-out mind map: every node's shape, box, colours and text, and the branches between
// them, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::mindmap {

struct NodeShape {
  Shape shape = Shape::Default;
  Box box;              // the shape's bounding box
  Label label;
  Point label_at;       // centre of the text
  bool has_icon = false;
  Point icon_at;        // centre of the icon's mark
  std::string fill;
  std::string text_colour;
  std::string underline;  // default shapes only
  std::string classes;
};

struct Branch {
  BezierPath path;
  double width = 3;
  std::string colour;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<NodeShape> nodes;
  std::vector<Branch> branches;
};

/// Lays the tree out with the root in the middle and its branches split to both sides.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::mindmap
