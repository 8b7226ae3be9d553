/*
 * Tests the XY chart diagram. Text is parsed into a Model of two axes, series and orientation, and
 * lay_out, run through scene_of, turns it into a Scene of plot box, bars, points and labels. The
 * tests cover the parser's forms and error messages, the nice_ticks axis helper, bar and line
 * placement in vertical and horizontal charts, configuration from front matter, and the series
 * limit when the full render_svg path runs.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/xychart/axis.hpp"
#include "diagrams/xychart/model.hpp"
#include "diagrams/xychart/scene.hpp"

namespace quillo::mermaid::xychart {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Scene scene_of(std::string_view text) { return testing::scene_of(text, parse, lay_out); }

TEST(XyChartParse, ReadsAxesSeriesAndOrientation) {
  // 'horizontal' after the header sets the orientation. A quoted title keeps its comma, and
  // categories mix bare and quoted words. The y range reads 'min --> max', and numbers may carry a
  // leading '+' or start with '.', so '+60' reads as 60 and '.75' as 0.75.
  auto model = parse_text(
      "xychart-beta horizontal\n title \"Sales, 2024\"\n x-axis Months [jan, \"feb x\", mar]\n"
      " y-axis \"Revenue ($)\" 40 --> 110.5\n bar [50, +60, .75]\n line \"trend\" [-5, 6.5, 7]\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_TRUE(model->horizontal);
  EXPECT_EQ(model->title, "Sales, 2024");
  EXPECT_EQ(model->x.title, "Months");
  EXPECT_EQ(model->x.categories, (std::vector<std::string>{"jan", "feb x", "mar"}));
  EXPECT_EQ(model->y.title, "Revenue ($)");
  ASSERT_TRUE(model->y.range);
  EXPECT_DOUBLE_EQ(model->y.range->max, 110.5);
  ASSERT_EQ(model->series.size(), 2u);
  EXPECT_EQ(model->series[0].values, (std::vector<double>{50, 60, 0.75}));
  EXPECT_EQ(model->series[1].kind, SeriesKind::Line);
  EXPECT_EQ(model->series[1].name, "trend");
}

TEST(XyChartParse, NumericXAxisAndTitleOnlyYAxis) {
  // The plain 'xychart' header is accepted. 'x-axis' with a range gives numbers instead of
  // categories, and a y-axis with only a title leaves its range empty.
  auto model = parse_text("xychart\n x-axis \"Year\" 2000 --> 2010\n y-axis Count\n line [1, 2]\n");
  ASSERT_TRUE(model) << model.error().message();
  ASSERT_TRUE(model->x.range);
  EXPECT_DOUBLE_EQ(model->x.range->min, 2000);
  EXPECT_EQ(model->y.title, "Count");
  EXPECT_FALSE(model->y.range);
}

TEST(XyChartParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"xychart\n bar [1, x, 3]\n", "line 2, column 10: expected a number but found 'x'"},
      {"xychart\n bar [1, 2\n", "line 2, column 6: unclosed '['"},
      {"xychart\n bar []\n", "line 2, column 6: expected at least one number between '[' and ']'"},
      {"xychart\n bar [1e999]\n", "line 2, column 7: number out of range but found '1e999'"},
      {"xychart\n line [NaN]\n", "line 2, column 8: expected a number but found 'NaN'"},
      {"xychart\n y-axis [a, b]\n", "line 2, column 9: the y-axis takes a range 'min --> max', not categories"},
      {"xychart\n x-axis 1 -> 2\n", "line 2, column 9: expected '[categories]' or 'min --> max'"},
      {"xychart\n pie [1]\n", "line 2, column 2: expected 'title', 'x-axis', 'y-axis', 'bar' or 'line'"},
      {"xychart sideways\n bar [1]\n", "line 1, column 9: expected 'horizontal' or 'vertical'"},
      {"xychart\n title Nothing\n", "line 1, column 1: expected at least one 'bar' or 'line' series"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(XyChartAxis, NiceTicksAsD3PicksThem) {
  // From 4000 to 11000 the step is 500, giving 15 ticks; from 0 to 30 the step is 2, giving 16.
  // The fourth tick of 0 to 1 must equal 0.3 exactly. Equal bounds give one tick, reversed bounds
  // start at the first argument, and even the widest finite range stays within 30 ticks.
  EXPECT_EQ(nice_ticks(4000, 11000, 10).size(), 15u);
  EXPECT_EQ(nice_ticks(0, 30, 10), (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}));
  EXPECT_EQ(nice_ticks(0, 1, 10).at(3), 0.3);
  EXPECT_EQ(nice_ticks(5, 5, 10), (std::vector<double>{5}));
  EXPECT_EQ(nice_ticks(10, 0, 10).front(), 10);
  EXPECT_LE(nice_ticks(-1e308, 1e308, 10).size(), 30u);
}

TEST(XyChartLayout, BarsStandOnTheXAxisAndLinesFollowTheValues) {
  // With y from 0 to 10, the bars for 0, 5 and 10 share the plot's bottom edge, and their heights
  // grow in equal steps.
  const Scene scene = scene_of("xychart\n x-axis [a, b, c]\n y-axis 0 --> 10\n bar [0, 5, 10]\n line [10, 5, 0]\n");
  ASSERT_EQ(scene.series.size(), 2u);
  const auto& bars = scene.series[0].bars;
  ASSERT_EQ(bars.size(), 3u);
  const double bottom = scene.plot.y + scene.plot.height;
  for (const Box& bar : bars) EXPECT_NEAR(bar.y + bar.height, bottom, 1e-9);
  // Equal steps in value are equal steps in height.
  EXPECT_NEAR(bars[2].height - bars[1].height, bars[1].height - bars[0].height, 1e-9);
  EXPECT_GT(bars[2].height, bars[1].height);
  EXPECT_EQ(scene.series[0].colour, "#ECECFF");
  EXPECT_EQ(scene.series[1].colour, "#8493A6");
  // The line's first value, 10, must sit level with the top of the bar for 10.
  EXPECT_NEAR(scene.series[1].points[0].y, bars[2].y, 1e-9);
}

TEST(XyChartLayout, ConfigurationSetsSizePaletteAndDataLabels) {
  // The config block sets the size and turns on data labels. The palette is one comma-separated
  // string whose colours go to the series in order.
  const Scene scene = scene_of(
      "---\nconfig:\n  xyChart:\n    width: 900\n    height: 600\n    showDataLabel: true\n"
      "  themeVariables:\n    xyChart:\n      plotColorPalette: '#2563eb, #dc2626'\n---\n"
      "xychart\n x-axis [a, b]\n bar [3, 4]\n line [1, 2]\n");
  EXPECT_EQ(scene.width, 900);
  EXPECT_EQ(scene.height, 600);
  EXPECT_EQ(scene.series[0].colour, "#2563eb");
  EXPECT_EQ(scene.series[1].colour, "#dc2626");
  ASSERT_EQ(scene.series[0].labels.size(), 2u);
  EXPECT_EQ(scene.series[0].labels[1].text, "4");
}

TEST(XyChartLayout, HorizontalChartsPutCategoriesDownTheLeft) {
  // In a horizontal chart the bars start at the plot's left edge, category a sits above b, and the
  // bar for 4 is longer than the bar for 2 but stays inside the plot.
  const Scene scene = scene_of("xychart horizontal\n x-axis [a, b]\n y-axis 0 --> 4\n bar [2, 4]\n");
  const auto& bars = scene.series[0].bars;
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_NEAR(bars[0].x, scene.plot.x, 1e-9);
  EXPECT_LT(bars[0].y, bars[1].y);
  EXPECT_GT(bars[1].width, bars[0].width);
  EXPECT_LE(bars[1].x + bars[1].width, scene.plot.x + scene.plot.width);
}

TEST(XyChartRender, ManySeriesHitTheNamedLimit) {
  std::string text = "xychart\n";
  // kMaxSeries + 1 line series, one past the limit.
  for (std::size_t i = 0; i <= kMaxSeries; ++i) text += "line [1, 2]\n";
  auto svg = render_svg(text);
  ASSERT_FALSE(svg);
  EXPECT_NE(svg.error().message().find("too many series"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::xychart
