// Draws a laid-out pie chart in Mermaid's default look: translucent slices with black outlines,
// an outer ring, percentages inside and a legend of coloured squares.
#include <cmath>
#include <numbers>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::pie {
namespace {

// The outer ring is drawn at the radius plus half this width, so its stroke lies outside the slice
// edges; with the layout's radius of 185 the ring's r is 186.
constexpr double kOuterStrokeWidth = 2;
constexpr double kSliceOpacity = 0.7;

// Angles run clockwise from twelve o'clock and SVG's y grows downward, so angle 0 gives (cx, cy −
// r) and π/2 gives (cx + r, cy).
Point on_circle(Point center, double radius, double angle) {
  return {center.x + std::sin(angle) * radius, center.y - std::cos(angle) * radius};
}

// Builds the path data as a wedge: a move to the centre, a line to the start angle, then an arc to
// the end angle. The arc's sweep flag is always 1 (clockwise), and its large-arc flag is 1 only
// when the sweep exceeds π, so SVG takes the longer of the two possible arcs.
std::string slice_path(const Scene& scene, const SliceShape& slice) {
  std::string d;
  const auto point = [&](Point p) {
    SvgWriter::append_number(d, p.x);
    d += ',';
    SvgWriter::append_number(d, p.y);
  };
  const double sweep = slice.end_angle - slice.start_angle;
  // The 1e-9 tolerance catches a lone slice whose summed share falls a hair short of a full turn
  // through rounding.
  if (sweep >= 2 * std::numbers::pi - 1e-9) {
    // A single full slice: two half arcs, since one arc cannot start and end at one point.
    d += 'M';
    point(on_circle(scene.center, scene.radius, 0));
    for (double angle : {std::numbers::pi, 0.0}) {
      d += "A";
      SvgWriter::append_number(d, scene.radius);
      d += ',';
      SvgWriter::append_number(d, scene.radius);
      d += " 0 1 1 ";
      point(on_circle(scene.center, scene.radius, angle));
    }
    return d + 'Z';
  }
  d += 'M';
  point(scene.center);
  d += 'L';
  point(on_circle(scene.center, scene.radius, slice.start_angle));
  d += 'A';
  SvgWriter::append_number(d, scene.radius);
  d += ',';
  SvgWriter::append_number(d, scene.radius);
  d += sweep > std::numbers::pi ? " 0 1 1 " : " 0 0 1 ";
  point(on_circle(scene.center, scene.radius, slice.end_angle));
  return d + 'Z';
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  svg.start("circle")
      .attr("cx", scene.center.x)
      .attr("cy", scene.center.y)
      .attr("r", scene.radius + kOuterStrokeWidth / 2)
      .attr("fill", "none")
      .attr("stroke", "black")
      .attr("stroke-width", kOuterStrokeWidth)
      .end();
  for (const SliceShape& slice : scene.slices) {
    // A zero-value slice has equal start and end angles and gets no path.
    if (slice.end_angle <= slice.start_angle) continue;
    svg.start("path")
        .attr("d", slice_path(scene, slice))
        .attr("fill", slice.colour)
        .attr("fill-opacity", kSliceOpacity)
        .attr("stroke", "black")
        .attr("stroke-width", 2.0)
        .end();
  }
  // Percentages are written after every slice path, so no later slice is painted over an earlier
  // slice's label.
  for (const SliceShape& slice : scene.slices) write_label(svg, slice.percent, slice.percent_at, theme.text);
  for (const SliceShape& slice : scene.slices) {
    svg.start("rect")
        .attr("x", slice.legend_at.x)
        .attr("y", slice.legend_at.y)
        .attr("width", 18.0)
        .attr("height", 18.0)
        .attr("fill", slice.colour)
        .attr("stroke", slice.colour)
        .end();
    // The legend text's centre sits 22 pixels right of the square's left edge (18 for the square
    // plus a gap of 4) plus half the text width, and 9 pixels down, at the middle of the 18-pixel
    // square.
    const Point text_at{slice.legend_at.x + 22 + slice.legend.width / 2, slice.legend_at.y + 9};
    write_label(svg, slice.legend, text_at, theme.text);
  }
  write_label(svg, scene.title, scene.title_at, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::pie
