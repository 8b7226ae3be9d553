#pragma once
// One axis of an XY chart as Mermaid sizes and draws it: a category (band) axis or a numeric
// (linear) one, placed left, bottom or top of the plot.

#include <string>
#include <vector>

#include "../source/preamble.hpp"
#include "scene.hpp"

namespace quillo::mermaid::xychart {

struct AxisStyle {
  bool show_label = true;
  double label_font_size = 14;
  double label_padding = 5;
  bool show_title = true;
  double title_font_size = 16;
  double title_padding = 5;
  bool show_tick = true;
  double tick_length = 5;
  double tick_width = 2;
  bool show_line = true;
  double line_width = 2;
  std::string title_colour, label_colour, tick_colour, line_colour;
};

enum class Side { Left, Bottom, Top };

class AxisLayout {
 public:
  /// A category axis over `categories`.
  AxisLayout(std::vector<std::string> categories, std::string title, AxisStyle style);
  /// A numeric axis over [min, max].
  AxisLayout(double min, double max, std::string title, AxisStyle style);

  void set_side(Side side);
  /// Takes what the axis needs of `available` (labels, ticks, title) and returns its size.
  Point claim_space(Point available);
  void set_range(double from, double to);
  void set_origin(Point origin);
  /// Widens the outer padding so a bar fits at the first and last category.
  void make_room_for_bars();

  /// Where `index` (a category) or `value` (numeric) falls along the axis.
  [[nodiscard]] double position_of_category(std::size_t index) const;
  [[nodiscard]] double position_of_value(double value) const;
  [[nodiscard]] double tick_distance() const;
  [[nodiscard]] double outer_padding() const { return outer_padding_; }
  [[nodiscard]] bool is_band() const { return band_; }

  /// The axis' line, ticks and texts.
  void draw(std::vector<Stroke>& strokes, std::vector<TextMark>& texts) const;

 private:
  [[nodiscard]] std::vector<std::string> tick_labels() const;
  [[nodiscard]] std::vector<double> tick_positions() const;
  [[nodiscard]] double from() const { return range_from_ + outer_padding_; }
  [[nodiscard]] double to() const { return range_to_ - outer_padding_; }

  bool band_;
  std::vector<std::string> categories_;
  double min_ = 0, max_ = 0;
  std::vector<double> ticks_;
  std::string title_;
  AxisStyle style_;
  Side side_ = Side::Left;
  double range_from_ = 0, range_to_ = 10;
  Box box_;
  double outer_padding_ = 0;
  double title_height_ = 0;
  bool draws_title_ = false, draws_labels_ = false, draws_ticks_ = false, draws_line_ = false;
};

/// The "nice" ticks d3 picks for [start, stop] with about `count` of them: multiples of 1, 2
/// or 5 times a power of ten.
std::vector<double> nice_ticks(double start, double stop, int count);

/// A TextMark whose `at` is the text's top (or middle, when `middle`) rather than its baseline.
TextMark text_mark(std::string text, Point at, double font_size, Anchor anchor, bool middle, std::string colour,
                   double rotation = 0);

/// Width and height of `text` at `font_size`.
Point text_size(std::string_view text, double font_size);

}  // namespace quillo::mermaid::xychart
