#pragma once
// A laid-out entity-relationship diagram: entity tables with their columns, relationship
// routes with crow's-foot ends and labels, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::er {

struct EntityShape {
  Box box;
  Label name;
  double header_height = 0;
  std::vector<std::vector<Label>> rows;  // per attribute: type, name, keys, comment
  std::vector<double> column_widths;     // widths of the four columns (0 for an unused one)
  double row_height = 0;
  StyleMap style;
};

struct RelationshipShape {
  BezierPath path;  // from the first entity's outline to the second's
  bool identifying = true;
  Cardinality first_cardinality = Cardinality::ExactlyOne;
  Cardinality second_cardinality = Cardinality::ExactlyOne;
  Label label;
  Point label_center;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  std::vector<EntityShape> entities;
  std::vector<RelationshipShape> relationships;
};

/// Sizes every entity table from its measured text and lays the diagram out with Graphviz.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::er
