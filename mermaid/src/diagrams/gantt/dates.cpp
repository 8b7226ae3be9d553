#include "dates.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

namespace quillo::mermaid::gantt {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March", "April", "May", "June", "July",
                                                      "August", "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Years outside this range are no real chart's and would overflow the millisecond arithmetic.
constexpr int kMinYear = -9999;
constexpr int kMaxYear = 9999;

Millis floor_div(Millis a, Millis b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Millis from_civil(int y, unsigned m, unsigned d) {
  const sys_days days{year{y} / month{m} / day{d}};
  return Millis(days.time_since_epoch().count()) * kDay;
}

// Reads up to `max_digits` digits (at least one) from `text` at `at`.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t min_digits, std::size_t max_digits) {
  std::size_t end = at;
  while (end < text.size() && end - at < max_digits && text[end] >= '0' && text[end] <= '9') ++end;
  if (end - at < min_digits) return std::nullopt;
  int value = 0;
  std::from_chars(text.data() + at, text.data() + end, value);
  at = end;
  return value;
}

std::optional<int> month_name(std::string_view text, std::size_t& at, bool full) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    const std::string_view name = full ? kMonths[i] : kMonths[i].substr(0, 3);
    if (text.substr(at, name.size()) == name) {
      at += name.size();
      return int(i) + 1;
    }
  }
  return std::nullopt;
}

void append_padded(std::string& out, long value, int width, char pad = '0') {
  std::string digits_text = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = int(digits_text.size()); i < width; ++i) out += pad;
  out += digits_text;
}

}  // namespace

CivilDate civil(Millis instant) {
  const year_month_day date{sys_days{days{floor_div(instant, kDay)}}};
  return {int(date.year()), unsigned(date.month()), unsigned(date.day())};
}

Millis start_of_day(Millis instant) { return floor_div(instant, kDay) * kDay; }

int weekday(Millis instant) {
  return int(std::chrono::weekday{sys_days{days{floor_div(instant, kDay)}}}.c_encoding());
}

Millis add_months(Millis instant, int months) {
  const CivilDate date = civil(instant);
  const year_month_day first = year_month_day{year{date.year} / month{date.month} / day{1}} + std::chrono::months{months};
  return Millis(sys_days{first}.time_since_epoch().count()) * kDay;
}

