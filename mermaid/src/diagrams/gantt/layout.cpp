// Gantt geometry after Mermaid's: an 800-pixel chart, 20-pixel bars 4 pixels apart starting 50
// pixels down, a time scale between the left and right paddings and d3-style "nice" ticks.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::gantt {
namespace {

constexpr double kChartWidth = 800;
constexpr double kLeftPadding = 75;
constexpr double kRightPadding = 75;
constexpr double kTopPadding = 50;
constexpr double kBarHeight = 20;
constexpr double kBarGap = 4;
constexpr double kGridTop = 35;
constexpr double kFontSize = 11;
constexpr double kTickFontSize = 10;
constexpr double kTitleFontSize = 18;
constexpr int kSectionStyles = 4;
// Shading every excluded day of a chart spanning decades would draw thousands of slivers.
constexpr Millis kMaxShadedSpan = 3660 * kDay;
// A user's tick interval far too fine for the chart's span falls back to automatic ticks.
constexpr std::size_t kMaxTicks = 500;
constexpr std::size_t kWantedTicks = 10;

enum class Unit { Millisecond, Second, Minute, Hour, Day, Week, Month, Year };

struct Interval {
  Unit unit;
  long step;
  Millis length;  // approximate for months and years, used to pick an interval
};

// d3's time-scale tick intervals.
constexpr std::array<Interval, 17> kIntervals = {{
    {Unit::Second, 1, kSecond}, {Unit::Second, 5, 5 * kSecond}, {Unit::Second, 15, 15 * kSecond},
    {Unit::Second, 30, 30 * kSecond}, {Unit::Minute, 1, kMinute}, {Unit::Minute, 5, 5 * kMinute},
    {Unit::Minute, 15, 15 * kMinute}, {Unit::Minute, 30, 30 * kMinute}, {Unit::Hour, 1, kHour},
    {Unit::Hour, 3, 3 * kHour}, {Unit::Hour, 6, 6 * kHour}, {Unit::Hour, 12, 12 * kHour},
    {Unit::Day, 1, kDay}, {Unit::Day, 2, 2 * kDay}, {Unit::Week, 1, kWeek},
    {Unit::Month, 1, 30 * kDay}, {Unit::Month, 3, 90 * kDay},
}};
constexpr Millis kYear = 365 * kDay;

// 1, 2 or 5 times a power of ten, near `span / count` (d3's tickIncrement).
long nice_step(double span, double count) {
  const double raw = span / count;
  if (raw <= 1) return 1;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  const double error = raw / power;
  const double factor = error >= 7.07 ? 10 : error >= 3.16 ? 5 : error >= 1.41 ? 2 : 1;
  return long(factor * power);
}

Interval pick_interval(Millis span) {
  const double target = double(span) / double(kWantedTicks);
  std::size_t i = 0;
  while (i < kIntervals.size() && double(kIntervals[i].length) <= target) ++i;
  if (i == kIntervals.size()) {
    return {Unit::Year, nice_step(double(span) / double(kYear), double(kWantedTicks)), kYear};
  }
  if (i == 0) return {Unit::Millisecond, nice_step(double(span), double(kWantedTicks)), 1};
  const bool lower = target / double(kIntervals[i - 1].length) < double(kIntervals[i].length) / target;
  return kIntervals[lower ? i - 1 : i];
}

std::vector<Millis> tick_instants(Interval interval, Millis from, Millis to, int week_start) {
  std::vector<Millis> ticks;
  const auto push = [&](Millis t) {
    if (t >= from && t <= to) ticks.push_back(t);
    return ticks.size() <= kMaxTicks;
  };
  switch (interval.unit) {
    case Unit::Millisecond:
    case Unit::Second:
    case Unit::Minute:
    case Unit::Hour: {
      const Millis unit = interval.unit == Unit::Millisecond ? 1 : interval.unit == Unit::Second ? kSecond
                          : interval.unit == Unit::Minute ? kMinute : kHour;
      const Millis step = unit * interval.step;
      Millis t = from / step * step;
      if (t < from) t += step;
      for (; t <= to; t += step) if (!push(t)) break;
      break;
    }
    case Unit::Day:
      for (Millis t = start_of_day(from); t <= to; t += kDay) {
        if ((civil(t).day - 1) % unsigned(interval.step) == 0 && !push(t)) break;
      }
      break;
    case Unit::Week: {
      Millis t = start_of_day(from);
      while (weekday(t) != week_start) t += kDay;
      for (; t <= to; t += kWeek * interval.step) if (!push(t)) break;
      break;
    }
    case Unit::Month:
      for (Millis t = add_months(from, 0); t <= to; t = add_months(t, 1)) {
        if ((civil(t).month - 1) % unsigned(interval.step) == 0 && !push(t)) break;
      }
      break;
    case Unit::Year:
      for (Millis t = add_months(from, -int(civil(from).month) + 1); t <= to; t = add_months(t, 12)) {
        if (civil(t).year % interval.step == 0 && !push(t)) break;
      }
      break;
  }
  return ticks;
}

std::vector<Millis> ticks_for(const Model& model, Millis from, Millis to) {
  if (model.tick_unit_months > 0) {
    auto ticks = tick_instants({Unit::Month, model.tick_unit_months, 30 * kDay}, from, to, model.week_start);
    if (ticks.size() <= kMaxTicks) return ticks;
  } else if (model.tick_step > 0) {
    const Millis step = model.tick_step;
    const Interval interval = step % kWeek == 0 ? Interval{Unit::Week, long(step / kWeek), step}
                              : step % kDay == 0 ? Interval{Unit::Day, long(step / kDay), step}
                                                 : Interval{Unit::Millisecond, long(step), step};
    if (double(to - from) / double(step) <= double(kMaxTicks)) return tick_instants(interval, from, to, model.week_start);
  }
  return tick_instants(pick_interval(to - from), from, to, model.week_start);
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  Millis from = std::numeric_limits<Millis>::max(), to = std::numeric_limits<Millis>::min();
  std::size_t rows = 0;
  for (const Task& t : model.tasks) {
    from = std::min(from, t.start);
    to = std::max(to, t.end);
    rows += t.vertical ? 0 : 1;
  }
  if (model.tasks.empty()) from = 0, to = kDay;
  if (to <= from) to = from + kDay;

  double left = kLeftPadding;
  std::vector<Label> section_labels;
  for (const std::string& name : model.sections) {
    section_labels.push_back(measure_text(name, kFontSize));
    left = std::max(left, section_labels.back().width + 20);
  }
  const double right = std::max(kChartWidth, left + 400) - kRightPadding;
  const auto x_of = [&](Millis t) { return left + double(t - from) / double(to - from) * (right - left); };
  scene.title = measure_text(model.title, kTitleFontSize);
  scene.title_center = {(left + right) / 2, 25 - kTitleFontSize * 0.35};
  scene.grid_top = kGridTop;
  scene.grid_bottom = kTopPadding + double(rows) * (kBarHeight + kBarGap);
  double widest = right + kRightPadding;

  std::size_t row = 0;
  std::vector<std::pair<double, double>> section_rows(model.sections.size(), {1e300, -1e300});
  for (const Task& t : model.tasks) {
    if (t.vertical) {
      scene.markers.push_back({x_of(t.start), measure_text(t.name, kFontSize)});
      continue;
    }
    const double y = kTopPadding + double(row++) * (kBarHeight + kBarGap);
    const int section = std::max(t.section, 0);
    scene.bands.push_back({{0, y - 2, right + kRightPadding / 2, kBarHeight + kBarGap}, section % kSectionStyles});
    if (t.section >= 0) {
      section_rows[std::size_t(t.section)].first = std::min(section_rows[std::size_t(t.section)].first, y);
      section_rows[std::size_t(t.section)].second = std::max(section_rows[std::size_t(t.section)].second, y + kBarHeight);
    }
    BarShape bar;
    bar.milestone = t.milestone;
    bar.done = t.done;
    bar.active = t.active;
    bar.critical = t.critical;
    const double x0 = x_of(t.start), x1 = x_of(t.end);
    bar.box = t.milestone ? Box{(x0 + x1) / 2 - kBarHeight / 2, y, kBarHeight, kBarHeight} : Box{x0, y, std::max(x1 - x0, 1.0), kBarHeight};
    bar.text = measure_label(parse_label(t.name, LabelSyntax::Html), 0, kFontSize);
    const double middle_y = y + kBarHeight / 2;
    const double end_x = bar.box.x + bar.box.width;
    if (!t.milestone && bar.text.width + 10 <= bar.box.width) {
      bar.place = TextPlace::Inside;
      bar.text_center = {bar.box.center_x(), middle_y};
    } else if (end_x + 5 + bar.text.width <= right + kRightPadding || bar.box.x - 5 - bar.text.width < 0) {
      bar.place = TextPlace::Right;
      bar.text_center = {end_x + 5 + bar.text.width / 2, middle_y};
      widest = std::max(widest, end_x + 10 + bar.text.width);
    } else {
      bar.place = TextPlace::Left;
      bar.text_center = {bar.box.x - 5 - bar.text.width / 2, middle_y};
    }
    scene.bars.push_back(std::move(bar));
  }
  for (std::size_t s = 0; s < model.sections.size(); ++s) {
    const auto [top, bottom] = section_rows[s];
    if (top > bottom) continue;
    scene.sections.push_back({section_labels[s], {10 + section_labels[s].width / 2, (top + bottom) / 2}});
  }
  if ((model.excludes_weekends || !model.excluded_weekdays.empty() || !model.excluded_days.empty()) && to - from <= kMaxShadedSpan) {
    for (Millis day = start_of_day(from); day < to; day += kDay) {
      if (!is_excluded(model, day)) continue;
      const double x0 = x_of(std::max(day, from)), x1 = x_of(std::min(day + kDay, to));
      scene.excluded.push_back({x0, scene.grid_top, x1 - x0, scene.grid_bottom - scene.grid_top});
    }
  }
  for (Millis t : ticks_for(model, from, to)) {
    scene.ticks.push_back({x_of(t), measure_plain(format_date(t, model.axis_format), kTickFontSize)});
  }
  for (const Tick& tick : scene.ticks) widest = std::max(widest, tick.x + tick.text.width / 2 + 5);
  scene.width = std::max(widest, scene.title.width + 20);
  scene.height = scene.grid_bottom + 30 + (scene.markers.empty() ? 0 : 20);
  return scene;
}

}  // namespace quillo::mermaid::gantt
