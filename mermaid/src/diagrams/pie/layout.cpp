// Pie geometry follows Mermaid's: a 450-pixel square for the pie, a legend to its right.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::pie {
namespace {

constexpr double kHeight = 450;
constexpr double kMargin = 40;
constexpr double kLegendSquare = 18;
constexpr double kLegendSpacing = 4;
constexpr double kTitleFontSize = 25;
constexpr double kTextFontSize = 17;
// Where percentages sit, as a fraction of the radius from the centre.
constexpr double kTextPosition = 0.75;

// Mermaid's default pie palette, derived from the theme's primary, secondary and tertiary colours.
constexpr std::array<std::string_view, 12> kPalette = {
    "#ececff", "#ffffde", "#b5ff20", "#b9b9ff", "#ffff45", "#d7ff86",
    "#ff86ff", "#20ffff", "#ff2020", "#ff20ff", "#20ff8f", "#ff5353"};

std::string format_value(double value) {
  char buffer[32];
  // Two decimals at most, as the legend shows the value the author wrote.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value * 100) / 100);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  scene.center = {kHeight / 2, kHeight / 2};
  scene.radius = kHeight / 2 - kMargin;
  scene.height = kHeight;
  scene.title = measure_text(model.title, kTitleFontSize);
  // Mermaid puts the title's baseline 25 pixels from the top.
  scene.title_at = {scene.center.x, 25 - kTitleFontSize * 0.35};

  double total = 0;
  for (const Slice& slice : model.slices) total += slice.value;
  const double row = kLegendSquare + kLegendSpacing;
  const double legend_top = scene.center.y - row * double(model.slices.size()) / 2;
  const double legend_left = scene.center.x + 12 * kLegendSquare;
  double widest_legend = 0;
  double angle = 0;
  for (std::size_t i = 0; i < model.slices.size(); ++i) {
    const Slice& slice = model.slices[i];
    SliceShape shape;
    const double share = total > 0 ? slice.value / total : 0;
    shape.start_angle = angle;
    angle += share * 2 * std::numbers::pi;
    shape.end_angle = angle;
    shape.colour = std::string(kPalette[i % kPalette.size()]);
    // Mermaid drops the percentage of a slice too thin to hold it.
    if (share > 0 && share * 100 >= 1) {
      shape.percent = measure_text(std::to_string(int(std::lround(share * 100))) + "%", kTextFontSize);
    }
    const double middle = (shape.start_angle + shape.end_angle) / 2;
    shape.percent_at = {scene.center.x + std::sin(middle) * scene.radius * kTextPosition,
                        scene.center.y - std::cos(middle) * scene.radius * kTextPosition};
    std::string legend = slice.label;
    if (model.show_data) legend += " [" + format_value(slice.value) + "]";
    shape.legend = measure_plain(legend, kTextFontSize);
    shape.legend_at = {legend_left, legend_top + row * double(i)};
    widest_legend = std::max(widest_legend, shape.legend.width);
    scene.slices.push_back(std::move(shape));
  }
  const double legend_right = model.slices.empty() ? 0 : legend_left + kLegendSquare + kLegendSpacing + widest_legend;
  scene.width = std::max({kHeight + kMargin, legend_right + kMargin, scene.title.width + 2 * kMargin});
  scene.height = std::max(kHeight, legend_top + row * double(model.slices.size()) + kMargin);
  return scene;
}

}  // namespace quillo::mermaid::pie
