/*
 * Lays out one axis of an XY chart, either a band of category labels or a numeric scale whose
 * ticks come from nice_ticks, and turns it into strokes and text marks. set_side has to come
 * first, because set_range, claim_space, position_of_value and draw all branch on the side.
 * claim_space then decides which of line, labels, ticks and title fit across the axis and sizes
 * the box; set_range and set_origin place it, make_room_for_bars may widen the outer padding, and
 * draw reads the flags and box those calls left behind.
 */
#include "axis.hpp"

#include <algorithm>
#include <cmath>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/numbers.hpp"

namespace quillo::mermaid::xychart {
namespace {

// Mermaid lets a label push the first and last tick inwards by at most this share of the axis.
constexpr double kMaxOuterPaddingShare = 0.2;
// A bar takes this share of the distance between ticks.
constexpr double kBarShareOfTick = 0.7;
// No nice-tick search yields more than a few dozen; more means precision ran out.
constexpr double kMaxTicks = 1000;

// (value - min) / (max - min) without overflowing when the span exceeds the largest double.
double fraction(double value, double min, double max) {
  // Halving both ends before subtracting keeps the span finite even from -DBL_MAX to DBL_MAX, and
  // the halves cancel in the ratio; a zero span puts every value in the middle. E.g. value 5, min
  // 0, max 10 gives 2.5 / 5 = 0.5.
  const double span = max / 2 - min / 2;
  if (span == 0) return 0.5;
  return (value / 2 - min / 2) / span;
}

}  // namespace

// The raw step is split into a power of ten and a mantissa, rounded to 1, 2, 5 or 10 at the
// midpoints √2, √10 and √50. E.g. 0 to 95 with count 10: step 9.5, power 0, mantissa 9.5 ≥ √50, so
// increment 10; i2 = round(9.5) = 10 overshoots 95 and drops to 9, giving 0, 10, …, 90.
std::vector<double> nice_ticks(double start, double stop, int count) {
  if (!std::isfinite(start) || !std::isfinite(stop)) return {};
  if (start == stop) return {start};
  // A reversed range is worked out ascending and flipped at the end, so ticks follow the caller's
  // direction.
  const bool reverse = stop < start;
  if (reverse) std::swap(start, stop);
  const double step = (stop / 2 - start / 2) / count * 2;
  const double power = std::floor(std::log10(step));
  const double error = step / std::pow(10, power);
  const double factor = error >= std::sqrt(50.0) ? 10 : error >= std::sqrt(10.0) ? 5 : error >= std::sqrt(2.0) ? 2 : 1;
  double i1 = 0, i2 = 0, increment = 0;
  const bool fractional = power < 0;
  // Below 1 the increment is kept as a whole reciprocal, 10 for a step of 0.1, and ticks are
  // divided by it, giving 3 / 10 = 0.3 rather than 3 × 0.1 = 0.30000000000000004.
  if (fractional) {
    increment = std::pow(10, -power) / factor;
    i1 = std::round(start * increment);
    i2 = std::round(stop * increment);
    if (i1 / increment < start) ++i1;
    if (i2 / increment > stop) --i2;
  } else {
    increment = std::pow(10, power) * factor;
    i1 = std::round(start / increment);
    i2 = std::round(stop / increment);
    if (i1 * increment < start) ++i1;
    if (i2 * increment > stop) --i2;
  }
  std::vector<double> ticks;
  // Beyond 2^53 the tick indices are no longer whole numbers apart: precision has run out.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (!std::isfinite(i1) || !std::isfinite(i2) || !std::isfinite(increment) || std::abs(i1) >= kExactIntegers ||
      std::abs(i2) >= kExactIntegers || i2 - i1 + 1 > kMaxTicks) {
    ticks = {start, stop};
  } else {
    // The clamp yields no ticks when no multiple of the increment lies inside the range.
    const auto count = std::size_t(std::max(0.0, i2 - i1 + 1));
    for (std::size_t k = 0; k < count; ++k) {
      const double i = i1 + double(k);
      ticks.push_back(fractional ? i / increment : i * increment);
    }
  }
  if (reverse) std::reverse(ticks.begin(), ticks.end());
  return ticks;
}

Point text_size(std::string_view text, double font_size) {
  const FontMetrics metrics = font_metrics(font_size);
  return {measure_plain(text, font_size).width, metrics.ascent + metrics.descent};
}

