// Draws a laid-out mind map in Mermaid's look: borderless coloured shapes, branches as thick
// curves in their branch's colour behind the nodes, and a neutral mark where a node names an
// icon (icon fonts are never fetched).
#include <algorithm>
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::mindmap {
namespace {

constexpr double kCornerRadius = 5;

class PathBuilder {
 public:
  PathBuilder& move(Point p) { return command('M', {p}); }
  PathBuilder& line(Point p) { return command('L', {p}); }
  PathBuilder& quad(Point control, Point end) { return command('Q', {control, end}); }
  // A circular arc of `radius` to `end`; `outward` picks the side it bulges to when the outline
  // runs clockwise.
  PathBuilder& arc(double radius, Point end, bool outward) {
    d_ += 'A';
    number(radius);
    d_ += ',';
    number(radius);
    d_ += outward ? " 0 0 1 " : " 0 0 0 ";
    point(end);
    return *this;
  }
  std::string close() { return d_ + 'Z'; }

 private:
  PathBuilder& command(char c, std::initializer_list<Point> points) {
    d_ += c;
    bool first = true;
    for (const Point& p : points) {
      if (!first) d_ += ' ';
      point(p);
      first = false;
    }
    return *this;
  }
  void number(double v) { SvgWriter::append_number(d_, v); }
  void point(Point p) {
    number(p.x);
    d_ += ',';
    number(p.y);
  }
  std::string d_;
};

std::string rounded_rect(const Box& b, double r) {
  r = std::min({r, b.width / 2, b.height / 2});
  const double x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height;
  return PathBuilder()
      .move({x0, y1 - r})
      .line({x0, y0 + r})
      .quad({x0, y0}, {x0 + r, y0})
      .line({x1 - r, y0})
      .quad({x1, y0}, {x1, y0 + r})
      .line({x1, y1 - r})
      .quad({x1, y1}, {x1 - r, y1})
      .line({x0 + r, y1})
      .quad({x0, y1}, {x0, y1 - r})
      .close();
}

// The outline of `b` run clockwise as arcs of about `step` pixels that bulge `bulge` pixels
// outwards: a cloud.
std::string scalloped(const Box& b, double step, double bulge) {
  const Point corners[] = {{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}};
  PathBuilder path;
  path.move(corners[0]);
  for (int edge = 0; edge < 4; ++edge) {
    const Point from = corners[edge], to = corners[(edge + 1) % 4];
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const int pieces = std::max(1, int(std::lround(length / step)));
    const double chord = length / pieces;
    const double sagitta = std::min(bulge, chord / 2);
    const double radius = (chord * chord / 4 + sagitta * sagitta) / (2 * sagitta);
    for (int i = 1; i <= pieces; ++i) {
      const double t = double(i) / pieces;
      path.arc(radius, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, true);
    }
  }
  return path.close();
}

// Mermaid's bang: a comic explosion, points joined by arcs that bite inwards, four along the
// top and bottom (whose middle points stand out past the corners) and three down each side.
// The arcs' radii are Mermaid's (0.15 of the width, 0.12 for the middle of each side).
std::string bang_outline(const Box& b) {
  const double w = b.width / 1.25, h = b.height / 1.25;
  const Point origin{b.x + 0.1 * w, b.y + 0.1 * h};
  struct Step {
    Point to;  // in units of w and h from the top left corner, run clockwise
    double radius;
  };
  constexpr Step kSteps[] = {{{0.25, -0.1}, 0.15}, {{0.5, -0.1}, 0.15},  {{0.75, -0.1}, 0.15}, {{1, 0}, 0.15},
                             {{1.15, 0.33}, 0.15}, {{1.15, 0.67}, 0.12}, {{1, 1}, 0.15},       {{0.75, 1.15}, 0.15},
                             {{0.5, 1.15}, 0.15},  {{0.25, 1.15}, 0.15}, {{0, 1}, 0.15},       {{-0.1, 0.67}, 0.15},
                             {{-0.1, 0.33}, 0.12}, {{0, 0}, 0.15}};
  const auto at = [&](Point p) { return Point{origin.x + p.x * w, origin.y + p.y * h}; };
  PathBuilder path;
  Point from = at({0, 0});
  path.move(from);
  for (const Step& step : kSteps) {
    const Point to = at(step.to);
    // An arc too short for the chord becomes a half circle, as SVG renderers draw it.
    const double radius = std::max(step.radius * w, std::hypot(to.x - from.x, to.y - from.y) / 2);
    path.arc(radius, to, false);
    from = to;
  }
  return path.close();
}

void write_shape(SvgWriter& svg, const NodeShape& node) {
  const Box& b = node.box;
  switch (node.shape) {
    case Shape::Default:
      svg.start("path").attr("d", rounded_rect(b, kCornerRadius)).attr("fill", node.fill).end();
      svg.start("line")
          .attr("x1", b.x)
          .attr("y1", b.y + b.height)
          .attr("x2", b.x + b.width)
          .attr("y2", b.y + b.height)
          .attr("stroke", node.underline)
          .attr("stroke-width", 3.0)
          .end();
      return;
    case Shape::Rect:
    case Shape::Rounded:
      svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height);
      if (node.shape == Shape::Rounded) svg.attr("rx", kCornerRadius).attr("ry", kCornerRadius);
      svg.attr("fill", node.fill).end();
      return;
    case Shape::Circle:
      svg.start("circle")
          .attr("cx", b.center_x())
          .attr("cy", b.center_y())
          .attr("r", b.width / 2)
          .attr("fill", node.fill)
          .end();
      return;
    case Shape::Hexagon: {
      const double m = b.height / 4;
      const std::vector<Point> points = {{b.x + m, b.y},
                                         {b.x + b.width - m, b.y},
                                         {b.x + b.width, b.center_y()},
                                         {b.x + b.width - m, b.y + b.height},
                                         {b.x + m, b.y + b.height},
                                         {b.x, b.center_y()}};
      svg.start("polygon").attr("points", SvgWriter::points(points)).attr("fill", node.fill).end();
      return;
    }
    case Shape::Cloud: {
      constexpr double kBulge = 8;
      const Box inner{b.x + kBulge, b.y + kBulge, b.width - 2 * kBulge, b.height - 2 * kBulge};
      svg.start("path").attr("d", scalloped(inner, 28, kBulge)).attr("fill", node.fill).end();
      return;
    }
    case Shape::Bang:
      svg.start("path").attr("d", bang_outline(b)).attr("fill", node.fill).end();
      return;
  }
}

// A neutral mark where an icon font would draw the glyph: a ring with a dot.
void write_icon_mark(SvgWriter& svg, const NodeShape& node) {
  svg.start("circle")
      .attr("cx", node.icon_at.x)
      .attr("cy", node.icon_at.y)
      .attr("r", 8.0)
      .attr("fill", "none")
      .attr("stroke", node.text_colour)
      .attr("stroke-width", 2.0)
      .end();
  svg.start("circle").attr("cx", node.icon_at.x).attr("cy", node.icon_at.y).attr("r", 2.5).attr("fill", node.text_colour).end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const Branch& branch : scene.branches) {
    svg.start("path")
        .attr("d", SvgWriter::bezier_path(branch.path))
        .attr("fill", "none")
        .attr("stroke", branch.colour)
        .attr("stroke-width", branch.width)
        .attr("stroke-linecap", "round")
        .end();
  }
  for (const NodeShape& node : scene.nodes) {
    svg.start("g");
    if (!node.classes.empty()) svg.attr("class", node.classes);
    write_shape(svg, node);
    if (node.has_icon) write_icon_mark(svg, node);
    write_label(svg, node.label, node.label_at, node.text_colour);
    svg.end();
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::mindmap
