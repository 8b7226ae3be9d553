/*
 * Converts between calendar text and zone-free instants counted in milliseconds from the epoch,
 * using std::chrono's civil calendar for year, month and day. parse_date walks a token format such
 * as YYYY-MM-DD against the text, add_duration shifts an instant by a number and unit, and
 * format_date expands d3-time-format directives. The helpers round days towards negative infinity,
 * so instants before the epoch fall on the right day. The formatter recurses through format_into
 * for the composite %c, %x and %X forms.
 */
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

// C++ `/` truncates towards zero, so this corrects it: for a = -1 and b = kDay, a / b is 0, the
// remainder is non-zero and the signs differ, giving -1, the day before the epoch.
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

// Tries months in calendar order, matching case exactly, and returns 1 to 12.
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

}  // namespace

// floor_div keeps negative instants on their own day: -1 ms is day -1, the day before the epoch.
CivilDate civil(Millis instant) {
  const year_month_day date{sys_days{days{floor_div(instant, kDay)}}};
  return {int(date.year()), unsigned(date.month()), unsigned(date.day())};
}

Millis start_of_day(Millis instant) { return floor_div(instant, kDay) * kDay; }

// c_encoding numbers Sunday 0 to Saturday 6, the order of kWeekdays.
int weekday(Millis instant) {
  return int(std::chrono::weekday{sys_days{days{floor_div(instant, kDay)}}}.c_encoding());
}

// Returns midnight on the first of the month `months` away, which may be negative; starting from
// day 1 keeps the chrono addition valid for every month, and callers add the day and time back.
Millis add_months(Millis instant, int months) {
  const CivilDate date = civil(instant);
  const year_month_day first = year_month_day{year{date.year} / month{date.month} / day{1}} + std::chrono::months{months};
  return Millis(sys_days{first}.time_since_epoch().count()) * kDay;
}