TextMark text_mark(std::string text, Point at, double font_size, Anchor anchor, bool middle, std::string colour,
                   double rotation) {
  const FontMetrics metrics = font_metrics(font_size);
  // The shift moves the anchor to the baseline: by the ascent so `at` is the text's top, or by
  // half of ascent minus descent so `at` is its vertical middle.
  const double shift = middle ? (metrics.ascent - metrics.descent) / 2 : metrics.ascent;
  return {std::move(text), at, font_size, anchor, rotation, shift, std::move(colour)};
}

AxisLayout::AxisLayout(std::vector<std::string> categories, std::string title, AxisStyle style)
    : band_(true), categories_(std::move(categories)), title_(std::move(title)), style_(std::move(style)) {}

AxisLayout::AxisLayout(double min, double max, std::string title, AxisStyle style)
    : band_(false), min_(min), max_(max), ticks_(nice_ticks(min, max, 10)), title_(std::move(title)),
      style_(std::move(style)) {}

void AxisLayout::set_side(Side side) { side_ = side; }

// The range is the extent along the axis, so it sets the height of a left axis and the width of
// any other.
void AxisLayout::set_range(double from, double to) {
  range_from_ = from;
  range_to_ = to;
  if (side_ == Side::Left) {
    box_.height = to - from;
  } else {
    box_.width = to - from;
  }
}

void AxisLayout::set_origin(Point origin) {
  box_.x = origin.x;
  box_.y = origin.y;
}

std::vector<std::string> AxisLayout::tick_labels() const {
  if (band_) return categories_;
  std::vector<std::string> labels;
  for (double tick : ticks_) labels.push_back(js_number(tick));
  return labels;
}

std::vector<double> AxisLayout::tick_positions() const {
  std::vector<double> positions;
  if (band_) {
    for (std::size_t i = 0; i < categories_.size(); ++i) positions.push_back(position_of_category(i));
  } else {
    for (double tick : ticks_) positions.push_back(position_of_value(tick));
  }
  return positions;
}

// The first category lands on from() and the last on to(); a single category takes the whole
// length as its step and sits in the middle. E.g. 0 to 100: three categories at 0, 50, 100; one at
// 50.
double AxisLayout::position_of_category(std::size_t index) const {
  const double n = double(categories_.size());
  const double step = (to() - from()) / std::max(1.0, n - 1);
  const double start = from() + (to() - from() - step * (n - 1)) * 0.5;
  return start + step * double(index);
}

double AxisLayout::position_of_value(double value) const {
  // A left axis runs upwards: its largest value is at the top.
  const double share = side_ == Side::Left ? fraction(value, max_, min_) : fraction(value, min_, max_);
  return from() + share * (to() - from());
}

double AxisLayout::tick_distance() const {
  const std::size_t count = band_ ? categories_.size() : ticks_.size();
  return count == 0 ? std::abs(to() - from()) : std::abs(to() - from()) / double(count);
}

void AxisLayout::make_room_for_bars() {
  // Grows the padding so half a bar fits before the first tick, never shrinking it; e.g. tick
  // distance 40, padding 10: 28 > 20, so padding becomes 14.
  if (kBarShareOfTick * tick_distance() > outer_padding_ * 2) {
    outer_padding_ = std::floor(kBarShareOfTick * tick_distance() / 2);
  }
}

// Spends the depth across the axis in the order line, labels, ticks, title, each only if it still
// fits what is left, and returns the box taken: full length along the axis, consumed depth across
// it.
Point AxisLayout::claim_space(Point available) {
  const bool vertical = side_ == Side::Left;
  // Across the axis: height for a horizontal axis, width for a vertical one.
  double left = vertical ? available.x : available.y;
  const double along = vertical ? available.y : available.x;
  if (style_.show_line && left > style_.line_width) {
    left -= style_.line_width;
    draws_line_ = true;
  }
  if (style_.show_label) {
    Point widest;
    for (const std::string& label : tick_labels()) {
      const Point size = text_size(label, style_.label_font_size);
      widest = {std::max(widest.x, size.x), std::max(widest.y, size.y)};
    }
    // Set even when the labels then fail to fit: half the widest label's extent along the axis,
    // capped at 20% of the length.
    outer_padding_ = std::min((vertical ? widest.y : widest.x) / 2, kMaxOuterPaddingShare * along);
    const double needed = (vertical ? widest.x : widest.y) + style_.label_padding * 2;
    if (needed <= left) {
      left -= needed;
      draws_labels_ = true;
    }
  }
  if (style_.show_tick && left >= style_.tick_length) {
    draws_ticks_ = true;
    left -= style_.tick_length;
  }
  if (style_.show_title && !title_.empty()) {
    title_height_ = text_size(title_, style_.title_font_size).y;
    const double needed = title_height_ + style_.title_padding * 2;
    if (needed <= left) {
      left -= needed;
      draws_title_ = true;
    }
  }
  if (vertical) {
    box_.width = available.x - left;
    box_.height = available.y;
  } else {
    box_.width = available.x;
    box_.height = available.y - left;
  }
  return {box_.width, box_.height};
}

