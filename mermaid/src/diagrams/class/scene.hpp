#pragma once
// A laid-out class diagram: class boxes with their compartments, relation routes with their
// ends, labels and cardinalities, notes and namespaces, in pixels.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::class_diagram {

struct ClassShape {
  Box box;
  std::vector<Label> annotations;  // «interface» lines above the name
  Label name;
  std::vector<Label> attributes;
  std::vector<Label> methods;
  double header_bottom = 0;      // y of the line under the name
  double attributes_bottom = 0;  // y of the line under the attributes
  StyleMap style;
};

struct RelationShape {
  BezierPath path;
  bool dashed = false;
  End from_end = End::None;
  End to_end = End::None;
  Point from_tip, from_base;  // an end is drawn from its base (where the path stops) to its tip
  Point to_tip, to_base;
  Label label;
  Point label_center;
  Label from_cardinality, to_cardinality;
  Point from_cardinality_at, to_cardinality_at;
};

struct NoteShape {
  Box box;
  Label text;
  BezierPath link;  // dashed line to the class, empty for a free note
};

struct NamespaceShape {
  Box box;
  Label title;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  std::vector<NamespaceShape> namespaces;
  std::vector<ClassShape> classes;
  std::vector<RelationShape> relations;
  std::vector<NoteShape> notes;
};

/// Sizes every class from its measured text and lays the diagram out with Graphviz.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::class_diagram