// Each loop pass consumes one format token and its text; any mismatch returns nothing. Fields the
// format lacks keep the defaults, so a time-only format lands on the epoch's day.
std::optional<Millis> parse_date(std::string_view text, std::string_view format) {
  int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
  bool pm = false, has_meridiem = false;
  std::optional<Millis> epoch;
  std::size_t at = 0;
  for (std::size_t f = 0; f < format.size();) {
    const std::string_view rest = format.substr(f);
    // `rest` is taken before `token` advances `f`, so the rest.starts_with checks below still see
    // the whole token and can tell MM from M.
    const auto token = [&](std::string_view t) {
      if (!rest.starts_with(t)) return false;
      f += t.size();
      return true;
    };
    std::optional<int> value;
    // Bracketed text must appear verbatim; a '[' without ']' makes the rest of the format literal.
    if (rest.front() == '[') {
      const std::size_t close = rest.find(']');
      const std::string_view literal = rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1);
      if (text.substr(at, literal.size()) != literal) return std::nullopt;
      at += literal.size();
      f += close == std::string_view::npos ? rest.size() : close + 1;
      continue;
    }
    // Longer tokens are tried first, so YYYY is not read as YY twice nor MMMM as MM twice.
    if (token("YYYY")) {
      const bool negative = at < text.size() && text[at] == '-';
      if (negative) ++at;
      if (!(value = digits(text, at, 4, 4))) return std::nullopt;
      y = negative ? -*value : *value;
    } else if (token("YY")) {
      if (!(value = digits(text, at, 2, 2))) return std::nullopt;
      // Two-digit years pivot at 68: 68 becomes 2068 and 69 becomes 1969.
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
      // Fractions scale by digit count: "5" is 500 ms, "05" is 50 and "005" is 5.
      ms = *value * (at - start == 1 ? 100 : at - start == 2 ? 10 : 1);
    } else if (token("A") || token("a")) {
      const std::string_view mark = text.substr(at, 2);
      if (mark != "AM" && mark != "PM" && mark != "am" && mark != "pm") return std::nullopt;
      has_meridiem = true;
      pm = mark[0] == 'P' || mark[0] == 'p';
      at += 2;
    } else if (token("X") || token("x")) {
      // X reads signed seconds and x milliseconds; the bound keeps the millisecond product in
      // range.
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
  // The whole text must be consumed, and an epoch token overrides every other parsed field.
  if (at != text.size()) return std::nullopt;
  if (epoch) return epoch;
  // 12 AM becomes hour 0, 12 PM stays 12 and 3 PM becomes 15.
  if (has_meridiem) h = h % 12 + (pm ? 12 : 0);
  // Day validity, leap days included, is left to year_month_day::ok below; an hour of 24 passes
  // and rolls into the next day.
  if (y < kMinYear || y > kMaxYear || mo < 1 || mo > 12 || h > 24 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day date{year{y} / month{unsigned(mo)} / day{unsigned(d)}};
  if (!date.ok()) return std::nullopt;
  return from_civil(y, unsigned(mo), unsigned(d)) + h * kHour + mi * kMinute + s * kSecond + ms;
}

// Takes a decimal number directly followed by its unit; no digits, a second '.' as in "1.2.3", or
// an unknown unit gives nothing.
std::optional<Millis> add_duration(Millis start, std::string_view text) {
  std::size_t number_end = 0;
  while (number_end < text.size() && ((text[number_end] >= '0' && text[number_end] <= '9') || text[number_end] == '.')) ++number_end;
  double amount = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + number_end, amount);
  if (number_end == 0 || status != std::errc() || end != text.data() + number_end) return std::nullopt;
  const std::string_view unit = text.substr(number_end);
  // A chart spans at most a few thousand years; larger amounts are not durations of a task.
  if (!std::isfinite(amount) || amount > 1e7) return std::nullopt;
  // Whole months go through add_months, then the original day and time of day are added back, so
  // 31 January plus 1M is 1 February plus 30 days, 3 March in a non-leap year. Each fractional
  // month counts 30 days, so 1.5M adds 15 more.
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
  // Fixed-length units; llround gives the nearest millisecond, so 1.5h is 5,400,000 ms.
  return start + Millis(std::llround(amount * double(scale)));
}

namespace {

// d3's pad(): the sign, then `fill` up to `width` characters; an empty fill pads nothing.
void append_d3(std::string& out, long long value, std::string_view fill, int width) {
  // The width counts digits only and the fill repeats per missing digit: 7 with "0" and width 2
  // gives "07", and -7 gives "-07".
  const std::string text = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = int(text.size()); i < width && !fill.empty(); ++i) out += fill;
  out += text;
}

// The Thursday of `instant`'s ISO week (Monday to Sunday): its year is the ISO year and its
// day of the year counts the ISO week.
Millis iso_thursday(Millis instant) {
  // Sunday (0) goes back three days to its week's Thursday, Wednesday (3) forward one, Thursday
  // stays.
  const Millis day = start_of_day(instant);
  const int dow = weekday(day);
  return day + Millis(dow == 0 ? -3 : 4 - dow) * kDay;
}

int day_of_year(Millis instant) {
  return int((start_of_day(instant) - from_civil(civil(instant).year, 1, 1)) / kDay);  // 0-based
}

void format_into(std::string& out, Millis instant, std::string_view format);

// One directive of d3-time-format's en-US locale, with the padding `fill`. The locale's date
// and time forms (%c, %x, %X) are written with the other directives.
bool format_directive(std::string& out, Millis instant, char directive, std::string_view fill) {
  // The offset into the day is never negative because start_of_day floors, so hour, minute and
  // second stay in range.
  const CivilDate date = civil(instant);
  const Millis in_day = instant - start_of_day(instant);
  const long long hour = in_day / kHour, minute = in_day % kHour / kMinute, second = in_day % kMinute / kSecond;
  const int dow = weekday(instant);
  switch (directive) {
    case 'a': out += kWeekdays[std::size_t(dow)].substr(0, 3); return true;
    case 'A': out += kWeekdays[std::size_t(dow)]; return true;
    case 'b': out += kMonths[date.month - 1].substr(0, 3); return true;
    case 'B': out += kMonths[date.month - 1]; return true;
    case 'c': format_into(out, instant, "%-m/%-d/%Y, %-I:%M:%S %p"); return true;
    case 'x': format_into(out, instant, "%-m/%-d/%Y"); return true;
    case 'X': format_into(out, instant, "%-I:%M:%S %p"); return true;
    case 'd': append_d3(out, date.day, fill, 2); return true;
    case 'e': append_d3(out, date.day, fill, 2); return true;
    // Microseconds: the millisecond part padded to three digits and then three zeros, so 7 ms
    // writes "007000".
    case 'f': append_d3(out, in_day % kSecond, fill, 3); out += "000"; return true;
    case 'g': append_d3(out, civil(iso_thursday(instant)).year % 100, fill, 2); return true;
    case 'G': append_d3(out, civil(iso_thursday(instant)).year % 10000, fill, 4); return true;
    case 'H': append_d3(out, hour, fill, 2); return true;
    // Hour 0 shows as 12 and 13 as 1.
    case 'I': append_d3(out, hour % 12 == 0 ? 12 : hour % 12, fill, 2); return true;
    case 'j': append_d3(out, day_of_year(instant) + 1, fill, 3); return true;
    case 'L': append_d3(out, in_day % kSecond, fill, 3); return true;
    case 'm': append_d3(out, date.month, fill, 2); return true;
    case 'M': append_d3(out, minute, fill, 2); return true;
    case 'p': out += hour < 12 ? "AM" : "PM"; return true;
    case 'q': out += std::to_string((date.month - 1) / 3 + 1); return true;
    case 'Q': out += std::to_string(instant); return true;
    case 's': out += std::to_string(floor_div(instant, kSecond)); return true;
    case 'S': append_d3(out, second, fill, 2); return true;
    case 'u': out += std::to_string(dow == 0 ? 7 : dow); return true;
    // Sunday-based week: days before the year's first Sunday are week 0. With 1 January a
    // Wednesday (dow 3), (0 + 7 - 3) / 7 is 0, and the Sunday on day 4 gives (4 + 7 - 0) / 7 = 1.
    case 'U': append_d3(out, (day_of_year(instant) + 7 - dow) / 7, fill, 2); return true;
    case 'V': append_d3(out, day_of_year(iso_thursday(instant)) / 7 + 1, fill, 2); return true;
    case 'w': out += std::to_string(dow); return true;
    // (dow + 6) % 7 renumbers Monday 0 to Sunday 6, making this the Monday-based count.
    case 'W': append_d3(out, (day_of_year(instant) + 7 - (dow + 6) % 7) / 7, fill, 2); return true;
    case 'y': append_d3(out, date.year % 100, fill, 2); return true;
    // C++ `%` keeps the dividend's sign, so a negative year writes its sign before the padded
    // digits.
    case 'Y': append_d3(out, date.year % 10000, fill, 4); return true;
    case 'Z': out += "+0000"; return true;  // instants are zone-free
    case '%': out += '%'; return true;
    default: return false;
  }
}

void format_into(std::string& out, Millis instant, std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // As d3 does: a padding modifier may follow the '%' (`-` none, `_` spaces, `0` zeros); %e
    // pads with spaces by default, every other directive with zeros.
    if (++i == format.size()) break;
    char directive = format[i];
    std::string_view fill;
    const bool modified = directive == '-' || directive == '_' || directive == '0';
    if (modified) {
      fill = directive == '-' ? "" : directive == '_' ? " " : "0";
      if (++i == format.size()) break;
      directive = format[i];
    } else {
      fill = directive == 'e' ? " " : "0";
    }
    // An unknown directive stands for itself, without its '%'.
    if (!format_directive(out, instant, directive, fill)) out += directive;
  }
}

}  // namespace

std::string format_date(Millis instant, std::string_view format) {
  std::string out;
  format_into(out, instant, format);
  return out;
}

}  // namespace quillo::mermaid::gantt
