// Gantt geometry after Mermaid's: an 800-pixel chart, 20-pixel bars 4 pixels apart starting 50
// pixels down, a time scale between the left and right paddings and d3-style "nice" ticks.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <set>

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

// Fewest pixels between neighbouring tick labels, about a space at their size.
constexpr double kTickLabelGap = 3;

// d3 labels every tick, so a fine interval (a user's `tickInterval 1day` over months, or
// labels as wide as the space between ticks) writes labels over each other. Every k-th tick
// keeps its label, k chosen so the widest label fits the usual spacing; a label still touching
// the last one kept (two-day ticks meet at a month's end, the 31st and the 1st) is left out too.
// Grid lines stay for every tick.
void thin_tick_labels(std::vector<Tick>& ticks) {
  if (ticks.size() < 2) return;
  std::vector<double> spacings;
  double widest = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    widest = std::max(widest, ticks[i].text.width);
    if (i > 0) spacings.push_back(ticks[i].x - ticks[i - 1].x);
  }
  const auto middle = spacings.begin() + std::ptrdiff_t(spacings.size() / 2);
  std::nth_element(spacings.begin(), middle, spacings.end());
  const double usual = *middle;
  const std::size_t stride =
      usual > 0 ? std::size_t(std::clamp(std::ceil((widest + kTickLabelGap) / usual), 1.0, double(ticks.size()))) : ticks.size();
  double kept_right = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    Tick& tick = ticks[i];
    if (i % stride != 0 || tick.x - tick.text.width / 2 < kept_right + kTickLabelGap) {
      tick.text = Label{};
      continue;
    }
    kept_right = tick.x + tick.text.width / 2;
  }
}

// The row of each task (vertical markers take none). In compact mode each section packs its
// tasks, by start, into the first of its rows that is free by then, as Mermaid does.
std::vector<std::size_t> task_rows(const Model& model, std::size_t& rows) {
  std::vector<std::size_t> row_of(model.tasks.size(), 0);
  rows = 0;
  if (!model.compact) {
    for (std::size_t i = 0; i < model.tasks.size(); ++i) {
      if (!model.tasks[i].vertical) row_of[i] = rows++;
    }
    return row_of;
  }
  std::map<int, std::size_t> section_slot;  // section -> its place in order of first task
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < model.tasks.size(); ++i) {
    if (model.tasks[i].vertical) continue;
    const auto [slot, added] = section_slot.try_emplace(model.tasks[i].section, members.size());
    if (added) members.emplace_back();
    members[slot->second].push_back(i);
  }
  for (std::vector<std::size_t>& tasks : members) {
    std::stable_sort(tasks.begin(), tasks.end(), [&](std::size_t a, std::size_t b) { return model.tasks[a].start < model.tasks[b].start; });
    // Starts only grow, so a row once free stays free until it is given a task again.
    using Busy = std::pair<Millis, std::size_t>;  // when the row's last task ends, the row
    std::priority_queue<Busy, std::vector<Busy>, std::greater<>> busy;
    std::set<std::size_t> free;
    std::size_t used = 0;
    for (std::size_t i : tasks) {
      while (!busy.empty() && busy.top().first <= model.tasks[i].start) {
        free.insert(busy.top().second);
        busy.pop();
      }
      std::size_t row = used;
      if (free.empty()) {
        ++used;
      } else {
        row = *free.begin();
        free.erase(free.begin());
      }
      busy.emplace(model.tasks[i].end, row);
      row_of[i] = rows + row;
    }
    rows += used;
  }
  return row_of;
}

