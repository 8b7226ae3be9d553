#pragma once
// Calendar arithmetic for Gantt charts: instants are milliseconds since 1970-01-01 in a zone-free
// calendar (what the chart's author wrote is what is drawn), read with Day.js format tokens and
// written with strftime-style axis formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mermaid::gantt {

using Millis = std::int64_t;
inline constexpr Millis kSecond = 1000;
inline constexpr Millis kMinute = 60 * kSecond;
inline constexpr Millis kHour = 60 * kMinute;
inline constexpr Millis kDay = 24 * kHour;
inline constexpr Millis kWeek = 7 * kDay;

/// Reads `text` with the Day.js tokens of `format` (YYYY YY MMMM MMM MM M DD D HH H hh h mm m
/// ss s SSS A a X x and [literal] text); the whole text must match. Without a date part the
/// day is 1970-01-01, so charts of times of day draw the same every day.
std::optional<Millis> parse_date(std::string_view text, std::string_view format);

/// The instant `amount` units after `start`, for a duration like "3d", "1.5w", "2h", "30m",
/// "10s", "250ms", "2M" or "1y"; nullopt when `text` is not a duration.
std::optional<Millis> add_duration(Millis start, std::string_view text);

/// `instant` written with d3-time-format's directives in its en-US locale (%a %A %b %B %c %d %e
/// %f %g %G %H %I %j %L %m %M %p %q %Q %s %S %u %U %V %w %W %x %X %y %Y %Z %%) and padding
/// modifiers (%-d, %_d, %0d); other characters are copied, an unknown directive without its '%'.
std::string format_date(Millis instant, std::string_view format);

/// Midnight at the start of `instant`'s day.
Millis start_of_day(Millis instant);
/// 0 for Sunday through 6 for Saturday.
int weekday(Millis instant);
/// The first instant of `instant`'s month, `months` months later (may be negative).
Millis add_months(Millis instant, int months);
/// Year, month (1-12) and day (1-31) of `instant`.
struct CivilDate {
  int year;
  unsigned month;
  unsigned day;
};
CivilDate civil(Millis instant);

}  // namespace quillo::mermaid::gantt
