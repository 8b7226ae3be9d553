#pragma once
// A laid-out state diagram: state shapes, composite frames with their regions, transition
// routes and notes, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::state {

struct StateShape {
  StateKind kind = StateKind::Normal;
  Box box;
  Label label;
  StyleMap style;
};

struct CompositeShape {
  Box box;
  Label title;
  double title_height = 0;
  std::vector<Box> regions;  // only when the state holds more than one region
  StyleMap style;
};

struct TransitionShape {
  BezierPath path;  // ends where the arrowhead begins
  Label label;
  Point label_center;
};

struct NoteShape {
  Box box;
  Label text;
  BezierPath link;
};

struct Scene {
  double width = 0;
  double height = 0;
  Label title;
  std::vector<CompositeShape> composites;  // outer ones first
  std::vector<StateShape> states;
  std::vector<TransitionShape> transitions;
  std::vector<NoteShape> notes;
};

/// Sizes every state from its measured text and lays the diagram out with Graphviz, composite
/// states and their regions as clusters.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::state
