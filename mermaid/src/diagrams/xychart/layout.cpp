// XY chart geometry follows Mermaid's: the plot first reserves half the chart, then the title,
// the x-axis and the y-axis take what they need of the rest, and the plot grows into what is
// left over.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "../source/numbers.hpp"
#include "../source/settings.hpp"
#include "axis.hpp"
#include "scene.hpp"

namespace quillo::mermaid::xychart {
namespace {

// Ten comma-separated colours; read_settings uses them when the palette setting is missing, and
// again when that setting yields no usable colour.
constexpr std::string_view kDefaultPalette =
    "#ECECFF,#8493A6,#FFC3A0,#DCDDE1,#B8E994,#D1A36F,#C3CDE6,#FFB6C1,#496078,#F8F3E3";
// A chart side beyond this is a typing slip, and would only make the raster shrink it back.
constexpr double kMinSide = 100;
constexpr double kMaxSide = 5000;
// Bars fill 95% of their slot: draw_series scales the bar width by 1 - 0.05.
constexpr double kBarPadding = 0.05;
constexpr double kLabelCharWidth = 0.7;  // Mermaid's estimate of a digit's width per pixel of size
// Pixels between a data label and the bar end it sits by; add_data_labels also subtracts it from
// the bar's length when sizing labels.
constexpr double kLabelOffset = 10;

// Every chart setting after defaults and clamping. read_settings builds it once per layout, and
// the drawing helpers take it by reference.
struct Settings {
  double width = 700, height = 500;
  double title_font_size = 20, title_padding = 10;
  bool show_title = true;
  bool horizontal = false;
  // Fraction from 0 to 1 of the width and height held for the plot before the title and axes claim
  // space.
  double plot_share = 0.5;
  bool show_data_label = false, data_label_outside = false;
  std::string background, title_colour, data_label_colour;
  std::vector<std::string> palette;
  AxisStyle x_axis, y_axis;
};

// Each comma-separated piece goes through colour_setting inside a throwaway config, under key "c"
// with an empty fallback. Pieces for which it returns an empty string are dropped, so the result
// can be shorter than the list or empty.
std::vector<std::string> split_palette(std::string_view list) {
  std::vector<std::string> colours;
  while (!list.empty()) {
    // The piece ends at the next comma or at the end of the list, so the last piece needs no
    // trailing comma.
    const std::size_t comma = std::min(list.find(','), list.size());
    DiagramConfig probe;
    probe.settings["c"] = std::string(list.substr(0, comma));
    if (std::string colour = colour_setting(probe, "c", ""); !colour.empty()) colours.push_back(colour);
    // Steps past the comma. A trailing comma, as in "a,", leaves an empty view and ends the loop.
    list = comma < list.size() ? list.substr(comma + 1) : std::string_view();
  }
  return colours;
}

// Sizes are read from keys under "xyChart.<name>." and colours from
// "themeVariables.xyChart.<colour_prefix>...". Each colour falls back to the theme's text colour
// `text`.
AxisStyle axis_style(const DiagramConfig& config, std::string_view name, std::string_view colour_prefix,
                     const std::string& text) {
  const std::string key = "xyChart." + std::string(name) + ".";
  const std::string colour = "themeVariables.xyChart." + std::string(colour_prefix);
  AxisStyle style;
  // A missing size takes `fallback`, and every size is clamped to [0, 100]. For example, a
  // labelFontSize of 250 becomes 100 and -3 becomes 0; font sizes are then raised to at least 1.
  const auto size = [&](std::string_view field, double fallback) {
    return std::clamp(number_setting(config, key + std::string(field)).value_or(fallback), 0.0, 100.0);
  };
  style.show_label = flag_setting(config, key + "showLabel", true);
  style.label_font_size = std::max(1.0, size("labelFontSize", 14));
  style.label_padding = size("labelPadding", 5);
  style.show_title = flag_setting(config, key + "showTitle", true);
  style.title_font_size = std::max(1.0, size("titleFontSize", 16));
  style.title_padding = size("titlePadding", 5);
  style.show_tick = flag_setting(config, key + "showTick", true);
  style.tick_length = size("tickLength", 5);
  style.tick_width = size("tickWidth", 2);
  style.show_line = flag_setting(config, key + "showAxisLine", true);
  style.line_width = size("axisLineWidth", 2);
  style.title_colour = colour_setting(config, colour + "TitleColor", text);
  style.label_colour = colour_setting(config, colour + "LabelColor", text);
  style.tick_colour = colour_setting(config, colour + "TickColor", text);
  style.line_colour = colour_setting(config, colour + "LineColor", text);
  return style;
}

Settings read_settings(const Model& model, const DiagramConfig& config) {
  const std::string text(theme::find_theme(config.theme).text);
  Settings s;
  s.width = std::clamp(number_setting(config, "xyChart.width").value_or(700), kMinSide, kMaxSide);
  s.height = std::clamp(number_setting(config, "xyChart.height").value_or(500), kMinSide, kMaxSide);
  s.title_font_size = std::clamp(number_setting(config, "xyChart.titleFontSize").value_or(20), 1.0, 200.0);
  s.title_padding = std::clamp(number_setting(config, "xyChart.titlePadding").value_or(10), 0.0, 200.0);
  s.show_title = flag_setting(config, "xyChart.showTitle", true);
  // Either source makes the chart horizontal, so chartOrientation cannot turn a header
  // 'horizontal' back to vertical.
  s.horizontal = model.horizontal || text_setting(config, "xyChart.chartOrientation") == "horizontal";
  // Percent becomes a fraction after clamping: 60 gives 0.6, and 130 gives 1.
  s.plot_share = std::clamp(number_setting(config, "xyChart.plotReservedSpacePercent").value_or(50), 0.0, 100.0) / 100;
  s.show_data_label = flag_setting(config, "xyChart.showDataLabel", false);
  s.data_label_outside = flag_setting(config, "xyChart.showDataLabelOutsideBar", false);
  s.background = colour_setting(config, "themeVariables.xyChart.backgroundColor", "white");
  s.title_colour = colour_setting(config, "themeVariables.xyChart.titleColor", text);
  s.data_label_colour = colour_setting(config, "themeVariables.xyChart.dataLabelColor", text);
  s.palette = split_palette(text_setting(config, "themeVariables.xyChart.plotColorPalette", kDefaultPalette));
  // Falling back to the default keeps the palette non-empty, which draw_series relies on when it
  // takes `index % palette.size()`.
  if (s.palette.empty()) s.palette = split_palette(kDefaultPalette);
  s.x_axis = axis_style(config, "xAxis", "xAxis", text);
  s.y_axis = axis_style(config, "yAxis", "yAxis", text);
  return s;
}

// The number of points a series draws: one per category, or every value on a numeric x-axis.
std::size_t point_count(const Model& model, const Series& series) {
  return model.x.categories.empty() ? series.values.size() : std::min(series.values.size(), model.x.categories.size());
}

// The x-axis: the categories written, or the range written, or 1 to the longest series.
AxisLayout make_x_axis(const Model& model, const AxisStyle& style) {
  if (!model.x.categories.empty()) return AxisLayout(model.x.categories, model.x.title, style);
  if (model.x.range) return AxisLayout(model.x.range->min, model.x.range->max, model.x.title, style);
  // With no series, or only empty ones, `longest` stays 1 and the axis spans [1, 1].
  std::size_t longest = 1;
  for (const Series& series : model.series) longest = std::max(longest, series.values.size());
  return AxisLayout(1, double(longest), model.x.title, style);
}

// The y-axis: the range written, or the smallest to the largest value.
AxisLayout make_y_axis(const Model& model, const AxisStyle& style) {
  if (model.y.range) return AxisLayout(model.y.range->min, model.y.range->max, model.y.title, style);
  // The bounds start inverted (+inf and -inf) so that the first value sets both. Only values that
  // point_count says are drawn are counted.
  double min = std::numeric_limits<double>::infinity(), max = -min;
  for (const Series& series : model.series) {
    for (std::size_t i = 0; i < point_count(model, series); ++i) {
      min = std::min(min, series.values[i]);
      max = std::max(max, series.values[i]);
    }
  }
  // With no values at all, min is still above max; both become 0 so the axis gets a finite [0, 0]
  // range.
  if (min > max) min = max = 0;
  return AxisLayout(min, max, model.y.title, style);
}

// Where the value at `index` of a series sits along the x-axis.
double x_position(const Model& model, const AxisLayout& x, std::size_t index, std::size_t count) {
  if (x.is_band()) return x.position_of_category(index);
  // A numeric x-axis with no written range was built over 1..longest by make_x_axis, so the value
  // at index i sits at i + 1.
  if (!model.x.range) return x.position_of_value(double(index + 1));
  const double min = model.x.range->min, max = model.x.range->max;
  // A single point sits at the range's minimum, which also avoids dividing by count - 1 = 0 below.
  if (count < 2) return x.position_of_value(min);
  // Points are spread evenly from min to max. Halving first gives max - min without overflowing on
  // huge values of opposite sign. Example: range 0 to 100 with 5 points gives 0, 25, 50, 75, 100.
  return x.position_of_value(min + (max / 2 - min / 2) * 2 / double(count - 1) * double(index));
}

// Only bars with positive width and height get a label, paired with `values` by index, and every
// label gets one shared font size.
void add_data_labels(SeriesShape& shape, const std::vector<double>& values, const Settings& s) {
  std::vector<std::pair<const Box*, std::string>> items;
  for (std::size_t i = 0; i < shape.bars.size(); ++i) {
    if (shape.bars[i].width > 0 && shape.bars[i].height > 0) items.emplace_back(&shape.bars[i], js_number(values[i]));
  }
  if (items.empty()) return;
  // Mermaid shrinks every label to the size the tightest bar allows, one pixel at a time.
  double size = std::numeric_limits<double>::infinity();
  for (const auto& [bar, label] : items) {
    // Estimated label length in units of font size: "123" is 3 * 0.7 = 2.1 font sizes long.
    const double length = double(label.size()) * kLabelCharWidth;
    double candidate = 0, limit = 0;
    // Horizontal: the size starts at 70% of the bar's thickness, with a limit set by the label's
    // length fitting in the bar less the offset. Vertical: the size is what makes the label as
    // wide as the bar, capped at the bar's height less the offset.
    if (s.horizontal) {
      candidate = bar->height * 0.7;
      limit = (bar->width - kLabelOffset) / length;
    } else {
      candidate = bar->width / length;
      limit = bar->height - kLabelOffset;
    }
    if (candidate > limit) candidate -= std::ceil(candidate - limit);
    size = std::min(size, candidate);
  }
  size = std::floor(size);
  // A zero, negative or NaN size, for example from a bar thinner than its label, adds no labels at
  // all.
  if (!(size > 0)) return;
  for (const auto& [bar, label] : items) {
    if (s.horizontal) {
      // Outside labels start just past the bar's end. Inside labels end just short of it, anchored
      // at their end.
      const double x = s.data_label_outside ? bar->x + bar->width + kLabelOffset : bar->x + bar->width - kLabelOffset;
      shape.labels.push_back(text_mark(label, {x, bar->center_y()}, size,
                                       s.data_label_outside ? Anchor::Start : Anchor::End, true, s.data_label_colour));
    } else if (s.data_label_outside) {
      shape.labels.push_back(
          text_mark(label, {bar->center_x(), bar->y - kLabelOffset}, size, Anchor::Middle, false, s.data_label_colour));
      // A zero shift makes `at` the baseline rather than the text's top, so the label ends
      // kLabelOffset above the bar instead of hanging down from that point.
      shape.labels.back().baseline_shift = 0;
    } else {
      // Inside a vertical bar, the label's top sits kLabelOffset below the bar's top.
      shape.labels.push_back(
          text_mark(label, {bar->center_x(), bar->y + kLabelOffset}, size, Anchor::Middle, false, s.data_label_colour));
    }
  }
}

// Line series get one point per value. Bar series get one box per value, reaching from the plot's
// left edge (horizontal) or bottom edge (vertical) to the value.
SeriesShape draw_series(const Model& model, const Series& series, std::size_t index, const AxisLayout& x,
                        const AxisLayout& y, const Box& plot, const Settings& s) {
  SeriesShape shape;
  shape.kind = series.kind;
  // Mermaid gives the first series the first colour and series i the colour i modulo the palette.
  shape.colour = s.palette[index % s.palette.size()];
  const std::size_t count = point_count(model, series);
  // The bar width is the narrower of twice the outer padding and the tick spacing, less 5%. For
  // example, padding 20 and spacing 60 give min(40, 60) * 0.95 = 38.
  const double bar_width =
      std::min(x.outer_padding() * 2, x.tick_distance()) * (1 - kBarPadding);
  for (std::size_t i = 0; i < count; ++i) {
    const double along = x_position(model, x, i, count);
    double value_at = y.position_of_value(series.values[i]);
    // A value outside the range written stays at the plot's edge instead of leaving the chart.
    value_at = s.horizontal ? std::clamp(value_at, plot.x, plot.x + plot.width)
                            : std::clamp(value_at, plot.y, plot.y + plot.height);
    if (series.kind == SeriesKind::Line) {
      shape.points.push_back(s.horizontal ? Point{value_at, along} : Point{along, value_at});
    } else if (s.horizontal) {
      // Horizontal bars grow rightward from the plot's left edge to the value and are centred
      // across their category.
      shape.bars.push_back({plot.x, along - bar_width / 2, value_at - plot.x, bar_width});
    } else {
      // Vertical bars run from the value down to the plot's bottom. The height is never negative,
      // because value_at was clamped into the plot.
      shape.bars.push_back({along - bar_width / 2, value_at, bar_width, plot.y + plot.height - value_at});
    }
  }
  if (series.kind == SeriesKind::Bar && s.show_data_label) add_data_labels(shape, series.values, s);
  return shape;
}

}  // namespace

// The plot's final size is known only after both axes have claimed space. Ranges and origins are
// set after that, and bars and positions are computed only after make_room_for_bars.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const Settings s = read_settings(model, config);
  AxisLayout x = make_x_axis(model, s.x_axis);
  AxisLayout y = make_y_axis(model, s.y_axis);
  Scene scene;
  scene.width = s.width;
  scene.height = s.height;
  scene.background = s.background;

