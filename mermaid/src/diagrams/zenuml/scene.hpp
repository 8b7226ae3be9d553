#pragma once
// A laid-out ZenUML diagram: the frame with its title bar, participant boxes and lifelines,
// activation bars, message arrows with their labels and numbers, and fragment frames, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::zenuml {

enum class Icon { None, Actor, Database, Other };

struct ParticipantShape {
  Box box;
  Label name;
  Icon icon = Icon::None;
  double lifeline_end = 0;  // the lifeline runs from the box's bottom to here
};

struct ArrowShape {
  std::vector<Point> points;  // two for a straight arrow, four for a call to oneself
  bool dashed = false;
  Label label;
  Point label_at;  // centre
  Label number;    // "1.2", right-aligned before the arrow's left end
  Point number_at; // centre
  Label comment;
  Point comment_at;  // centre
};

struct FragmentShape {
  Box box;
  Label title;        // "<> Alt", "Loop", ...
  Point title_at;     // centre
  Label number;
  Point number_at;
  std::vector<Label> conditions;  // "[ is_sick ]", "[else]", one per branch
  std::vector<Point> conditions_at;
  std::vector<double> dividers;  // y of the dashed line above each branch after the first
};

struct Scene {
  double width = 0;
  double height = 0;
  double title_bar = 0;  // height of the band at the top that holds the title
  Label title;
  Point title_at;
  std::vector<FragmentShape> fragments;
  std::vector<ParticipantShape> participants;
  std::vector<Box> activations;
  std::vector<ArrowShape> arrows;
};

/// Places the participants, messages and fragments of `model`.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::zenuml
