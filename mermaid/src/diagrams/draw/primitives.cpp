// Writes a Drawing shape by shape; text keeps its blanks and is escaped by the writer.
#include "primitives.hpp"

#include "page.hpp"

namespace quillo::mermaid {

// Each call appends to `shapes`, and SVG output draws them in that order, so later shapes paint
// over earlier ones.
void Drawing::rect(Box box, Paint paint, double radius) {
  Shape shape;
  shape.kind = ShapeKind::Rect;
  shape.box = box;
  shape.paint = std::move(paint);
  shape.radius = radius;
  shapes.push_back(std::move(shape));
}

void Drawing::ellipse(Box box, Paint paint) {
  Shape shape;
  shape.kind = ShapeKind::Ellipse;
  shape.box = box;
  shape.paint = std::move(paint);
  shapes.push_back(std::move(shape));
}

// `arrow` adds a marker-end pointing at the one arrow marker the SVG output defines.
void Drawing::path(std::string data, Paint paint, bool arrow) {
  Shape shape;
  shape.kind = ShapeKind::Path;
  shape.data = std::move(data);
  shape.paint = std::move(paint);
  shape.arrow = arrow;
  shapes.push_back(std::move(shape));
}

// A text keeps its anchor point in a zero-size box, and its colour goes into the fill.
void Drawing::text(std::string text, Point at, double font_size, std::string colour, Anchor anchor, bool bold,
                   bool italic) {
  Shape shape;
  shape.kind = ShapeKind::Text;
  shape.box = {at.x, at.y, 0, 0};
  shape.data = std::move(text);
  shape.paint.fill = std::move(colour);
  shape.font_size = font_size;
  shape.anchor = anchor;
  shape.bold = bold;
  shape.italic = italic;
  shapes.push_back(std::move(shape));
}

namespace {

constexpr std::string_view kArrowId = "drawing-arrow";

void paint(SvgWriter& svg, const Paint& p) {
  svg.attr("fill", p.fill).attr("stroke", p.stroke);
  // stroke-width is only written when there is a stroke, and a dashed paint gets a fixed 5-on,
  // 4-off pattern.
  if (p.stroke != "none") svg.attr("stroke-width", p.stroke_width);
  if (p.dashed) svg.attr("stroke-dasharray", "5 4");
}

}  // namespace

std::string write_drawing_svg(const Drawing& drawing, std::string_view arrow_colour) {
  SvgWriter svg;
  open_svg(svg, drawing.width, drawing.height);
  // refX 9 puts x 9 of the triangle on the path's end, so the tip reaches one unit past it. With
  // SVG's default markerUnits, the 8 × 8 size scales with the path's stroke width.
  svg.start("defs")
      .start("marker")
      .attr("id", kArrowId)
      .attr("viewBox", "0 0 10 10")
      .attr("refX", 9.0)
      .attr("refY", 5.0)
      .attr("markerWidth", 8.0)
      .attr("markerHeight", 8.0)
      .attr("orient", "auto")
      .start("path")
      .attr("d", "M 0 0 L 10 5 L 0 10 Z")
      .attr("fill", arrow_colour)
      .end()
      .end()
      .end();
  // The background is written before any shape, so it lies beneath them all; an empty string means
  // no background rect.
  if (!drawing.background.empty()) {
    svg.start("rect").attr("width", drawing.width).attr("height", drawing.height).attr("fill", drawing.background).end();
  }
  for (const Shape& shape : drawing.shapes) {
    switch (shape.kind) {
      case ShapeKind::Rect:
        svg.start("rect")
            .attr("x", shape.box.x)
            .attr("y", shape.box.y)
            .attr("width", shape.box.width)
            .attr("height", shape.box.height);
        // Corner radii are only written when the radius is above 0.
        if (shape.radius > 0) svg.attr("rx", shape.radius).attr("ry", shape.radius);
        paint(svg, shape.paint);
        svg.end();
        break;
      case ShapeKind::Ellipse:
        // The ellipse is inscribed in the box: its centre is the box's centre, and its radii are
        // half the width and height.
        svg.start("ellipse")
            .attr("cx", shape.box.center_x())
            .attr("cy", shape.box.center_y())
            .attr("rx", shape.box.width / 2)
            .attr("ry", shape.box.height / 2);
        paint(svg, shape.paint);
        svg.end();
        break;
      case ShapeKind::Path:
        svg.start("path").attr("d", shape.data);
        paint(svg, shape.paint);
        // Round caps and joins soften the ends and corners of every path.
        svg.attr("stroke-linecap", "round").attr("stroke-linejoin", "round");
        if (shape.arrow) svg.attr("marker-end", "url(#" + std::string(kArrowId) + ")");
        svg.end();
        break;
      case ShapeKind::Text:
        svg.start("text")
            .attr("x", shape.box.x)
            .attr("y", shape.box.y)
            .attr("font-size", shape.font_size)
            .attr("fill", shape.paint.fill)
            .attr("xml:space", "preserve");
        if (shape.bold) svg.attr("font-weight", "bold");
        if (shape.italic) svg.attr("font-style", "italic");
        // Start is SVG's default anchor, so it needs no attribute.
        if (shape.anchor != Anchor::Start) svg.attr("text-anchor", shape.anchor == Anchor::Middle ? "middle" : "end");
        // The writer escapes the text.
        svg.text(shape.data).end();
        break;
    }
  }
  return svg.finish();
}

// The JSON keeps only size, geometry and text. Paint, font, anchor, radius and arrow are left out,
// and the size goes through `rounded`.
scene_json::Json drawing_to_json(const Drawing& drawing) {
  using namespace scene_json;
  Json json;
  json["size"] = Json::array({rounded(drawing.width), rounded(drawing.height)});
  json["shapes"] = Json::array();
  for (const Shape& shape : drawing.shapes) {
    switch (shape.kind) {
      case ShapeKind::Rect:
        json["shapes"].push_back({{"rect", box(shape.box)}});
        break;
      case ShapeKind::Ellipse:
        json["shapes"].push_back({{"ellipse", box(shape.box)}});
        break;
      case ShapeKind::Path:
        json["shapes"].push_back({{"path", shape.data}});
        break;
      case ShapeKind::Text:
        // A text's position is its anchor point, taken from the box's corner.
        json["shapes"].push_back({{"text", shape.data}, {"at", point({shape.box.x, shape.box.y})}});
        break;
    }
  }
  return json;
}

}  // namespace quillo::mermaid