  Point available{s.width, s.height};
  // The reserve is floored: 700 x 500 at 0.5 gives a 350 x 250 plot, leaving 350 x 250 for the
  // title and axes.
  Point chart{std::floor(s.width * s.plot_share), std::floor(s.height * s.plot_share)};
  available.x -= chart.x;
  available.y -= chart.y;
  double title_height = 0;
  if (s.show_title && !model.title.empty()) {
    title_height = text_size(model.title, s.title_font_size).y + 2 * s.title_padding;
    // A title taller than the space left is dropped entirely rather than squeezed.
    if (title_height > available.y) title_height = 0;
  }
  available.y -= title_height;
  Point plot_at;
  // Vertical: the bottom x-axis claims its height first, then the left y-axis claims width from
  // what remains, and that width becomes the plot's left edge.
  if (!s.horizontal) {
    plot_at.y = title_height;
    x.set_side(Side::Bottom);
    available.y -= x.claim_space(available).y;
    y.set_side(Side::Left);
    plot_at.x = y.claim_space(available).x;
    available.x -= plot_at.x;
    // Space left unclaimed by the title and axes goes to the plot; a negative remainder adds
    // nothing.
    chart.x += std::max(0.0, available.x);
    chart.y += std::max(0.0, available.y);
    x.set_range(plot_at.x, plot_at.x + chart.x);
    x.set_origin({plot_at.x, plot_at.y + chart.y});
    y.set_range(plot_at.y, plot_at.y + chart.y);
    // The y-axis origin is at x 0 because its labels and title sit left of the plot.
    y.set_origin({0, plot_at.y});
  } else {
    // Horizontal: categories run down the left and values along the top. The x-axis claims width
    // first, then the y-axis claims height.
    x.set_side(Side::Left);
    plot_at.x = x.claim_space(available).x;
    available.x -= plot_at.x;
    y.set_side(Side::Top);
    const double top_axis = y.claim_space(available).y;
    available.y -= top_axis;
    // The plot starts below both the title and the top axis.
    plot_at.y = title_height + top_axis;
    chart.x += std::max(0.0, available.x);
    chart.y += std::max(0.0, available.y);
    y.set_range(plot_at.x, plot_at.x + chart.x);
    y.set_origin({plot_at.x, title_height});
    x.set_range(plot_at.y, plot_at.y + chart.y);
    x.set_origin({0, plot_at.y});
  }
  const bool has_bars = std::any_of(model.series.begin(), model.series.end(),
                                    [](const Series& series) { return series.kind == SeriesKind::Bar; });
  // This runs after set_range and before any series is drawn, because from() and to() and the bar
  // width all read the outer padding.
  if (has_bars) x.make_room_for_bars();
  scene.plot = {plot_at.x, plot_at.y, chart.x, chart.y};

  if (title_height > 0) {
    // `middle` is true, so the title's middle sits at the centre of the title band.
    scene.texts.push_back(text_mark(model.title, {s.width / 2, title_height / 2}, s.title_font_size, Anchor::Middle,
                                    true, s.title_colour));
  }
  for (std::size_t i = 0; i < model.series.size(); ++i) {
    // The series index chooses the palette colour, cycling when there are more series than
    // colours.
    scene.series.push_back(draw_series(model, model.series[i], i, x, y, scene.plot, s));
  }
  x.draw(scene.strokes, scene.texts);
  y.draw(scene.strokes, scene.texts);
  return scene;
}

}  // namespace quillo::mermaid::xychart
