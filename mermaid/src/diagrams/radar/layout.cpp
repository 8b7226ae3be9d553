// Radar geometry follows Mermaid's: by default a 600-pixel chart with 50-pixel margins, spokes
// clockwise from twelve o'clock, labels just past the spokes' ends, the legend in the top-right
// corner. The page grows where a label would otherwise be cut off.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::radar {
namespace {

// Mermaid's `radar` configuration: the chart's size and margins, how far past the spokes the
// labels sit and how round the curves are.
struct Settings {
  double width, height, margin_top, margin_right, margin_bottom, margin_left, axis_scale, label_factor, tension;
};

Settings read_settings(const DiagramConfig& config) {
  const auto get = [&](std::string_view key, double fallback, double low, double high) {
    return number_setting(config, std::string("radar.") + std::string(key), fallback, low, high);
  };
  return {get("width", 600, 50, 5000),        get("height", 600, 50, 5000),    get("marginTop", 50, 0, 1000),
          get("marginRight", 50, 0, 1000),    get("marginBottom", 50, 0, 1000), get("marginLeft", 50, 0, 1000),
          get("axisScaleFactor", 1, 0, 10),   get("axisLabelFactor", 1.05, 0, 10), get("curveTension", 0.17, 0, 1)};
}
constexpr double kAxisFontSize = 12;
constexpr double kLegendFontSize = 12;
constexpr double kLegendRow = 20;
constexpr double kLegendBox = 12;
constexpr double kTitleFontSize = 16;
// Mermaid's colour scale cScale0..11 of the default theme.
constexpr std::array<std::string_view, 12> kPalette = {"#8686ff", "#ffff78", "#d7ff86", "#c286ff",
                                                       "#ff86ff", "#ff86c2", "#ff8686", "#ffc286",
                                                       "#c2ff86", "#86ffc2", "#86ffff", "#86c2ff"};

double angle_of(std::size_t index, std::size_t count) {
  return 2 * std::numbers::pi * double(index) / double(count) - std::numbers::pi / 2;
}

// The share of the radius `value` takes between `min` and `max`, computed on halves so that
// values near the ends of the double range do not overflow.
double share(double value, double min, double max) {
  const double span = max / 2 - min / 2;
  if (!(span > 0)) return 0;
  const double ratio = (std::clamp(value, min, max) / 2 - min / 2) / span;
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0;
}

// A closed Catmull-Rom curve through `points`, as cubic Bezier segments.
BezierPath closed_round_curve(const std::vector<Point>& points, double tension) {
  const std::size_t n = points.size();
  BezierPath path{points[0]};
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p0 = points[(i + n - 1) % n];
    const Point& p1 = points[i];
    const Point& p2 = points[(i + 1) % n];
    const Point& p3 = points[(i + 2) % n];
    path.push_back({p1.x + (p2.x - p0.x) * tension, p1.y + (p2.y - p0.y) * tension});
    path.push_back({p2.x - (p3.x - p1.x) * tension, p2.y - (p3.y - p1.y) * tension});
    path.push_back(p2);
  }
  return path;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const Settings settings = read_settings(config);
  Scene scene;
  scene.graticule = model.graticule;
  scene.show_legend = model.show_legend;
  const double radius = std::min(settings.width, settings.height) / 2;
  for (int i = 0; i < model.ticks; ++i) scene.ring_radii.push_back(radius * (i + 1) / model.ticks);

  double max = model.max.value_or(-INFINITY);
  if (!model.max) {
    for (const Curve& curve : model.curves) {
      for (double v : curve.values) max = std::max(max, v);
    }
  }
  const std::size_t n = model.axes.size();
  // Extents relative to the centre, to grow the page around labels that stick out.
  // The chart's own frame around the centre, as Mermaid sizes the page.
  double left = settings.width / 2 + settings.margin_left, right = settings.width / 2 + settings.margin_right;
  double up = settings.height / 2 + settings.margin_top, down = settings.height / 2 + settings.margin_bottom;
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = angle_of(i, n);
    Spoke spoke;
    spoke.end = {radius * settings.axis_scale * std::cos(angle), radius * settings.axis_scale * std::sin(angle)};
    spoke.label = measure_plain(model.axes[i].label, kAxisFontSize);
    spoke.label_at = {radius * settings.label_factor * std::cos(angle), radius * settings.label_factor * std::sin(angle)};
    // Labels beside the chart start (right) or end (left) at their spoke, as Mermaid sets them.
    if (std::abs(std::cos(angle)) > 1e-6) spoke.label_at.x += std::copysign(spoke.label.width / 2, std::cos(angle));
    left = std::max(left, spoke.label.width / 2 - spoke.label_at.x);
    right = std::max(right, spoke.label_at.x + spoke.label.width / 2);
    up = std::max(up, spoke.label.height / 2 - spoke.label_at.y);
    down = std::max(down, spoke.label_at.y + spoke.label.height / 2);
    scene.spokes.push_back(std::move(spoke));
  }
  const Point legend_origin{(settings.width / 2 + settings.margin_right) * 3 / 4,
                            -(settings.height / 2 + settings.margin_top) * 3 / 4};
  for (std::size_t c = 0; c < model.curves.size(); ++c) {
    const Curve& curve = model.curves[c];
    CurveShape shape;
    shape.colour = std::string(kPalette[c % kPalette.size()]);
    for (std::size_t i = 0; i < n; ++i) {
      const double r = radius * share(curve.values[i], model.min, max);
      const double angle = angle_of(i, n);
      shape.points.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    if (model.graticule == Graticule::Circle && !shape.points.empty()) shape.rounded = closed_round_curve(shape.points, settings.tension);
    shape.legend = measure_plain(curve.label, kLegendFontSize);
    shape.legend_at = {legend_origin.x, legend_origin.y + double(c) * kLegendRow};
    if (model.show_legend) {
      right = std::max(right, shape.legend_at.x + kLegendBox + 4 + shape.legend.width + 4);
      down = std::max(down, shape.legend_at.y + kLegendRow);
    }
    scene.curves.push_back(std::move(shape));
  }
  if (!model.title.empty()) {
    scene.title = measure_plain(model.title, kTitleFontSize);
    left = std::max(left, scene.title.width / 2);
    right = std::max(right, scene.title.width / 2);
  }

  scene.center = {left, up};
  scene.width = left + right;
  scene.height = up + down;
  // Mermaid hangs the title from the top edge of the page.
  scene.title_at = {scene.center.x, scene.center.y - settings.height / 2 - settings.margin_top + scene.title.height / 2};
  const auto shift = [&](Point& p) { p = {p.x + scene.center.x, p.y + scene.center.y}; };
  for (Spoke& spoke : scene.spokes) shift(spoke.end), shift(spoke.label_at);
  for (CurveShape& shape : scene.curves) {
    for (Point& p : shape.points) shift(p);
    for (Point& p : shape.rounded) shift(p);
    shift(shape.legend_at);
  }
  return scene;
}

}  // namespace quillo::mermaid::radar
