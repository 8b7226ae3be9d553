/*
 * Sizes and draws every flowchart node shape. shape_size turns a measured label size into a box
 * size and an outline kind for layout, and draw_shape later draws that shape into whatever box
 * layout assigned, as SVG elements. Both read the same frame constants and cylinder_cap, so a
 * shape's drawn extras fit inside the room its size reserved. Every drawing ends in one of the
 * rect, ellipse, polygon or path helpers, and each helper applies the node's paint. Composite
 * shapes such as lined cylinders, stacked and tagged documents call draw_shape again for their
 * base shape.
 */
#include "shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>
#include <string>

namespace quillo::mermaid::flowchart {
namespace {

// Mermaid's flowchart node padding.
constexpr double kPadding = 15;
// Shared by sizing (two frames added to the width) and drawing (the two inner vertical lines);
// change both together.
constexpr double kSubroutineFrame = 8;
constexpr double kDoubleCircleGap = 5;
constexpr double kStackOffset = 5;
constexpr double kBoltWidth = 35;
constexpr double kPaneFrame = 5;   // the window pane's inner frame lines
constexpr double kLineFrame = 8;   // the lined process's left band

// The vertical radius of a cylinder's elliptic cap; it grows more slowly than the width. Width 100
// gives 50 / (2.5 + 2) ≈ 11.11, and width 50 gives 25 / 3.5 ≈ 7.14.
double cylinder_cap(double width) { return width / 2 / (2.5 + width / 50); }

// Writes only the seven listed paint properties, in that fixed order, and ignores any other key.
// When `opacity` is set, it reads the map returned by with_paint_opacity instead of the styled
// map. A stroke-width such as "2px" is written as "2".
void apply_paint(SvgWriter& svg, const StyleMap& styled) {
  // The folded copy is built only when opacity is present; otherwise the reference below binds
  // straight to `styled`.
  const StyleMap folded = styled.contains("opacity") ? with_paint_opacity(styled) : StyleMap{};
  const StyleMap& paint = styled.contains("opacity") ? folded : styled;
  for (const char* property : {"fill", "stroke", "stroke-width", "stroke-dasharray", "opacity", "fill-opacity", "stroke-opacity"}) {
    if (auto found = paint.find(property); found != paint.end()) {
      std::string value = found->second;
      if (std::string_view(property) == "stroke-width" && value.ends_with("px")) value.resize(value.size() - 2);
      svg.attr(property, value);
    }
  }
}

void polygon(SvgWriter& svg, const std::vector<Point>& points, const StyleMap& paint) {
  svg.start("polygon").attr("points", SvgWriter::points(points));
  apply_paint(svg, paint);
  svg.end();
}

// A radius of zero writes no rx or ry, so plain rectangles stay square-cornered.
void rect(SvgWriter& svg, const Box& box, double radius, const StyleMap& paint) {
  svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height);
  if (radius > 0) svg.attr("rx", radius).attr("ry", radius);
  apply_paint(svg, paint);
  svg.end();
}

// `shrink` insets both radii for inner rings; the clamp at zero keeps a very small box from
// producing a negative radius, which SVG rejects.
void ellipse(SvgWriter& svg, const Box& box, double shrink, const StyleMap& paint) {
  svg.start("ellipse").attr("cx", box.center_x()).attr("cy", box.center_y())
      .attr("rx", std::max(0.0, box.width / 2 - shrink)).attr("ry", std::max(0.0, box.height / 2 - shrink));
  apply_paint(svg, paint);
  svg.end();
}

void path(SvgWriter& svg, const std::string& d, const StyleMap& paint) {
  svg.start("path").attr("d", d);
  apply_paint(svg, paint);
  svg.end();
}

// Appends the pieces of a path; long `a + b + c` chains of temporaries trip a false
// -Wrestrict warning in g++ 12.
std::string pieces(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// Goes through SvgWriter's own formatter, so numbers inside path data are written the same way as
// numbers in attributes.
std::string number(double value) {
  std::string text;
  SvgWriter::append_number(text, value);
  return text;
}

// Takes the map by value, so the caller's paint is untouched. It is used for open strokes (braces,
// the cylinder's inner arc) that must not fill the area under their curve.
StyleMap without_fill(StyleMap paint) {
  paint["fill"] = "none";
  return paint;
}

// Points of one full sine period from `from` to `to` (horizontal), `amplitude` up first.
std::vector<Point> sine_wave(Point from, Point to, double amplitude) {
  // Twenty-four steps give twenty-five points, including both ends. Since sin starts at zero and
  // SVG's y grows downwards, a positive amplitude moves the line up first, and the wave ends at
  // the starting height.
  constexpr int kSteps = 24;
  std::vector<Point> points;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = double(k) / kSteps;
    points.push_back({from.x + (to.x - from.x) * t, from.y - amplitude * std::sin(2 * std::numbers::pi * t)});
  }
  return points;
}

// A curly brace of height `h` with its back at `x`, opening rightwards (`side` 1) or leftwards (-1).
std::string brace(double x, double y, double h, double r, double side) {
  // With x=0, y=0, h=40, r=5 and side 1, the path starts at (10,0), curves into the back at x=5,
  // runs down to y=15, curves out to the tip at (0,20), then mirrors back down to end at (10,40).
  // Side -1 flips every horizontal offset to the other side of x.
  const double back = x + side * r, tip = x, cy = y + h / 2;
  const auto n = [](double v) { return number(v); };
  return pieces({"M", n(x + side * 2 * r), ",", n(y), "Q", n(back), ",", n(y), " ", n(back), ",", n(y + r), "V", n(cy - r),
                 "Q", n(back), ",", n(cy), " ", n(tip), ",", n(cy), "Q", n(back), ",", n(cy), " ", n(back), ",", n(cy + r),
                 "V", n(y + h - r), "Q", n(back), ",", n(y + h), " ", n(x + side * 2 * r), ",", n(y + h)});
}

// A cloud: arcs bulging out along the edges of `b`.
std::string cloud(const Box& b) {
  // Six arcs all drawn with sweep flag 1, so each one bulges away from the centre. The top and
  // bottom arcs use radius w/6 and the two side arcs h/4; the path starts and ends at (x+w/6,
  // y+h/4), which closes it.
  const double x = b.x, y = b.y, w = b.width, h = b.height;
  const auto n = [](double v) { return number(v); };
  const double top_r = w / 6, side_r = h / 4;
  return pieces({"M", n(x + w / 6), ",", n(y + h / 4),
                 "A", n(top_r), ",", n(top_r), " 0 0 1 ", n(x + w / 2), ",", n(y + h / 6),
                 "A", n(top_r), ",", n(top_r), " 0 0 1 ", n(x + w * 5 / 6), ",", n(y + h / 4),
                 "A", n(side_r), ",", n(side_r), " 0 0 1 ", n(x + w * 5 / 6), ",", n(y + h * 3 / 4),
                 "A", n(top_r), ",", n(top_r), " 0 0 1 ", n(x + w / 2), ",", n(y + h * 5 / 6),
                 "A", n(top_r), ",", n(top_r), " 0 0 1 ", n(x + w / 6), ",", n(y + h * 3 / 4),
                 "A", n(side_r), ",", n(side_r), " 0 0 1 ", n(x + w / 6), ",", n(y + h / 4), "Z"});
}

}  // namespace

