#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/gantt/dates.hpp"
#include "diagrams/gantt/model.hpp"
#include "diagrams/gantt/scene.hpp"

namespace quillo::mermaid::gantt {
namespace {


std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

Millis day(std::string_view iso) { return *parse_date(iso, "YYYY-MM-DD"); }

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

TEST(GanttDates, DurationsAndAxisFormats) {
  const Millis start = day("2024-01-31");
  EXPECT_EQ(add_duration(start, "2d"), start + 2 * kDay);
  EXPECT_EQ(add_duration(start, "1w"), start + kWeek);
  EXPECT_EQ(add_duration(start, "1.5h"), start + 90 * kMinute);
  EXPECT_EQ(add_duration(start, "250ms"), start + 250);
  EXPECT_EQ(add_duration(day("2024-01-15"), "1M"), day("2024-02-15"));
  EXPECT_EQ(add_duration(start, "3x"), std::nullopt);
  EXPECT_EQ(add_duration(start, "d"), std::nullopt);
  EXPECT_EQ(format_date(day("2024-03-05") + 14 * kHour + 7 * kMinute, "%Y-%m-%d %H:%M %b %a %e %-d %y %j"),
            "2024-03-05 14:07 Mar Tue  5 5 24 065");
}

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
  EXPECT_EQ(model.tasks[0].end, day("2024-01-10"));
  // With Monday the 8th off as well they are Friday, Tuesday and Wednesday.
  const Model holiday = parsed("gantt\nexcludes weekends, 2024-01-08\nwork :2024-01-05, 3d\n");
  EXPECT_EQ(holiday.tasks[0].end, day("2024-01-11"));
}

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
  for (const BarShape& bar : scene.bars) {
    if (bar.place == TextPlace::Right) {
      EXPECT_LE(bar.text_center.x + bar.text.width / 2, scene.width);
    }
  }
}

TEST(GanttHostile, LimitsAreNamedAndLargeChartsRender) {
  std::string many = "gantt\n";
  for (std::size_t i = 0; i <= kMaxTasks; ++i) many += "t" + std::to_string(i) + " : 1d\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many tasks (at most 10000)"), std::string::npos);

  std::string chain = "gantt\n";
  for (int i = 0; i < 2000; ++i) chain += "t" + std::to_string(i) + " :t" + std::to_string(i) + ", after t" + std::to_string(i + 1) + ", 1d\n";
  chain += "last :t2000, 2024-01-01, 1d\n";
  auto deep = render_svg(chain);
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("dependency chain too long"), std::string::npos);

  std::string sequential = "gantt\nexcludes weekends\n";
  for (int i = 0; i < 3000; ++i) sequential += "t" + std::to_string(i) + " : 3d\n";
  EXPECT_TRUE(render_svg(sequential));

  EXPECT_FALSE(render_svg("gantt\nexcludes weekends\nhuge : 2024-01-01, 9000000d\n"));
  EXPECT_TRUE(render_svg("gantt\ntickInterval 1millisecond\nt : 1900-01-01, 2100-01-01\n"));
  EXPECT_TRUE(render_svg("gantt\n  tickInterval 1week\n  weekday monday\n"));
}

}  // namespace
}  // namespace quillo::mermaid::gantt