// A label too wide for its bar goes right of it when it fits in the chart, else left when it
// stays clear of the section titles, else right with the picture widened. A side where the label
// would cover the next bar of its row (compact mode) is taken only when the other is no better.
void place_labels(std::vector<BarShape>& bars, double chart_right, double left_limit, double& widest) {
  std::vector<std::size_t> order(bars.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return bars[a].box.y != bars[b].box.y ? bars[a].box.y < bars[b].box.y : bars[a].box.x < bars[b].box.x;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    BarShape& bar = bars[order[k]];
    const double middle_y = bar.box.center_y(), width = bar.text.width;
    if (!bar.milestone && width + 10 <= bar.box.width) {
      bar.place = TextPlace::Inside;
      bar.text_center = {bar.box.center_x(), middle_y};
      continue;
    }
    const auto neighbour = [&](std::size_t at) { return bars[order[at]].box.y == bar.box.y ? &bars[order[at]].box : nullptr; };
    const Box* next = k + 1 < order.size() ? neighbour(k + 1) : nullptr;
    const Box* previous = k > 0 ? neighbour(k - 1) : nullptr;
    const double end_x = bar.box.x + bar.box.width;
    const bool right_clear = next == nullptr || end_x + 10 + width <= next->x;
    const bool left_clear = previous == nullptr || previous->x + previous->width <= bar.box.x - 10 - width;
    const bool right_fits = end_x + 5 + width <= chart_right;
    const bool left_fits = bar.box.x - 5 - width >= left_limit;
    bool to_right = true;
    if (!(right_fits && right_clear)) to_right = !(left_fits && left_clear) && (right_clear || !left_fits);
    if (to_right) {
      bar.place = TextPlace::Right;
      bar.text_center = {end_x + 5 + width / 2, middle_y};
      widest = std::max(widest, end_x + 10 + width);
    } else {
      bar.place = TextPlace::Left;
      bar.text_center = {bar.box.x - 5 - width / 2, middle_y};
    }
  }
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  Scene scene;
  Millis from = std::numeric_limits<Millis>::max(), to = std::numeric_limits<Millis>::min();
  for (const Task& t : model.tasks) {
    from = std::min(from, t.start);
    to = std::max(to, t.end);
  }
  std::size_t rows = 0;
  const std::vector<std::size_t> row_of = task_rows(model, rows);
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

  std::vector<bool> banded(rows, false);
  std::vector<std::pair<double, double>> section_rows(model.sections.size(), {1e300, -1e300});
  for (std::size_t i = 0; i < model.tasks.size(); ++i) {
    const Task& t = model.tasks[i];
    if (t.vertical) {
      Marker marker{x_of(t.start), measure_text(t.name, kFontSize), 0};
      // The label is centred under its line unless that would cut it at the picture's left edge.
      marker.text_x = std::max(marker.x, marker.text.width / 2 + 2);
      widest = std::max(widest, marker.text_x + marker.text.width / 2 + 5);
      scene.markers.push_back(std::move(marker));
      continue;
    }
    const double y = kTopPadding + double(row_of[i]) * (kBarHeight + kBarGap);
    const int section = std::max(t.section, 0);
    if (!banded[row_of[i]]) {
      banded[row_of[i]] = true;
      scene.bands.push_back({{0, y - 2, right + kRightPadding / 2, kBarHeight + kBarGap}, section % kSectionStyles});
    }
    if (t.section >= 0) {
      section_rows[std::size_t(t.section)].first = std::min(section_rows[std::size_t(t.section)].first, y);
      section_rows[std::size_t(t.section)].second = std::max(section_rows[std::size_t(t.section)].second, y + kBarHeight);
    }
    BarShape bar;
    bar.milestone = t.milestone;
    bar.done = t.done;
    bar.active = t.active;
    bar.critical = t.critical;
    const double x0 = x_of(t.start), x1 = x_of(t.drawn_end);
    bar.box = t.milestone ? Box{(x0 + x1) / 2 - kBarHeight / 2, y, kBarHeight, kBarHeight} : Box{x0, y, std::max(x1 - x0, 1.0), kBarHeight};
    bar.text = measure_label(parse_label(t.name, LabelSyntax::Html), 0, kFontSize);
    scene.bars.push_back(std::move(bar));
  }
  double section_edge = 0;
  for (const Label& label : section_labels) section_edge = std::max(section_edge, 10 + label.width + 5);
  place_labels(scene.bars, right + kRightPadding, section_edge, widest);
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
  thin_tick_labels(scene.ticks);
  for (const Tick& tick : scene.ticks) widest = std::max(widest, tick.x + tick.text.width / 2 + 5);
  scene.width = std::max(widest, scene.title.width + 20);
  scene.height = scene.grid_bottom + 30 + (scene.markers.empty() ? 0 : 20);
  return scene;
}

}  // namespace quillo::mermaid::gantt