// Returns width, height and outline kind from the label's width and height. For a Rect with a
// 60×20 label, that is 60+60 by 20+30 = 120×50. The return after the switch catches values outside
// the listed enumerators and sizes them like a Rect.
ShapeSize shape_size(Shape shape, double lw, double lh) {
  using layout::Outline;
  // Label height plus one padding, the height shared by the narrower shapes. A 20-high label gives
  // 35.
  const double h = lh + kPadding;
  switch (shape) {
    case Shape::Rect:
    case Shape::TaggedRect:
    case Shape::Card:
      return {lw + 4 * kPadding, lh + 2 * kPadding, Outline::Box};
    case Shape::Round:
    case Shape::Delay:
      return {lw + 2 * kPadding, lh + 2 * kPadding, Outline::Box};
    case Shape::Stadium:
      // Half the height is added for the rounded ends: a 60×20 label gives h=35 and width
      // 60+17.5+15 = 92.5.
      return {lw + h / 2 + kPadding, h, Outline::Box};
    case Shape::Subroutine:
      return {lw + kPadding + 2 * kSubroutineFrame, h, Outline::Box};
    case Shape::Cylinder: {
      const double w = lw + kPadding;
      // Room for a cap at the top and at the bottom: lw=85 gives w=100, cap ≈11.11 and height
      // 20+15+22.22 ≈ 57.22.
      return {w, lh + kPadding + cylinder_cap(w) * 2, Outline::Box};
    }
    case Shape::HorizontalCylinder:
      // The 20 extra covers the two end caps, whose fixed horizontal radius of 10 is set in
      // draw_shape.
      return {lw + 2 * kPadding + 20, h, Outline::Box};
    case Shape::Circle: {
      // A circle's diameter follows the label's larger side, so a 60×20 label gives a 75×75
      // circle.
      const double d = std::max(lw, lh) + kPadding;
      return {d, d, Outline::Ellipse};
    }
    case Shape::DoubleCircle: {
      const double d = std::max(lw, lh) + kPadding + 2 * kDoubleCircleGap;
      return {d, d, Outline::Ellipse};
    }
    case Shape::SmallCircle:
      // These markers ignore the label entirely and keep one fixed size.
      return {14, 14, Outline::Ellipse};
    case Shape::FramedCircle:
      return {18, 18, Outline::Ellipse};
    case Shape::FilledCircle:
      return {14, 14, Outline::Ellipse};
    case Shape::Ellipse:
      return {lw + 2 * kPadding + 10, lh + 2 * kPadding, Outline::Ellipse};
    case Shape::Asymmetric:
      return {lw + kPadding + h / 2, h, Outline::Box};
    case Shape::Rhombus: {
      // A square whose side is the label width plus the shared height: a 60×20 label gives 75+35 =
      // 110.
      const double side = (lw + kPadding) + h;
      return {side, side, Outline::Diamond};
    }
    case Shape::Hexagon:
      return {lw + kPadding + h / 2, h, Outline::Hexagon};
    case Shape::LeanRight:
    case Shape::LeanLeft:
    case Shape::Trapezoid:
    case Shape::TrapezoidAlt:
      // The extra 2h/3 is the two h/3 slants that draw_shape cuts from the ends, since the drawn
      // box height equals this h.
      return {lw + kPadding + 2 * h / 3, h, Outline::Box};
    case Shape::Document:
      // The 8 extra matches the wave depth that draw_shape gives the document's bottom edge.
      return {lw + 2 * kPadding, lh + 2 * kPadding + 8, Outline::Box};
    case Shape::Text:
      return {lw + 8, lh + 8, Outline::Box};
    case Shape::NotchedPentagon:
    case Shape::BowTieRect:
      return {lw + 2 * kPadding, lh + 2 * kPadding, Outline::Box};
    // Mermaid draws these three without their text, at a fixed size.
    case Shape::Bolt:
      return {kBoltWidth, 2 * kBoltWidth, Outline::Box};
    case Shape::Hourglass:
      return {30, 30, Outline::Box};
    case Shape::CrossedCircle:
      return {60, 60, Outline::Ellipse};
    case Shape::Flag: {
      const double body = lh + kPadding;
      return {lw + 2 * kPadding, body + body / 4, Outline::Box};
    }
    case Shape::DataStore:
      return {lw + 4 * kPadding, lh + 2 * kPadding, Outline::Box};
    case Shape::LinedCylinder: {
      const double w = lw + 2 * kPadding;
      return {w, lh + 2 * kPadding + cylinder_cap(w) * 3, Outline::Box};
    }
    case Shape::DividedRect: {
      const double body = lh + kPadding;
      return {lw + kPadding, body * 1.2, Outline::Box};
    }
    case Shape::WindowPane:
      return {lw + 2 * kPadding + kPaneFrame, lh + 2 * kPadding + kPaneFrame, Outline::Box};
    case Shape::LinedRect:
      return {lw + 2 * kPadding + 2 * kLineFrame, lh + 2 * kPadding, Outline::Box};
    case Shape::LinedDocument:
    case Shape::TaggedDocument:
      // Both grow the padded label box by fixed factors, leaving room for the wavy base and the
      // side line or the tag.
      return {(lw + 2 * kPadding) * 1.1, (lh + 2 * kPadding) * 1.125, Outline::Box};
    case Shape::CurvedTrapezoid:
      return {(lw + 2 * kPadding) * 1.25, lh + 2 * kPadding, Outline::Box};
    case Shape::BraceLeft:
    case Shape::BraceRight:
    case Shape::Braces: {
      // This h shadows the outer one with the same value. draw_shape derives the same r from it,
      // because the drawn box height equals h.
      const double h = lh + kPadding;
      // Twice the brace radius: h=35 gives r = max(5, 3.5) = 5, so each brace takes 10.
      const double brace = std::max(5.0, h * 0.1) * 2;
      return {lw + kPadding + (shape == Shape::Braces ? 2 : 1) * brace, h, Outline::Box};
    }
    case Shape::Cloud:
      // The cloud's arcs bulge out past their chords, so the box is scaled up around the label.
      return {(lw + kPadding) * 1.3, (lh + kPadding) * 1.5, Outline::Ellipse};
    case Shape::Bang:
      return {lw + 5 * kPadding, lh + 4 * kPadding, Outline::Ellipse};
    case Shape::Triangle:
    case Shape::FlippedTriangle: {
      const double side = lw + kPadding + lh;
      // Both triangles share one square size; only the outline kind tells layout which way the
      // point faces.
      return {side, side, shape == Shape::Triangle ? Outline::Triangle : Outline::InvertedTriangle};
    }
    case Shape::ForkBar:
      return {70, 10, Outline::Box};
    case Shape::StackedRect:
      return {lw + 2 * kPadding + kStackOffset * 2, lh + 2 * kPadding + kStackOffset * 2, Outline::Box};
    case Shape::StackedDocument:
      return {lw + 2 * kPadding + kStackOffset * 2, lh + 2 * kPadding + 8 + kStackOffset * 2, Outline::Box};
    case Shape::SlopedRect:
      return {lw + 2 * kPadding, lh + 2 * kPadding + 10, Outline::Box};
  }
  // Reached only for a value no case handles; it sizes the node like Rect.
  return {lw + 4 * kPadding, lh + 2 * kPadding, Outline::Box};
}

