#pragma once
// A laid-out requirement diagram: boxes with their kind, name and fields, and relationship
// routes with their <<kind>> labels, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::requirement {

// The box's inner spacing, shared by the layout that sizes it and the writer that fills it.
inline constexpr double kSidePadding = 10;
inline constexpr double kTopPadding = 6;
inline constexpr double kAboveDivider = 10;
inline constexpr double kBelowDivider = 6;
inline constexpr double kBottomPadding = 10;

struct NodeShape {
  Box box;
  Label kind;                 // "<<Requirement>>", centred
  Label name;                 // bold, centred
  std::vector<Label> fields;  // "ID: 1", "Text: ...", left-aligned below the divider
  StyleMap style;
};

struct RelationshipShape {
  Relation relation = Relation::Contains;
  BezierPath path;  // from the source's outline to the target's
  Label label;      // "<<satisfies>>"
  Point label_center;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  std::vector<NodeShape> nodes;
  std::vector<RelationshipShape> relationships;
};

/// Sizes every box from its measured text and lays the diagram out with Graphviz.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::requirement
