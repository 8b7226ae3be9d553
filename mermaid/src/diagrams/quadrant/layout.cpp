// Quadrant chart geometry as Mermaid builds it: a 500 by 500 chart, the title on top, the
// x-axis labels above the square (below it once there are points), the y-axis labels turned
// along its left side.
#include <algorithm>
#include <cmath>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/settings.hpp"
#include "scene.hpp"

namespace quillo::mermaid::quadrant {
namespace {

// Limits that chartWidth and chartHeight are clamped to.
constexpr double kMinSide = 100, kMaxSide = 5000;

// Default theme: the primary colour and slightly lighter steps, text its inverse.
constexpr std::array<std::string_view, 4> kFills = {"#ECECFF", "#f1f1ff", "#f6f6ff", "#fbfbff"};
// Text colours per quadrant, indexed like `kFills`.
constexpr std::array<std::string_view, 4> kTextFills = {"#131300", "#0e0e00", "#090900", "#040400"};
constexpr std::string_view kBorder = "#c7c7f1";
constexpr std::string_view kPointFill = "#333333";

// Builds a text item whose vertical shift comes from the font metrics: with `middle` the shift is
// half of ascent minus descent, so the text is centred on `at`; otherwise it is the full ascent.
Text text(std::string content, mermaid::Point at, double size, char anchor, bool middle, std::string colour,
          double rotation = 0) {
  const FontMetrics metrics = font_metrics(size);
  const double shift = middle ? (metrics.ascent - metrics.descent) / 2 : metrics.ascent;
  return {std::move(content), at, size, anchor, rotation, shift, std::move(colour)};
}

// Reads a style value such as a point's radius through `number_setting` by putting it in a
// throwaway config under key "v", so style values follow the same number rules as settings; an
// empty or unreadable value gives `fallback`.
double pixels(std::string_view value, double fallback) {
  DiagramConfig probe;
  probe.settings["v"] = std::string(value);
  return number_setting(probe, "v").value_or(fallback);
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  // Reads `quadrantChart.<key>`, falls back when it is unset or unreadable, and clamps; for
  // example, a chartWidth of 20 becomes 100.
  const auto size = [&](std::string_view key, double fallback, double low, double high) {
    return std::clamp(number_setting(config, "quadrantChart." + std::string(key)).value_or(fallback), low, high);
  };
  const double width = size("chartWidth", 500, kMinSide, kMaxSide);
  const double height = size("chartHeight", 500, kMinSide, kMaxSide);
  const double title_padding = size("titlePadding", 10, 0, 100), title_font = size("titleFontSize", 20, 1, 100);
  const double quadrant_padding = size("quadrantPadding", 5, 0, 100);
  const double x_label_padding = size("xAxisLabelPadding", 5, 0, 100), x_label_font = size("xAxisLabelFontSize", 16, 1, 100);
  const double y_label_padding = size("yAxisLabelPadding", 5, 0, 100), y_label_font = size("yAxisLabelFontSize", 16, 1, 100);
  const double quadrant_font = size("quadrantLabelFontSize", 16, 1, 100), quadrant_text_top = size("quadrantTextTopPadding", 5, 0, 100);
  const double point_text_padding = size("pointTextPadding", 5, 0, 100), point_font = size("pointLabelFontSize", 12, 1, 100);
  const double point_radius = size("pointRadius", 5, 0, 100);
  const std::string text_colour = "#131300";
  const auto colour = [&](std::string_view key, std::string_view fallback) {
    return colour_setting(config, "themeVariables." + std::string(key), fallback);
  };

  // An axis takes up space when either end has a label. The x labels go above the square only
  // while there are no points.
  const bool show_x = !model.x_low.empty() || !model.x_high.empty();
  const bool show_y = !model.y_low.empty() || !model.y_high.empty();
  const bool show_title = !model.title.empty();
  const bool x_on_top = model.points.empty();
  // With the defaults each axis needs 5 * 2 + 16 = 26 pixels, and a title needs 20 + 10 * 2 = 40.
  const double x_space = show_x ? x_label_padding * 2 + x_label_font : 0;
  const double y_space = show_y ? y_label_padding * 2 + y_label_font : 0;
  const double title_space = show_title ? title_font + title_padding * 2 : 0;
  // Worked example with the defaults, both axes, a title and no points: left = 5 + 26 = 31, top =
  // 5 + 26 + 40 = 71, side_w = 500 − 10 − 26 = 464 and side_h = 500 − 10 − 26 − 40 = 424. The max
  // with zero keeps a tiny chart from going negative.
  const double left = quadrant_padding + y_space;
  const double top = quadrant_padding + (x_on_top ? x_space : 0) + title_space;
  const double side_w = std::max(0.0, width - quadrant_padding * 2 - y_space);
  const double side_h = std::max(0.0, height - quadrant_padding * 2 - x_space - title_space);
  const double half_w = side_w / 2, half_h = side_h / 2;

  Scene scene;
  scene.width = width;
  scene.height = height;
  // Boxes follow the model's quadrant order: 1 top right, 2 top left, 3 bottom left, 4 bottom
  // right.
  const std::array<Box, 4> boxes = {Box{left + half_w, top, half_w, half_h}, Box{left, top, half_w, half_h},
                                    Box{left, top + half_h, half_w, half_h}, Box{left + half_w, top + half_h, half_w, half_h}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    // Each quadrant gets its fill even when it has no label; only labelled quadrants add text.
    scene.quadrants.push_back({boxes[i], colour("quadrant" + n + "Fill", kFills[i])});
    if (model.quadrants[i].empty()) continue;
    // Without points the label is centred in its box; once there are points it hangs from the
    // box's top edge, lowered by quadrantTextTopPadding.
    const mermaid::Point at{boxes[i].center_x(), x_on_top ? boxes[i].center_y() : boxes[i].y + quadrant_text_top};
    scene.texts.push_back(text(model.quadrants[i], at, quadrant_font, 'm', x_on_top,
                               colour("quadrant" + n + "TextFill", kTextFills[i])));
  }
  const std::string external = colour("quadrantExternalBorderStrokeFill", kBorder);
  const std::string internal = colour("quadrantInternalBorderStrokeFill", kBorder);
  // The outer lines are 2 wide and run one pixel past the corners so they overlap there. The
  // vertical outer lines and both inner lines are inset by that pixel at their ends.
  const double half_border = 1;
  scene.borders = {
      {{left - half_border, top}, {left + side_w + half_border, top}, 2, external},
      {{left + side_w, top + half_border}, {left + side_w, top + side_h - half_border}, 2, external},
      {{left - half_border, top + side_h}, {left + side_w + half_border, top + side_h}, 2, external},
      {{left, top + half_border}, {left, top + side_h - half_border}, 2, external},
      {{left + half_w, top + half_border}, {left + half_w, top + side_h - half_border}, 1, internal},
      {{left + half_border, top + half_h}, {left + side_w - half_border, top + half_h}, 1, internal},
  };
  const std::string axis_colour = colour("quadrantXAxisTextFill", text_colour);
  // Worked example with no points and a title: x_label_y = 5 + 40 = 45. With points the labels go
  // under the square at 5 + top + side_h + quadrant_padding.
  const double x_label_y = x_on_top ? x_label_padding + title_space : x_label_padding + top + side_h + quadrant_padding;
  // With a high label, each x label is centred on its half of the square; with only a low label,
  // that label starts at the square's left edge.
  const bool x_middle = !model.x_high.empty();
  if (show_x && !model.x_low.empty()) {
    scene.texts.push_back(text(model.x_low, {left + (x_middle ? half_w / 2 : 0), x_label_y}, x_label_font,
                               x_middle ? 'm' : 's', false, axis_colour));
  }
  if (show_x && x_middle) {
    scene.texts.push_back(text(model.x_high, {left + half_w + half_w / 2, x_label_y}, x_label_font, 'm', false, axis_colour));
  }
  const std::string y_colour = colour("quadrantYAxisTextFill", text_colour);
  const bool y_middle = !model.y_high.empty();
  if (show_y && !model.y_low.empty()) {
    // The y labels are turned by −90 degrees at x = yAxisLabelPadding. The low label sits at the
    // middle of the lower half, or at the square's bottom edge when there is no high label.
    scene.texts.push_back(text(model.y_low, {y_label_padding, top + side_h - (y_middle ? half_h / 2 : 0)}, y_label_font,
                               y_middle ? 'm' : 's', false, y_colour, -90));
  }
  if (show_y && y_middle) {
    scene.texts.push_back(text(model.y_high, {y_label_padding, top + half_h - half_h / 2}, y_label_font, 'm', false,
                               y_colour, -90));
  }
  if (show_title) {
    scene.texts.push_back(text(model.title, {width / 2, title_padding}, title_font, 'm', false,
                               colour("quadrantTitleFill", text_colour)));
  }
  // Point colours come from the theme unless a point's class or its own style overrides them.
  const std::string point_fill = colour("quadrantPointFill", kPointFill);
  const std::string point_text = colour("quadrantPointTextFill", text_colour);
  for (const Point& point : model.points) {
    StyleMap style;
    // The class style is looked up first and the point's own style is merged in after it by
    // merge_style. An unknown class name leaves the style empty.
    if (const auto found = model.classes.find(point.style_class); found != model.classes.end()) style = found->second;
    merge_style(style, point.style);
    Dot dot;
    // Coordinates in 0..1 map onto the square with y flipped, so y = 1 is the top; with the worked
    // example above, (0.5, 0.5) lands at (263, 283).
    dot.center = {left + point.x * side_w, top + side_h - point.y * side_h};
    // An empty or unreadable radius falls back to pointRadius; the stroke width falls back to 0.
    dot.radius = std::clamp(pixels(style_or(style, "radius", ""), point_radius), 0.0, 100.0);
    dot.fill = style_or(style, "color", point_fill);
    dot.stroke = style_or(style, "stroke-color", point_fill);
    dot.stroke_width = std::clamp(pixels(style_or(style, "stroke-width", ""), 0), 0.0, 50.0);
    // The name stays on the canvas even for a point at its edge.
    const double name_width = measure_plain(point.name, point_font).width;
    // Worked example with width 500: a 100-pixel name is kept within x 51..449. A name wider than
    // the canvas, say 600, gives bounds min(250, 301) = 250 and max(250, 199) = 250, so it is
    // centred.
    const double name_x = std::clamp(dot.center.x, std::min(width / 2, name_width / 2 + 1),
                                      std::max(width / 2, width - name_width / 2 - 1));
    // The name is placed pointTextPadding below the dot's centre.
    scene.texts.push_back(text(point.name, {name_x, dot.center.y + point_text_padding}, point_font, 'm', false, point_text));
    scene.dots.push_back(std::move(dot));
  }
  return scene;
}

}  // namespace quillo::mermaid::quadrant
