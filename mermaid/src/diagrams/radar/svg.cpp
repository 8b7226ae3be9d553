// Draws a laid-out radar chart in Mermaid's look: pale grey rings, dark spokes, translucent
// curves in the colour scale and a legend of translucent squares.
#include <cmath>
#include <numbers>
#include <string>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::radar {
namespace {

// A fixed grey for every ring, whatever the theme.
constexpr std::string_view kGraticule = "#DEDEDE";
constexpr double kCurveOpacity = 0.5;

}  // namespace

// Layers go out as rings, spokes, curves, axis labels, legend and title, each painting over the
// ones before.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  const std::size_t n = scene.spokes.size();
  for (double r : scene.ring_radii) {
    // A polygon needs three corners to enclose an area, so with fewer spokes the rings fall back
    // to circles. Corners use the same angles as the layout: the first at twelve o'clock, then
    // clockwise.
    if (scene.graticule == Graticule::Circle || n < 3) {
      svg.start("circle").attr("cx", scene.center.x).attr("cy", scene.center.y).attr("r", r);
    } else {
      std::vector<Point> corners;
      for (std::size_t i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2;
        corners.push_back({scene.center.x + r * std::cos(angle), scene.center.y + r * std::sin(angle)});
      }
      svg.start("polygon").attr("points", SvgWriter::points(corners));
    }
    // The element opened in either branch is still open, so both take these shared attributes.
    svg.attr("fill", kGraticule).attr("fill-opacity", 0.3).attr("stroke", kGraticule).attr("stroke-width", 1.0).end();
  }
  for (const Spoke& spoke : scene.spokes) {
    svg.start("line")
        .attr("x1", scene.center.x)
        .attr("y1", scene.center.y)
        .attr("x2", spoke.end.x)
        .attr("y2", spoke.end.y)
        .attr("stroke", theme.line)
        .attr("stroke-width", 2.0)
        .end();
  }
  for (const CurveShape& curve : scene.curves) {
    // A curve has no points when there are no axes, and then nothing is drawn for it.
    if (curve.points.empty()) continue;
    // The layout fills `rounded` only for a circle graticule, so polygon charts draw straight
    // edges.
    if (!curve.rounded.empty()) {
      svg.start("path").attr("d", SvgWriter::bezier_path(curve.rounded) + "Z");
    } else {
      svg.start("polygon").attr("points", SvgWriter::points(curve.points));
    }
    svg.attr("fill", curve.colour)
        .attr("fill-opacity", kCurveOpacity)
        .attr("stroke", curve.colour)
        .attr("stroke-width", 2.0)
        .end();
  }
  for (const Spoke& spoke : scene.spokes) write_label(svg, spoke.label, spoke.label_at, theme.text);
  if (scene.show_legend) {
    for (const CurveShape& curve : scene.curves) {
      svg.start("rect")
          .attr("x", curve.legend_at.x)
          .attr("y", curve.legend_at.y)
          .attr("width", 12.0)
          .attr("height", 12.0)
          .attr("fill", curve.colour)
          .attr("fill-opacity", kCurveOpacity)
          .attr("stroke", curve.colour)
          .end();
      // The label's centre sits 16 pixels plus half its width right of the square's left edge. It
      // therefore starts 4 pixels past the 12-pixel square, matching the room the layout reserves,
      // and 6 pixels down, level with the square's middle.
      write_label(svg, curve.legend, {curve.legend_at.x + 16 + curve.legend.width / 2, curve.legend_at.y + 6}, theme.text);
    }
  }
  write_label(svg, scene.title, scene.title_at, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::radar
