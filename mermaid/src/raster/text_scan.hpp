#pragma once
// Finds the text of an SVG document together with everything librsvg would draw it with, so the
// rasteriser can draw the glyphs itself. librsvg measures the ink box of every glyph outline it
// draws, which costs about twenty times as much as drawing the glyphs.

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mermaid::raster {

enum class TextAnchor { Start, Middle, End };

struct TextPaint {
  double red, green, blue, alpha;
};

/// One run of characters with a single font and paint, as librsvg lays it out on its own.
struct TextSpan {
  std::string text;    // after xml:space handling
  std::string family;  // a Pango family list: names joined by commas
  double font_size;    // in user units
  int weight;          // 100..900
  PangoStyle style;
  bool underline;
  std::optional<TextPaint> fill;  // none when the span is only measured
};

/// One <text> element: its spans run one after the other from (x, y) on the baseline.
struct TextElement {
  cairo_matrix_t transform;  // user space of the element to the root's user space
  double x, y;
  TextAnchor anchor;
  std::vector<TextSpan> spans;
  std::size_t order;     // position among the drawn elements of the document
  std::string selector;  // a CSS selector matching this element alone
};

/// An axis-aligned box in the root's user space.
struct Box {
  double left, top, right, bottom;
  bool intersects(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

struct Segment {
  double x0, y0, x1, y1;
};

/// Something librsvg draws that is no text: where it may paint, when that can be told cheaply.
struct Shape {
  std::size_t order;
  std::optional<Box> bounds;     // none: anywhere
  std::vector<Segment> strokes;  // when not empty, it paints only within stroke_margin of these
  double stroke_margin;

  /// Whether the shape may paint inside `box`.
  [[nodiscard]] bool may_paint_in(const Box& box) const;
};

struct TextScene {
  double view_x, view_y, view_width, view_height;  // the root's viewBox
  std::vector<TextElement> texts;
  std::vector<Shape> shapes;  // in document order
};

/// The text of `svg`, or nothing when the document holds a construct whose text this reading
/// might draw differently from librsvg (style sheets, <use>, clipping, opacity groups, strokes,
/// positioned tspans, units other than px, ...) or is no well-formed XML; such a document is
/// then drawn by librsvg alone. `root_font_family` is the family the rasteriser's own style
/// sheet gives the root element.
std::optional<TextScene> scan_text(std::string_view svg, std::string_view root_font_family);

}  // namespace quillo::mermaid::raster
