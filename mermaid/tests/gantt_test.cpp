/*
 * Tests the gantt chart code in layers: date parsing and formatting, parsing text into a Model of
 * resolved task times, and laying out a Scene of bars, ticks, section titles and markers. The file
 * ends with rendered SVG goldens and oversized or malformed inputs. The helpers wrap the shared
 * test support, so a test can get the expected result, a Model that fails the test on error, or a
 * laid-out Scene. Times are Millis, built from constants such as kDay and kHour.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/gantt/dates.hpp"
#include "diagrams/gantt/model.hpp"
#include "diagrams/gantt/scene.hpp"

namespace quillo::mermaid::gantt {
namespace {

using testing::expect_golden;
using testing::svg_of;

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// value() throws if layout fails, which fails the test. The empty braces pass default layout
// options.
Scene laid_out(const Model& model) { return lay_out(model, {}).value(); }

// Dereferences without checking, so it is only for dates known to parse.
Millis day(std::string_view iso) { return *parse_date(iso, "YYYY-MM-DD"); }

// parse_date takes Day.js style tokens. An impossible date such as February 30th gives nullopt, as
// do trailing characters and a two-digit year where YYYY is required. A format with only a time
// gives an offset from zero, and X reads whole seconds into milliseconds.
TEST(GanttDates, ReadsDayJsFormats) {
  struct Case {
    std::string_view text, format;
    std::optional<Millis> expected;
  } cases[] = {
      {"2014-01-01", "YYYY-MM-DD", 1388534400000},
      {"01/02/2014", "DD/MM/YYYY", 1391212800000},
      {"17:49", "HH:mm", 17 * kHour + 49 * kMinute},
      {"1900", "YYYY", -2208988800000},
      {"Mar 5, 24", "MMM D, YY", 1709596800000},
      {"5 PM", "h A", 17 * kHour},
      {"1700000000", "X", 1700000000000},
      {"2014-02-30", "YYYY-MM-DD", std::nullopt},
      {"2014-01-01x", "YYYY-MM-DD", std::nullopt},
      {"14-01-01", "YYYY-MM-DD", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text, c.format), c.expected) << c.text << " / " << c.format;
}

// add_duration reads a number, which may be fractional, and a unit: '1.5h' is 90 minutes and
// '250ms' is 250. A month is a calendar step, from 15 January to 15 February. An unknown unit or a
// missing number gives nullopt.
TEST(GanttDates, DurationsAndAxisFormats) {
  const Millis start = day("2024-01-31");
  EXPECT_EQ(add_duration(start, "2d"), start + 2 * kDay);
  EXPECT_EQ(add_duration(start, "1w"), start + kWeek);
  EXPECT_EQ(add_duration(start, "1.5h"), start + 90 * kMinute);
  EXPECT_EQ(add_duration(start, "250ms"), start + 250);
  EXPECT_EQ(add_duration(day("2024-01-15"), "1M"), day("2024-02-15"));
  EXPECT_EQ(add_duration(start, "3x"), std::nullopt);
  EXPECT_EQ(add_duration(start, "d"), std::nullopt);
  // %e pads the day with a space (' 5'), %-d drops the padding, and %j is the day of the year: 31
  // + 29 + 5 gives 065 in this leap year.
  EXPECT_EQ(format_date(day("2024-03-05") + 14 * kHour + 7 * kMinute, "%Y-%m-%d %H:%M %b %a %e %-d %y %j"),
            "2024-03-05 14:07 Mar Tue  5 5 24 065");
}

TEST(GanttDates, EveryD3Directive) {
  // The instant carries 123 milliseconds so that %L (123) and %f (in microseconds, 123000) can be
  // told apart.
  const Millis instant = day("2024-03-05") + 14 * kHour + 7 * kMinute + 9 * kSecond + 123;  // a Tuesday
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"%a %A %b %B", "Tue Tuesday Mar March"},
      {"%c", "3/5/2024, 2:07:09 PM"},
      {"%x|%X", "3/5/2024|2:07:09 PM"},
      {"%d %e %f %H %I %j %L", "05  5 123000 14 02 065 123"},
      {"%m %M %p %q %S", "03 07 PM 1 09"},
      {"%Q %s", "1709647629123 1709647629"},
      {"%u %w %U %W %V %G %g", "2 2 09 10 10 2024 24"},
      {"%y %Y %Z %%", "24 2024 +0000 %"},
      // Padding modifiers: none, spaces, zeros.
      {"%-d %-m %-j %-H %_d %_m %0e %-e", "5 3 65 14  5  3 05 5"},
      // An unknown directive stands for its letter; a lone '%' at the end is dropped.
      {"%k %", "k "},
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(format_date(instant, format), expected) << format;
  // ISO weeks belong to the year of their Thursday; Sunday- and Monday-based weeks start at 00.
  EXPECT_EQ(format_date(day("2021-01-01"), "%U %W %V %G %j"), "00 00 53 2020 001");
  EXPECT_EQ(format_date(day("2024-12-30"), "%U %W %V %G %g"), "52 53 01 2025 25");
  // Instants before zero stay negative: one day before gives -86400 seconds and falls in 1969.
  EXPECT_EQ(format_date(-kDay, "%s %Q %Y"), "-86400 -86400000 1969");
}

// Traced: apple starts on the 20th and lasts a week, so it ends on 07-27. cherry waits for both b
// (ending 07-24) and a (ending 07-27), so it starts at the later one, 07-27. kiwi runs until the
// earlier start of b and c, which is 07-23. next has no start and begins where kiwi ends. later
// names z, which is written below it, and still starts at z's end, 08-03.
TEST(GanttParse, ResolvesStartsEndsAndDependencies) {
  const Model model = parsed(
      "gantt\ndateFormat YYYY-MM-DD\nsection A\napple :a, 2017-07-20, 1w\nbanana :crit, b, 2017-07-23, 1d\n"
      "cherry :active, c, after b a, 1d\nkiwi :d, 2017-07-20, until b c\nnext :2d\nlater : after z, 1d\nlast :z, 2017-08-01, 2017-08-03\n");
  ASSERT_EQ(model.tasks.size(), 7u);
  EXPECT_EQ(model.tasks[0].end, day("2017-07-27"));
  EXPECT_TRUE(model.tasks[1].critical);
  EXPECT_EQ(model.tasks[2].start, day("2017-07-27"));
  EXPECT_TRUE(model.tasks[2].active);
  EXPECT_EQ(model.tasks[3].end, day("2017-07-23"));
  EXPECT_EQ(model.tasks[4].start, model.tasks[3].end);
  EXPECT_EQ(model.tasks[5].start, day("2017-08-03"));
  EXPECT_EQ(model.tasks[1].section, 0);
}

TEST(GanttParse, ExcludedDaysLengthenTasks) {
  const Model model = parsed("gantt\nexcludes weekends, 2024-01-10\nwork :2024-01-05, 3d\n");
  // Three working days from Friday the 5th: Friday, then Monday and Tuesday after the weekend.
  // The excluded 10th right at the end pushes what follows one more day, as in Mermaid, but the
  // bar is drawn to the 10th.
  EXPECT_EQ(model.tasks[0].drawn_end, day("2024-01-10"));
  EXPECT_EQ(model.tasks[0].end, day("2024-01-11"));
  // With Monday the 8th off as well they are Friday, Tuesday and Wednesday.
  const Model holiday = parsed("gantt\nexcludes weekends, 2024-01-08\nwork :2024-01-05, 3d\n");
  EXPECT_EQ(holiday.tasks[0].end, day("2024-01-11"));
}

TEST(GanttParse, TasksOfHoursNearExcludedDays) {
  struct Case {
    std::string_view task;
    Millis end, drawn_end;
  } cases[] = {
      // On a Saturday: a task shorter than a day is not moved.
      {"2024-01-06 10:00, 2h", day("2024-01-06") + 12 * kHour, day("2024-01-06") + 12 * kHour},
      // On the Monday after the weekend.
      {"2024-01-08 09:00, 4h", day("2024-01-08") + 13 * kHour, day("2024-01-08") + 13 * kHour},
      // Friday evening into the weekend: each excluded day after the start pushes it a day.
      {"2024-01-05 20:00, 30h", day("2024-01-09") + 2 * kHour, day("2024-01-07") + 2 * kHour},
      {"2024-01-05 09:00, 32h", day("2024-01-08") + 17 * kHour, day("2024-01-06") + 17 * kHour},
  };
  // The time in the date format lets tasks start at a given hour. The 30h case would end on Sunday
  // at 02:00 and is drawn there, but its two weekend days push end to Tuesday at 02:00.
  for (const Case& c : cases) {
    const Model model = parsed("gantt\ndateFormat YYYY-MM-DD HH:mm\nexcludes weekends\nt :" + std::string(c.task) + "\n");
    ASSERT_EQ(model.tasks.size(), 1u);
    EXPECT_EQ(model.tasks[0].end, c.end) << c.task;
    EXPECT_EQ(model.tasks[0].drawn_end, c.drawn_end) << c.task;
  }
}

// Columns point at the field at fault. For example, in 't : 2024-13-01, 1d' column 5 is where the
// bad date starts.
TEST(GanttParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"gantt\nnonsense\n", "line 2, column 1: expected a task 'name : data' or a setting such as 'dateFormat'"},
      {"gantt\nt : a, b, c, d\n", "line 2, column 4: expected '[id,] [start,] end' after the task name"},
      {"gantt\nt : 2024-13-01, 1d\n", "line 2, column 5: expected a date in format 'YYYY-MM-DD' or 'after' and task ids"},
      {"gantt\nt : 2024-01-01, soon\n", "line 2, column 17: expected a duration such as '3d', a date in format 'YYYY-MM-DD' or 'until' and task ids"},
      {"gantt\nt : after nobody, 1d\n", "line 2, column 11: unknown task id 'nobody'"},
      {"gantt\nt :a, after a, 1d\n", "line 2, column 7: task 'a' depends on itself"},
      {"gantt\nexcludes someday\n", "line 2, column 10: expected 'weekends', a weekday or a date in format 'YYYY-MM-DD'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(GanttLayout, BarsFollowTheTimeScaleAndTicksAreNice) {
  // The test expects 'after task1' to resolve to the first task, which has no id of its own. two
  // lasts 20 days against one's 10. The milestone is centred on its date, which is where two ends.
  // The chart spans 30 days, so a two-day tick step is a fifth of one's width.
  const Model model = parsed("gantt\ntitle T\nsection S\none :2024-01-01, 10d\ntwo :after task1, 20d\nm :milestone, 2024-01-31, 0d\n");
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.bars.size(), 3u);
  const Box& one = scene.bars[0].box;
  const Box& two = scene.bars[1].box;
  EXPECT_NEAR(one.x + one.width, two.x, 0.01);
  EXPECT_NEAR(two.width, 2 * one.width, 0.01);
  EXPECT_GT(two.y, one.y);
  EXPECT_NEAR(scene.bars[2].box.center_x(), two.x + two.width, 0.01);
  ASSERT_GE(scene.ticks.size(), 3u);
  // Thirty days give a tick every two days, as d3 picks it.
  EXPECT_NEAR(scene.ticks[1].x - scene.ticks[0].x, one.width * 0.2, 0.01);
  // A label placed right of its bar must still end inside the scene.
  for (const BarShape& bar : scene.bars) {
    if (bar.place == TextPlace::Right) {
      EXPECT_LE(bar.text_center.x + bar.text.width / 2, scene.width);
    }
  }
}

// Fine intervals keep every tick's grid line but leave out labels that would overlap.
TEST(GanttLayout, TickLabelsNeverOverlap) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t ticks;
  };
  // ticks counts every tick, labelled or not, and includes the end. 20 days in two-day steps give
  // 11, 90 daily ticks plus the end give 91, and 48 hourly ticks plus the end give 49.
  const Case cases[] = {
      // Two-day ticks of d3 meet at a month's end: the 31st and then the 1st.
      {"two_days_across_a_month_end", "gantt\ndateFormat YYYY-MM-DD\nsection S\na :2024-01-20, 20d\n", 11},
      {"one_day_over_three_months",
       "gantt\ndateFormat YYYY-MM-DD\ntickInterval 1day\nsection S\na :2024-01-01, 90d\n", 91},
      {"hours_with_long_labels",
       "gantt\ndateFormat YYYY-MM-DD HH:mm\naxisFormat %Y-%m-%d %H:%M\ntickInterval 1hour\nsection S\n"
       "a :2024-01-01 00:00, 2d\n",
       49},
  };
  for (const Case& c : cases) {
    const Scene scene = laid_out(parsed(c.text));
    EXPECT_EQ(scene.ticks.size(), c.ticks) << c.name;
    ASSERT_FALSE(scene.ticks.empty()) << c.name;
    // The first tick must keep its label, so skipping labels never leaves the start of the axis
    // unnamed.
    EXPECT_FALSE(scene.ticks.front().text.empty()) << c.name;
    // last_right is the right edge of the previous labelled tick. Each label's left edge must not
    // pass it.
    double last_right = -1e300;
    std::size_t labelled = 0;
    for (const Tick& tick : scene.ticks) {
      if (tick.text.empty()) continue;
      ++labelled;
      EXPECT_GE(tick.x - tick.text.width / 2, last_right) << c.name << " at x " << tick.x;
      last_right = tick.x + tick.text.width / 2;
    }
    // At least four labels must remain, so overlap cannot be avoided by dropping nearly all of
    // them.
    EXPECT_GE(labelled, 4u) << c.name;
  }
}

TEST(GanttLayout, CompactModeSharesRowsWithinASection) {
  const std::string body =
      "gantt\ndateFormat YYYY-MM-DD\nsection One\nA :a1, 2014-01-01, 30d\nB :a2, 2014-01-20, 25d\nC :a3, 2014-02-10, 20d\n"
      "section Two\nD :2014-01-01, 5d\nE :2014-01-06, 5d\n";
  const Scene tall = laid_out(parsed(body));
  // The front matter setting is the only difference between the two scenes.
  const Scene compact = laid_out(parsed("---\ndisplayMode: compact\n---\n" + body));
  ASSERT_EQ(compact.bars.size(), 5u);
  // A and C share a row (C starts after A ends), B needs a second; D and E (touching) share one.
  EXPECT_EQ(compact.bars[0].box.y, compact.bars[2].box.y);
  EXPECT_GT(compact.bars[1].box.y, compact.bars[0].box.y);
  EXPECT_EQ(compact.bars[3].box.y, compact.bars[4].box.y);
  EXPECT_GT(compact.bars[3].box.y, compact.bars[1].box.y);
  EXPECT_EQ(compact.bands.size(), 3u);
  EXPECT_LT(compact.height, tall.height);
  // Bars of one row never overlap.
  for (std::size_t i = 0; i < compact.bars.size(); ++i) {
    for (std::size_t j = i + 1; j < compact.bars.size(); ++j) {
      const Box &a = compact.bars[i].box, &b = compact.bars[j].box;
      if (a.y == b.y) EXPECT_TRUE(a.x + a.width <= b.x + 0.01 || b.x + b.width <= a.x + 0.01) << i << " " << j;
    }
  }
}

TEST(GanttLayout, OutsideLabelsStayInThePictureAndOffOtherBars) {
  const Scene scene = laid_out(parsed(
      "---\ndisplayMode: compact\n---\ngantt\ndateFormat YYYY-MM-DD\nsection A rather long section title\n"
      "Left neighbour :2024-01-01, 8d\nBlocked on the right :2024-01-20, 1d\nRight neighbour :2024-01-22, 9d\n"
      "section Two\nStart :2024-01-01, 1d\nA middle task with an extremely long name wider than half the chart :2024-01-10, 1d\n"
      "section Three\nA milestone with a long label at the very end :milestone, 2024-01-31, 0d\n"
      "A very long vertical marker label at the end : vert, 2024-01-31, 1s\n"
      "A very long vertical marker label at the start : vert, 2024-01-01, 1s\n"));
  // section_right is the rightmost edge of any section title. Labels placed left of a bar must
  // clear it.
  double section_right = 0;
  for (const SectionTitle& title : scene.sections) section_right = std::max(section_right, title.center.x + title.label.width / 2);
  for (const BarShape& bar : scene.bars) {
    const double lo = bar.text_center.x - bar.text.width / 2, hi = bar.text_center.x + bar.text.width / 2;
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, scene.width);
    if (bar.place == TextPlace::Left) EXPECT_GT(lo, section_right);
    // Inside labels sit on their own bar, so only outside labels are checked against the other
    // bars of the row.
    if (bar.place == TextPlace::Inside) continue;
    for (const BarShape& other : scene.bars) {
      if (&other == &bar || other.box.y != bar.box.y) continue;
      EXPECT_TRUE(hi <= other.box.x || lo >= other.box.x + other.box.width) << "label over a bar in its row";
    }
  }
  ASSERT_EQ(scene.bars.size(), 6u);
  EXPECT_EQ(scene.bars[1].place, TextPlace::Left);  // its right side is taken by the next bar
  EXPECT_EQ(scene.bars[5].place, TextPlace::Left);  // no room on the right: it turns, as in Mermaid
  ASSERT_EQ(scene.markers.size(), 2u);
  for (const Marker& m : scene.markers) {
    EXPECT_GE(m.text_x - m.text.width / 2, 0);
    EXPECT_LE(m.text_x + m.text.width / 2, scene.width);
  }
}

TEST(GanttRender, FixturesAsGoldens) {
  // Each fixture is rendered to SVG and compared with the stored golden of the same name.
  for (const std::string name : {"gantt_axis_compact", "gantt_hours_excluded"}) expect_golden(name, svg_of(testing::read_fixture(name)));
}

TEST(GanttHostile, LimitsAreNamedAndLargeChartsRender) {
  std::string many = "gantt\n";
  // The loop runs up to and including kMaxTasks, so there is exactly one task more than allowed.
  for (std::size_t i = 0; i <= kMaxTasks; ++i) many += "t" + std::to_string(i) + " : 1d\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many tasks (at most 10000)"), std::string::npos);

  std::string chain = "gantt\n";
  // Each t(i) comes after t(i+1), so resolving t0 walks through 2001 tasks down to last, the only
  // task with a fixed date.
  for (int i = 0; i < 2000; ++i) chain += "t" + std::to_string(i) + " :t" + std::to_string(i) + ", after t" + std::to_string(i + 1) + ", 1d\n";
  chain += "last :t2000, 2024-01-01, 1d\n";
  auto deep = render_svg(chain);
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("dependency chain too long"), std::string::npos);

  // 3000 tasks, each following the one before, with weekends excluded, must still render.
  std::string sequential = "gantt\nexcludes weekends\n";
  for (int i = 0; i < 3000; ++i) sequential += "t" + std::to_string(i) + " : 3d\n";
  EXPECT_TRUE(render_svg(sequential));

  // Nine million days across excluded weekends must end in an error rather than a drawing.
  EXPECT_FALSE(render_svg("gantt\nexcludes weekends\nhuge : 2024-01-01, 9000000d\n"));

  // Compact mode packs thousands of overlapping tasks of one section without a quadratic search.
  std::string stacked = "---\ndisplayMode: compact\n---\ngantt\nsection S\n";
  for (int i = 0; i < 5000; ++i) stacked += "t" + std::to_string(i) + " : 2024-01-01, " + std::to_string(1 + i % 7) + "d\n";
  EXPECT_TRUE(render_svg(stacked));
  // Axis formats are copied through, whatever they hold.
  std::string format = "gantt\naxisFormat ";
  // The format is 20000 fragments that mix %c with padding modifiers left without a letter.
  for (int i = 0; i < 20000; ++i) format += i % 3 == 0 ? "%c" : i % 3 == 1 ? "%-" : "%_";
  EXPECT_TRUE(render_svg(format + "\nt : 2024-01-01, 3d\n"));
  // A millisecond tick interval over two centuries must still render.
  EXPECT_TRUE(render_svg("gantt\ntickInterval 1millisecond\nt : 1900-01-01, 2100-01-01\n"));
  // Settings with no task at all must still render.
  EXPECT_TRUE(render_svg("gantt\n  tickInterval 1week\n  weekday monday\n"));
}

}  // namespace
}  // namespace quillo::mermaid::gantt