std::optional<Millis> parse_date(std::string_view text, std::string_view format) {
  int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
  bool pm = false, has_meridiem = false;
  std::optional<Millis> epoch;
  std::size_t at = 0;
  for (std::size_t f = 0; f < format.size();) {
    const std::string_view rest = format.substr(f);
    const auto token = [&](std::string_view t) {
      if (!rest.starts_with(t)) return false;
      f += t.size();
      return true;
    };
    std::optional<int> value;
    if (rest.front() == '[') {
      const std::size_t close = rest.find(']');
      const std::string_view literal = rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1);
      if (text.substr(at, literal.size()) != literal) return std::nullopt;
      at += literal.size();
      f += close == std::string_view::npos ? rest.size() : close + 1;
      continue;
    }
    if (token("YYYY")) {
      const bool negative = at < text.size() && text[at] == '-';
      if (negative) ++at;
      if (!(value = digits(text, at, 4, 4))) return std::nullopt;
      y = negative ? -*value : *value;
    } else if (token("YY")) {
      if (!(value = digits(text, at, 2, 2))) return std::nullopt;
      y = *value > 68 ? 1900 + *value : 2000 + *value;
    } else if (token("MMMM") || token("MMM")) {
      if (!(value = month_name(text, at, rest.starts_with("MMMM")))) return std::nullopt;
      mo = *value;
    } else if (token("MM") || token("M")) {
      if (!(value = digits(text, at, rest.starts_with("MM") ? 2 : 1, 2))) return std::nullopt;
      mo = *value;
    } else if (token("DD") || token("D")) {
      if (!(value = digits(text, at, rest.starts_with("DD") ? 2 : 1, 2))) return std::nullopt;
      d = *value;
    } else if (token("HH") || token("H") || token("hh") || token("h")) {
      const bool two = rest.starts_with("HH") || rest.starts_with("hh");
      if (!(value = digits(text, at, two ? 2 : 1, 2))) return std::nullopt;
      h = *value;
    } else if (token("mm") || token("m")) {
      if (!(value = digits(text, at, rest.starts_with("mm") ? 2 : 1, 2))) return std::nullopt;
      mi = *value;
    } else if (token("ss") || token("s")) {
      if (!(value = digits(text, at, rest.starts_with("ss") ? 2 : 1, 2))) return std::nullopt;
      s = *value;
    } else if (token("SSS") || token("SS") || token("S")) {
      const std::size_t start = at;
      if (!(value = digits(text, at, 1, 3))) return std::nullopt;
      ms = *value * (at - start == 1 ? 100 : at - start == 2 ? 10 : 1);
    } else if (token("A") || token("a")) {
      const std::string_view mark = text.substr(at, 2);
      if (mark != "AM" && mark != "PM" && mark != "am" && mark != "pm") return std::nullopt;
      has_meridiem = true;
      pm = mark[0] == 'P' || mark[0] == 'p';
      at += 2;
    } else if (token("X") || token("x")) {
      const bool seconds = rest.front() == 'X';
      long long number = 0;
      const auto [end, status] = std::from_chars(text.data() + at, text.data() + text.size(), number);
      if (status != std::errc() || std::llabs(number) > (seconds ? 300'000'000'000LL : 300'000'000'000'000LL)) return std::nullopt;
      at = std::size_t(end - text.data());
      epoch = seconds ? number * kSecond : number;
    } else {
      if (at >= text.size() || text[at] != rest.front()) return std::nullopt;
      ++at;
      ++f;
    }
  }
  if (at != text.size()) return std::nullopt;
  if (epoch) return epoch;
  if (has_meridiem) h = h % 12 + (pm ? 12 : 0);
  if (y < kMinYear || y > kMaxYear || mo < 1 || mo > 12 || h > 24 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day date{year{y} / month{unsigned(mo)} / day{unsigned(d)}};
  if (!date.ok()) return std::nullopt;
  return from_civil(y, unsigned(mo), unsigned(d)) + h * kHour + mi * kMinute + s * kSecond + ms;
}

std::optional<Millis> add_duration(Millis start, std::string_view text) {
  std::size_t number_end = 0;
  while (number_end < text.size() && ((text[number_end] >= '0' && text[number_end] <= '9') || text[number_end] == '.')) ++number_end;
  double amount = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + number_end, amount);
  if (number_end == 0 || status != std::errc() || end != text.data() + number_end) return std::nullopt;
  const std::string_view unit = text.substr(number_end);
  // A chart spans at most a few thousand years; larger amounts are not durations of a task.
  if (!std::isfinite(amount) || amount > 1e7) return std::nullopt;
  if (unit == "M" || unit == "y") {
    const double months = unit == "M" ? amount : amount * 12;
    const int whole = int(months);
    const Millis base = add_months(start, whole) + (start - start_of_day(start)) +
                        (Millis(civil(start).day) - 1) * kDay;
    return base + Millis((months - whole) * 30 * double(kDay));
  }
  Millis scale = 0;
  if (unit == "ms") scale = 1;
  else if (unit == "s") scale = kSecond;
  else if (unit == "m") scale = kMinute;
  else if (unit == "h") scale = kHour;
  else if (unit == "d") scale = kDay;
  else if (unit == "w") scale = kWeek;
  else return std::nullopt;
  return start + Millis(std::llround(amount * double(scale)));
}

std::string format_date(Millis instant, std::string_view format) {
  const CivilDate date = civil(instant);
  const Millis in_day = instant - start_of_day(instant);
  const long hour = long(in_day / kHour), minute = long(in_day % kHour / kMinute), second = long(in_day % kMinute / kSecond);
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    char directive = format[++i];
    // d3's padding modifiers: %-d (none), %_d (space), %0d (zero).
    char pad = '0';
    if ((directive == '-' || directive == '_' || directive == '0') && i + 1 < format.size()) {
      pad = directive == '-' ? '\0' : directive == '_' ? ' ' : '0';
      directive = format[++i];
    }
    const int width = pad == '\0' ? 0 : 2;
    switch (directive) {
      case 'Y': append_padded(out, date.year, 4); break;
      case 'y': append_padded(out, ((date.year % 100) + 100) % 100, 2); break;
      case 'm': append_padded(out, long(date.month), width, pad); break;
      case 'd': append_padded(out, long(date.day), width, pad); break;
      case 'e': append_padded(out, long(date.day), pad == '\0' ? 0 : 2, pad == '0' ? ' ' : pad); break;
      case 'H': append_padded(out, hour, width, pad); break;
      case 'I': append_padded(out, hour % 12 == 0 ? 12 : hour % 12, width, pad); break;
      case 'M': append_padded(out, minute, width, pad); break;
      case 'S': append_padded(out, second, width, pad); break;
      case 'L': append_padded(out, long(in_day % kSecond), 3); break;
      case 'p': out += hour < 12 ? "AM" : "PM"; break;
      case 'b': out += kMonths[date.month - 1].substr(0, 3); break;
      case 'B': out += kMonths[date.month - 1]; break;
      case 'a': out += kWeekdays[std::size_t(weekday(instant))].substr(0, 3); break;
      case 'A': out += kWeekdays[std::size_t(weekday(instant))]; break;
      case 'j': {
        const Millis jan1 = from_civil(date.year, 1, 1);
        append_padded(out, long((start_of_day(instant) - jan1) / kDay + 1), 3);
        break;
      }
      case '%': out += '%'; break;
      default:
        out += '%';
        out += directive;
    }
  }
  return out;
}

}  // namespace quillo::mermaid::gantt
