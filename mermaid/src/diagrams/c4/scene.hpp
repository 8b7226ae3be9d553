#pragma once
// A laid-out C4 diagram: element shapes with their text blocks, boundary frames and
// relationship lines with their labels, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::c4 {

// A person is a head over a rounded body; the layout leaves room for the head above the text.
inline constexpr double kPersonHead = 50;  // radius
inline constexpr double kPersonBodyTop = 85;

/// Lines of text centred on `center_x`, the first line's middle at `first_y`, `pitch` apart.
struct TextBlock {
  Label label;
  double center_x = 0;
  double first_y = 0;
  double pitch = 0;
  [[nodiscard]] double last_y() const { return first_y + pitch * double(label.lines.empty() ? 0 : label.lines.size() - 1); }
};

struct ElementShape {
  Box box;
  ElementKind kind = ElementKind::System;
  Variant variant = Variant::Plain;
  std::string fill;
  std::string stroke;
  std::string text_colour;
  std::vector<TextBlock> texts;  // name, "[type]", description
};

struct BoundaryShape {
  Box box;
  bool solid = false;  // deployment nodes
  std::string fill;    // "none" unless styled
  std::string stroke;
  std::vector<TextBlock> texts;  // name, "[type]", description
};

struct RelShape {
  Point start;
  Point end;
  bool straight = false;  // Mermaid draws the first relationship straight, the others curved
  bool arrow_at_end = true;
  bool arrow_at_start = false;
  std::string colour;
  std::string text_colour;
  std::vector<TextBlock> texts;  // label, "[technology]" in italics
};

struct Scene {
  double width = 0;
  double height = 0;
  TextBlock title;
  std::vector<BoundaryShape> boundaries;  // each after the boundaries inside it
  std::vector<ElementShape> elements;
  std::vector<RelShape> rels;
};

/// Places elements in rows and boundaries in rows of rows, as Mermaid's C4 renderer does.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document; C4 diagrams keep their own colours in every theme.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::c4
