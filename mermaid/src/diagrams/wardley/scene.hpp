#pragma once
// A laid-out Wardley map: the shapes to draw, in drawing order, in pixels. The map is a picture
// of fixed size with everything placed by its coordinates, so the scene is plain primitives.

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::wardley {

enum class LineEnd { None, FlowArrow, TrendArrow };

struct LineShape {
  Point from, to;
  std::string colour;
  double width = 1;
  std::string dash;  // SVG dash array, empty for solid
  double opacity = 1;
  LineEnd start = LineEnd::None;
  LineEnd end = LineEnd::None;
};

struct CircleShape {
  Point center;
  double radius = 0;
  std::string fill, stroke;
  double stroke_width = 1;
};

struct RectShape {
  Box box;
  double corner = 0;
  std::string fill, stroke;
  double stroke_width = 1;
};

struct PolygonShape {
  std::vector<Point> points;
  std::string fill, stroke;
};

enum class TextAlign { Start, Middle };

struct TextShape {
  std::string text;
  Point at;  // the baseline's start (Start) or middle (Middle)
  double font_size = 10;
  bool bold = false;
  TextAlign align = TextAlign::Start;
  std::string colour;
  double rotation = 0;  // degrees about `pivot`
  Point pivot;
  double width = 0;     // measured
};

using Shape = std::variant<LineShape, CircleShape, RectShape, PolygonShape, TextShape>;

struct Scene {
  double width = 0;  // the picture, which grows past the map when text runs off it
  double height = 0;
  Point origin;      // where the map's top-left corner lands in the picture
  std::vector<Shape> shapes;
};

/// Places every element of `model` on the map.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::wardley
