#pragma once
// A drawing as plain shapes in paint order, for types that fix their own geometry and colours
// (Cynefin frameworks, railroad diagrams): rectangles, ellipses, paths and single text lines.

#include <string>
#include <vector>

#include "../layout/geometry.hpp"
#include "scene_json.hpp"
#include "svg_writer.hpp"

namespace quillo::mermaid {

struct Paint {
  std::string fill = "none";
  std::string stroke = "none";
  double stroke_width = 1;
  bool dashed = false;
};

enum class ShapeKind { Rect, Ellipse, Path, Text };
enum class Anchor { Start, Middle, End };

struct Shape {
  ShapeKind kind = ShapeKind::Rect;
  Box box;              // Rect and Ellipse: the bounds; Text: `x`, `y` are the anchor and baseline
  double radius = 0;    // Rect: corner radius
  std::string data;     // Path: the `d` attribute; Text: the text
  Paint paint;
  bool arrow = false;   // Path: an arrowhead at its end
  double font_size = 14;
  bool bold = false;
  bool italic = false;
  Anchor anchor = Anchor::Start;
};

struct Drawing {
  double width = 0;
  double height = 0;
  std::string background;  // empty for none
  std::vector<Shape> shapes;

  void rect(Box box, Paint paint, double radius = 0);
  void ellipse(Box box, Paint paint);
  void path(std::string data, Paint paint, bool arrow = false);
  void text(std::string text, Point at, double font_size, std::string colour, Anchor anchor = Anchor::Start,
            bool bold = false, bool italic = false);
};

/// `drawing` as an SVG document; arrowheads take `arrow_colour`.
std::string write_drawing_svg(const Drawing& drawing, std::string_view arrow_colour);

/// `drawing` as JSON for golden files.
scene_json::Json drawing_to_json(const Drawing& drawing);

}  // namespace quillo::mermaid