// Draws `shape` filling box `b`, with every element painted with `paint`. Text draws nothing, so
// only its label shows.
void draw_shape(SvgWriter& svg, Shape shape, const Box& b, const StyleMap& paint) {
  const double x = b.x, y = b.y, w = b.width, h = b.height, cx = b.center_x(), cy = b.center_y();
  switch (shape) {
    case Shape::Rect:
      return rect(svg, b, 0, paint);
    case Shape::Round:
      return rect(svg, b, 5, paint);
    case Shape::Stadium:
      // A corner radius of half the height makes both ends semicircles.
      return rect(svg, b, h / 2, paint);
    case Shape::Subroutine:
      rect(svg, b, 0, paint);
      // Two vertical lines, kSubroutineFrame in from each side, over the already drawn rectangle.
      path(svg, pieces({"M", number(x + kSubroutineFrame), ",", number(y), "V", number(y + h), "M", number(x + w - kSubroutineFrame), ",", number(y), "V", number(y + h)}),
           paint);
      return;
    case Shape::Cylinder: {
      // The path starts just below the top cap and draws the full top ellipse (right, then back),
      // so the rim stays visible. It then goes down the side, across the lower half-ellipse and
      // back up, using relative commands throughout.
      const double rx = w / 2, ry = cylinder_cap(w);
      const std::string arc = pieces({"a", number(rx), ",", number(ry), " 0 0 0 "});
      path(svg, pieces({"M", number(x), ",", number(y + ry), arc, number(w), ",0", arc, number(-w), ",0", "l0,", number(h - 2 * ry), arc, number(w), ",0", "l0,", number(-(h - 2 * ry))}),
           paint);
      return;
    }
    case Shape::HorizontalCylinder: {
      // A fixed end radius of 10, matching the 20 that shape_size adds.
      const double ry = h / 2, rx = 10;
      const std::string arc = pieces({"a", number(rx), ",", number(ry), " 0 0 1 "});
      // The closed outline is drawn first; the final open arc is the visible inner rim of the
      // right cap.
      path(svg, pieces({"M", number(x + rx), ",", number(y), "L", number(x + w - rx), ",", number(y), arc, "0,", number(h), "L", number(x + rx), ",", number(y + h), arc, "0,", number(-h), "Z", "M", number(x + w - rx), ",", number(y), "a", number(rx), ",", number(ry), " 0 0 0 0,", number(h)}),
           paint);
      return;
    }
    case Shape::Circle:
    case Shape::SmallCircle:
    case Shape::Ellipse:
      return ellipse(svg, b, 0, paint);
    case Shape::FilledCircle: {
      StyleMap filled = paint;
      // The fill takes the stroke colour so the dot is solid; with no stroke in the paint, the
      // fill is left as it was.
      if (auto stroke = paint.find("stroke"); stroke != paint.end()) filled["fill"] = stroke->second;
      return ellipse(svg, b, 0, filled);
    }
    case Shape::DoubleCircle:
    case Shape::FramedCircle:
      ellipse(svg, b, 0, paint);
      // The inner ring is inset 4 for FramedCircle and kDoubleCircleGap (5) for DoubleCircle.
      ellipse(svg, b, shape == Shape::FramedCircle ? 4 : kDoubleCircleGap, paint);
      return;
    case Shape::Asymmetric:
      // Flag-like outline whose left side notches in to a point at x+h/4 on the centre line.
      return polygon(svg, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x + h / 4, cy}}, paint);
    case Shape::Rhombus:
      return polygon(svg, {{cx, y}, {x + w, cy}, {cx, y + h}, {x, cy}}, paint);
    case Shape::Hexagon: {
      const double m = h / 4;
      return polygon(svg, {{x + m, y}, {x + w - m, y}, {x + w, cy}, {x + w - m, y + h}, {x + m, y + h}, {x, cy}}, paint);
    }
    case Shape::LeanRight:
      return polygon(svg, {{x + h / 3, y}, {x + w, y}, {x + w - h / 3, y + h}, {x, y + h}}, paint);
    case Shape::LeanLeft:
      return polygon(svg, {{x, y}, {x + w - h / 3, y}, {x + w, y + h}, {x + h / 3, y + h}}, paint);
    case Shape::Trapezoid:
      return polygon(svg, {{x + h / 3, y}, {x + w - h / 3, y}, {x + w, y + h}, {x, y + h}}, paint);
    case Shape::TrapezoidAlt:
      return polygon(svg, {{x, y}, {x + w, y}, {x + w - h / 3, y + h}, {x + h / 3, y + h}}, paint);
    case Shape::Document: {
      const double wave = 8;
      // The bottom edge is one cubic curve drawn from right to left, going 8 above and below the
      // line y+h-8 to form the wave.
      path(svg, pieces({"M", number(x), ",", number(y), "H", number(x + w), "V", number(y + h - wave), "C", number(x + w * 0.75), ",", number(y + h - 2.5 * wave), " ", number(x + w * 0.25), ",", number(y + h + wave), " ", number(x), ",", number(y + h - wave), "Z"}),
           paint);
      return;
    }
    case Shape::Card:
      // The top-left corner is cut off 12 along each edge.
      return polygon(svg, {{x + 12, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y + 12}}, paint);
    case Shape::TaggedRect:
      rect(svg, b, 0, paint);
      // A small filled triangle covers the bottom-right corner, 12 along each edge.
      return polygon(svg, {{x + w - 12, y + h}, {x + w, y + h}, {x + w, y + h - 12}}, paint);
    case Shape::Delay:
      // Square on the left, with a semicircle of radius h/2 closing the right side.
      path(svg, pieces({"M", number(x), ",", number(y), "H", number(x + w - h / 2), "A", number(h / 2), ",", number(h / 2), " 0 0 1 ", number(x + w - h / 2), ",", number(y + h), "H", number(x), "Z"}),
           paint);
      return;
    case Shape::Text:
      return;
    case Shape::Bolt: {
      const double gap = 7, half = h / 2;
      // A six-point zigzag: from the top-right corner to the left, back across a gap of 7, and
      // down to the bottom-left.
      return polygon(svg, {{x + w, y}, {x, y + half + gap / 2}, {x + w - 2 * gap, y + half + gap / 2}, {x, y + h},
                           {x + w, y + half - gap / 2}, {x + 2 * gap, y + half - gap / 2}},
                     paint);
    }
    case Shape::Flag: {
      // Paper tape: a full sine wave along the top and the bottom edge.
      const double amplitude = h / 10;
      // The bottom wave runs left to right; the top wave runs right to left with the amplitude
      // negated. Joined, they form one closed polygon. With h=50, the amplitude is 5, and the
      // bottom edge swings between y+40 and y+50.
      std::vector<Point> outline = sine_wave({x, y + h - amplitude}, {x + w, y + h - amplitude}, amplitude);
      const std::vector<Point> top = sine_wave({x + w, y + amplitude}, {x, y + amplitude}, -amplitude);
      outline.insert(outline.end(), top.begin(), top.end());
      return polygon(svg, outline, paint);
    }
    case Shape::DataStore: {
      // An open-ended box: the fill, then only its top and bottom lines.
      StyleMap fill_only = paint;
      // The fill rectangle loses its stroke and its dashes, so the left and right sides stay open;
      // the two horizontal lines below carry the real stroke.
      fill_only.erase("stroke-dasharray");
      fill_only["stroke"] = "none";
      rect(svg, b, 0, fill_only);
      return path(svg, pieces({"M", number(x), ",", number(y), "H", number(x + w), "M", number(x), ",", number(y + h), "H", number(x + w)}),
                  paint);
    }
    case Shape::LinedCylinder: {
      // A plain cylinder, then a second cap arc h·0.1 lower. It is unfilled so it does not paint
      // over the body.
      draw_shape(svg, Shape::Cylinder, b, paint);
      const double rx = w / 2, ry = cylinder_cap(w);
      return path(svg, pieces({"M", number(x), ",", number(y + ry + h * 0.1), "a", number(rx), ",", number(ry), " 0 0 0 ", number(w), ",0"}),
                  without_fill(paint));
    }
    case Shape::DividedRect:
      rect(svg, b, 0, paint);
      return path(svg, pieces({"M", number(x), ",", number(y + h / 6), "H", number(x + w)}), paint);
    case Shape::WindowPane:
      rect(svg, b, 0, paint);
      return path(svg, pieces({"M", number(x), ",", number(y + kPaneFrame), "H", number(x + w), "M", number(x + kPaneFrame), ",", number(y), "V", number(y + h)}),
                  paint);
    case Shape::LinedRect:
      rect(svg, b, 0, paint);
      return path(svg, pieces({"M", number(x + kLineFrame), ",", number(y), "V", number(y + h)}), paint);
    case Shape::LinedDocument:
      draw_shape(svg, Shape::Document, b, paint);
      return path(svg, pieces({"M", number(x + w * 0.05), ",", number(y), "V", number(y + h - 4)}), paint);
    case Shape::TaggedDocument: {
      draw_shape(svg, Shape::Document, b, paint);
      const double tag_w = w * 0.2, tag_h = h * 0.2;
      // The tag triangle sits at the right edge, just above the document's 8-deep wave.
      return polygon(svg, {{x + w - tag_w, y + h - 8 - tag_h * 0.4}, {x + w, y + h - 8 - tag_h}, {x + w, y + h - 8 - tag_h * 0.2}}, paint);
    }
    case Shape::CrossedCircle: {
      ellipse(svg, b, 0, paint);
      // d = r·√½ places the cross's ends on the circle at 45°: w=60 gives r=30 and d ≈ 21.21.
      const double d = w / 2 * std::sqrt(0.5);
      return path(svg, pieces({"M", number(cx - d), ",", number(cy - d), "L", number(cx + d), ",", number(cy + d), "M", number(cx + d), ",", number(cy - d), "L", number(cx - d), ",", number(cy + d)}),
                  paint);
    }
    case Shape::CurvedTrapezoid: {
      // A display: pointed on the left, rounded on the right.
      const double r = h / 2;
      return path(svg, pieces({"M", number(x + r), ",", number(y), "H", number(x + w - r), "A", number(r), ",", number(r), " 0 0 1 ", number(x + w - r), ",", number(y + h), "H", number(x + r), "L", number(x), ",", number(cy), "Z"}),
                  paint);
    }
    case Shape::BraceLeft:
    case Shape::BraceRight:
    case Shape::Braces: {
      // Same r as shape_size reserved for each brace.
      const double r = std::max(5.0, h * 0.1);
      if (shape != Shape::BraceRight) path(svg, brace(x, y, h, r, 1), without_fill(paint));
      if (shape != Shape::BraceLeft) path(svg, brace(x + w, y, h, r, -1), without_fill(paint));
      return;
    }
    case Shape::Cloud:
      return path(svg, cloud(b), paint);
    case Shape::Bang: {
      std::vector<Point> spikes;
      constexpr int kSpikes = 14;
      // 28 points, a step of π/14 apart, alternating between half and 0.38 of the box. Width and
      // height are scaled separately, so the burst follows an oval box.
      for (int k = 0; k < 2 * kSpikes; ++k) {
        const double angle = std::numbers::pi * k / kSpikes;
        const double scale = k % 2 == 0 ? 0.5 : 0.38;
        spikes.push_back({cx + std::cos(angle) * w * scale, cy + std::sin(angle) * h * scale});
      }
      return polygon(svg, spikes, paint);
    }
    case Shape::Hourglass:
      // The corners are visited in an order that crosses over itself, so the polygon forms two
      // triangles meeting at the centre.
      return polygon(svg, {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}, paint);
    case Shape::Triangle:
      return polygon(svg, {{cx, y}, {x + w, y + h}, {x, y + h}}, paint);
    case Shape::FlippedTriangle:
      return polygon(svg, {{x, y}, {x + w, y}, {cx, y + h}}, paint);
    case Shape::NotchedPentagon:
      return polygon(svg, {{x + 12, y}, {x + w - 12, y}, {x + w, y + 12}, {x + w, y + h}, {x, y + h}, {x, y + 12}}, paint);
    case Shape::BowTieRect:
      path(svg, pieces({"M", number(x + 10), ",", number(y), "H", number(x + w), "A10,", number(h / 2), " 0 0 0 ", number(x + w), ",", number(y + h), "H", number(x + 10), "A10,", number(h / 2), " 0 0 1 ", number(x + 10), ",", number(y), "Z"}),
           paint);
      return;
    case Shape::StackedRect:
    case Shape::StackedDocument: {
      const Shape single = shape == Shape::StackedRect ? Shape::Rect : Shape::Document;
      // The front copy sits 2·offset lower and is 2·offset smaller. The back layers are drawn
      // first (layer 2, then 1), each shifted right and up. With offset 5, the front is (x, y+10,
      // w-10, h-10), and layer 2 lands at (x+10, y) in the top-right corner.
      const Box front{x, y + 2 * kStackOffset, w - 2 * kStackOffset, h - 2 * kStackOffset};
      for (int layer = 2; layer >= 1; --layer) {
        draw_shape(svg, single, {front.x + layer * kStackOffset, front.y - layer * kStackOffset, front.width, front.height}, paint);
      }
      return draw_shape(svg, single, front, paint);
    }
    case Shape::SlopedRect:
      // The top edge slopes from 10 below the top on the left; shape_size adds that 10 to the
      // height.
      return polygon(svg, {{x, y + 10}, {x + w, y}, {x + w, y + h}, {x, y + h}}, paint);
    case Shape::ForkBar: {
      StyleMap filled = paint;
      // The bar is filled with its stroke colour so it draws as a solid line.
      if (auto stroke = paint.find("stroke"); stroke != paint.end()) filled["fill"] = stroke->second;
      return rect(svg, b, 0, filled);
    }
  }
}

}  // namespace quillo::mermaid::flowchart