void AxisLayout::draw(std::vector<Stroke>& strokes, std::vector<TextMark>& texts) const {
  const std::vector<std::string> labels = tick_labels();
  const std::vector<double> positions = tick_positions();
  // Offsets for a line or ticks that claim_space left out drop to zero, so labels move up against
  // what is drawn.
  const double line = draws_line_ ? style_.line_width : 0;
  const double tick = draws_ticks_ ? style_.tick_length : 0;
  const auto add_stroke = [&](Point from, Point to, double width, const std::string& colour) {
    strokes.push_back({from, to, width, colour});
  };
  if (side_ == Side::Left) {
    const double right = box_.x + box_.width;
    if (draws_line_) {
      // The line is inset by half its width so its stroke stays inside the box's right edge.
      add_stroke({right - style_.line_width / 2, box_.y}, {right - style_.line_width / 2, box_.y + box_.height},
                 style_.line_width, style_.line_colour);
    }
    for (std::size_t i = 0; draws_labels_ && i < labels.size(); ++i) {
      // Labels are right-aligned and vertically centred on their tick, to the left of ticks and
      // line.
      texts.push_back(text_mark(labels[i], {right - style_.label_padding - tick - line, positions[i]},
                                style_.label_font_size, Anchor::End, true, style_.label_colour));
    }
    for (std::size_t i = 0; draws_ticks_ && i < positions.size(); ++i) {
      add_stroke({right - line, positions[i]}, {right - line - style_.tick_length, positions[i]}, style_.tick_width,
                 style_.tick_colour);
    }
    if (draws_title_) {
      texts.push_back(text_mark(title_, {box_.x + style_.title_padding, box_.y + box_.height / 2},
                                style_.title_font_size, Anchor::Middle, false, style_.title_colour, 270));
    }
    return;
  }
  const bool bottom = side_ == Side::Bottom;
  // A bottom axis runs its line along the box's top with ticks pointing down; a top axis mirrors
  // this at the box's bottom and puts its title above the labels.
  const double line_y = bottom ? box_.y + style_.line_width / 2 : box_.y + box_.height - style_.line_width / 2;
  if (draws_line_) {
    add_stroke({box_.x, line_y}, {box_.x + box_.width, line_y}, style_.line_width, style_.line_colour);
  }
  const double title_block = draws_title_ ? title_height_ + style_.title_padding * 2 : 0;
  const double label_y = bottom ? box_.y + style_.label_padding + tick + line : box_.y + title_block + style_.label_padding;
  for (std::size_t i = 0; draws_labels_ && i < labels.size(); ++i) {
    texts.push_back(text_mark(labels[i], {positions[i], label_y}, style_.label_font_size, Anchor::Middle, false,
                              style_.label_colour));
  }
  const double tick_from = bottom ? box_.y + line : box_.y + box_.height - line;
  const double tick_to = bottom ? tick_from + style_.tick_length : tick_from - style_.tick_length;
  for (std::size_t i = 0; draws_ticks_ && i < positions.size(); ++i) {
    add_stroke({positions[i], tick_from}, {positions[i], tick_to}, style_.tick_width, style_.tick_colour);
  }
  if (draws_title_) {
    // A bottom title is centred on the range from set_range rather than the box, with its top a
    // padding plus its height above the box bottom.
    const Point at = bottom ? Point{range_from_ + (range_to_ - range_from_) / 2,
                                    box_.y + box_.height - style_.title_padding - title_height_}
                            : Point{box_.x + box_.width / 2, box_.y + style_.title_padding};
    texts.push_back(text_mark(title_, at, style_.title_font_size, Anchor::Middle, false, style_.title_colour));
  }
}

}  // namespace quillo::mermaid::xychart
