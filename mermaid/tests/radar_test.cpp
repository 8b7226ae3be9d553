/*
 * Checks the radar diagram from text to picture. parse turns radar-beta text into a Model of axes,
 * curves and options. lay_out turns that Model and a DiagramConfig into a Scene of curve points,
 * ring radii and spoke labels. The SVG renderer must stay well formed even for extreme numbers.
 * Parse failures are compared by their full 'line L, column C: message' text through the shared
 * expect_parse_errors helper, so a change to wording or to a column breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diagram_test_support.hpp"
#include "diagrams/radar/model.hpp"
#include "diagrams/radar/scene.hpp"

namespace quillo::mermaid::radar {
namespace {

// Adapts the shared text helper to this diagram's parse, so the lambdas below can hand a plain
// string to expect_parse_errors.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(RadarParse, ReadsAxesCurvesAndOptions) {
  // One text sets every option the parser knows. Labels are given in brackets, and curve values
  // are given both by position and by axis name.
  const Model model = testing::parsed_or_fail(
      "radar-beta\n  title Skills\n  axis a[\"Alpha\"], b[\"Beta\"]\n  axis c\n  curve x[\"Ex\"]{1, 2.5, 3}, y{c: 3, a: 1, b: 2}\n"
      "  max 5\n  min -1\n  ticks 4\n  graticule polygon\n  showLegend false\n",
      parse);
  EXPECT_EQ(model.title, "Skills");
  ASSERT_EQ(model.axes.size(), 3u);
  EXPECT_EQ(model.axes[0].label, "Alpha");
  EXPECT_EQ(model.axes[2].label, "c");
  ASSERT_EQ(model.curves.size(), 2u);
  EXPECT_EQ(model.curves[0].label, "Ex");
  // The named values {c: 3, a: 1, b: 2} are stored in axis order a, b, c, which gives 1, 2, 3.
  EXPECT_EQ(model.curves[1].values, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(model.max, 5);
  EXPECT_EQ(model.min, -1);
  EXPECT_EQ(model.ticks, 4);
  EXPECT_EQ(model.graticule, Graticule::Polygon);
  EXPECT_FALSE(model.show_legend);
}

// NaN, inf and the overflowing 1e999 all fail as non-numbers, reported at column 14 where the
// second value starts. Count and name mismatches point at column 11, the character right after
// '{'. Equal max and min are refused at the 'max' line.
TEST(RadarParse, NumbersAreCheckedAsData) {
  const testing::ParseErrorCase cases[] = {
      {"radar-beta\n  axis a, b\n  curve x{1, NaN}\n", "line 3, column 14: expected a number as the curve value"},
      {"radar-beta\n  axis a, b\n  curve x{1, inf}\n", "line 3, column 14: expected a number as the curve value"},
      {"radar-beta\n  axis a, b\n  curve x{1, 1e999}\n", "line 3, column 14: expected a number as the curve value"},
      {"radar-beta\n  axis a, b\n  curve x{}\n", "line 3, column 11: a curve needs a value for each axis"},
      {"radar-beta\n  axis a, b\n  curve x{1}\n", "line 3, column 11: curve 'x' has 1 values for 2 axes"},
      {"radar-beta\n  axis a, b\n  curve x{a: 1}\n", "line 3, column 11: curve 'x' has no value for axis 'b'"},
      {"radar-beta\n  axis a\n  curve x{q: 1}\n", "line 3, column 11: unknown axis 'q' (declare it with 'axis' first)"},
      {"radar-beta\n  max 3\n  min 3\n", "line 2, column 3: 'max' must be above 'min'"},
      {"radar-beta\n  ticks 1000000000\n", "line 2, column 9: expected a whole number of ticks from 1 to 50"},
      {"radar-beta\n  ticks 0\n", "line 2, column 9: expected a whole number of ticks from 1 to 50"},
      {"radar-beta\n  max NaN\n", "line 2, column 7: expected a number after 'max'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(RadarParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"radar-beta\n  graticule square\n", "line 2, column 13: expected 'circle' or 'polygon' after 'graticule'"},
      {"radar-beta\n  axis a[\"A\"\n", "line 2, column 9: unclosed '[' in a label"},
      {"radar-beta\n  axis a b\n", "line 2, column 10: expected ',' between axes"},
      {"radar-beta\n  spider web\n", "line 2, column 3: expected 'axis', 'curve', 'title', 'max', 'min', 'ticks', 'graticule' or 'showLegend'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// With min 0 and max 10 the outermost ring is at 300, so 5 lands at 150 and 10 at 300.
TEST(RadarLayout, ValuesScaleBetweenMinAndMaxAndClip) {
  const Model model = testing::parsed_or_fail(
      "radar-beta\n  axis a, b, c, d\n  curve x{5, 10, 0, -3}\n  max 10\n  min 0\n", parse);
  const Scene scene = lay_out(model, {}).value();
  const auto distance = [&](Point p) { return std::hypot(p.x - scene.center.x, p.y - scene.center.y); };
  const auto& points = scene.curves[0].points;
  ASSERT_EQ(points.size(), 4u);
  EXPECT_NEAR(distance(points[0]), 150, 1e-9);
  EXPECT_NEAR(distance(points[1]), 300, 1e-9);
  EXPECT_NEAR(distance(points[3]), 0, 1e-9);  // below min: clipped to the centre
  EXPECT_NEAR(points[0].x, scene.center.x, 1e-9);  // the first spoke points up
  EXPECT_LT(points[0].y, scene.center.y);
  // No 'ticks' line was given, yet five rings are expected, the last at the full radius.
  ASSERT_EQ(scene.ring_radii.size(), 5u);
  EXPECT_DOUBLE_EQ(scene.ring_radii.back(), 300);
  // Each axis label must fit horizontally inside the scene, counting both its left and its right
  // edge.
  for (const Spoke& spoke : scene.spokes) {
    EXPECT_GE(spoke.label_at.x - spoke.label.width / 2, 0);
    EXPECT_LE(spoke.label_at.x + spoke.label.width / 2, scene.width);
  }
}

// Width 300 and height 400 leave a radius of 150, half the smaller side. The centre sits at
// marginLeft 10 plus half of 300, which is 160. The scene comes out 100 taller than the configured
// height. A NaN curveTension must still yield a rounded outline.
TEST(RadarLayout, ConfigurationSizesTheChart) {
  const Model model = testing::parsed_or_fail("radar-beta\n  axis a, b, c\n  curve x{1, 2, 3}\n", parse);
  DiagramConfig config;
  config.settings["radar.width"] = "300";
  config.settings["radar.height"] = "400";
  config.settings["radar.marginLeft"] = "10";
  config.settings["radar.curveTension"] = "NaN";
  const Scene scene = lay_out(model, config).value();
  EXPECT_DOUBLE_EQ(scene.ring_radii.back(), 150);
  EXPECT_DOUBLE_EQ(scene.center.x, 160);
  EXPECT_DOUBLE_EQ(scene.height, 500);
  EXPECT_FALSE(scene.curves[0].rounded.empty());
}

// Very large and all-zero values, a single axis, a huge min to max span, and diagrams with no
// curves or no axes must all render without 'nan' or 'inf' anywhere in the SVG text.
TEST(RadarRender, HostileNumbersGiveWellFormedPictures) {
  const char* const texts[] = {
      "radar-beta\n  axis a, b, c\n  curve x{1e308, -1e308, 0}\n",
      "radar-beta\n  axis a, b, c\n  curve x{0, 0, 0}\n",
      "radar-beta\n  axis a, b, c\n  curve x{1, 2, 3}\n  min -1e308\n  max 1e308\n",
      "radar-beta\n  axis a\n  curve x{4}\n",
      "radar-beta\n  title Empty\n",
      "radar-beta\n  axis a, b\n",
  };
  for (const char* text : texts) {
    const std::string svg = testing::svg_of(text);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << text;
  }
  // Builds axes a0 through a<kMaxAxes>, one more than allowed, so render_svg must refuse with the
  // limit named in its message.
  std::string axes = "radar-beta\n  axis a0";
  for (std::size_t i = 1; i <= kMaxAxes; ++i) axes += ", a" + std::to_string(i);
  auto refused = render_svg(axes + "\n");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many axes (at most 100)"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::radar
