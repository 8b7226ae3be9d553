/*
 * Tests the quadrant chart's parser and layout. Parsing covers the title, the axis labels split at
 * "-->", the four quadrant names, points with inline styles, and classDef classes applied with
 * ":::". The error cases check values outside 0 to 1 and malformed points, with line and column.
 * Layout tests, run through testing::scene_of, check where points land inside the quadrant boxes,
 * where the axis labels go, and the sizes and colours taken from config, classes and inline
 * styles.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/quadrant/model.hpp"
#include "diagrams/quadrant/scene.hpp"

namespace quillo::mermaid::quadrant {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Scene scene_of(std::string_view text) { return testing::scene_of(text, parse, lay_out); }

TEST(QuadrantParse, ReadsAxesQuadrantsPointsAndStyles) {
  // "y-axis \"Low\"" with no "-->" sets only the low label. "quadrant-1" is stored at index 0 and
  // "quadrant-4" at index 3.
  auto model = parse_text(
      "quadrantChart\n title Reach\n x-axis Low Reach --> High Reach\n y-axis \"Low\"\n quadrant-1 Expand\n"
      " quadrant-4 Improve\n Campaign A: [0.3, 0.6]\n Fix outage: [1, 0.92] radius: 9, color: #ff0000\n"
      " classDef urgent color: #ff3300, radius: 12\n Dentist:::urgent: [0.72, 0]\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->title, "Reach");
  EXPECT_EQ(model->x_low, "Low Reach");
  EXPECT_EQ(model->x_high, "High Reach");
  EXPECT_EQ(model->y_low, "Low");
  EXPECT_TRUE(model->y_high.empty());
  EXPECT_EQ(model->quadrants[0], "Expand");
  EXPECT_EQ(model->quadrants[3], "Improve");
  ASSERT_EQ(model->points.size(), 3u);
  EXPECT_DOUBLE_EQ(model->points[1].x, 1);
  EXPECT_EQ(model->points[1].style.at("radius"), "9");
  EXPECT_EQ(model->points[2].name, "Dentist");
  EXPECT_EQ(model->points[2].style_class, "urgent");
  // The class keeps its own radius of 12; the point itself only records the class name.
  EXPECT_EQ(model->classes.at("urgent").at("radius"), "12");
}

TEST(QuadrantParse, ValuesOutsideTheSquareNameThePoint) {
  const testing::ParseErrorCase cases[] = {
      {"quadrantChart\n A: [1.5, 0.2]\n", "line 2, column 6: point 'A' has x = 1.5, outside 0 to 1"},
      {"quadrantChart\n B: [0.5, -0.1]\n", "line 2, column 11: point 'B' has y = -0.1, outside 0 to 1"},
      {"quadrantChart\n C: [NaN, 0.1]\n", "line 2, column 6: expected a number as the x of point 'C' but found 'NaN'"},
      {"quadrantChart\n D: [1e308, 0]\n", "line 2, column 6: point 'D' has x = 1e+308, outside 0 to 1"},
      {"quadrantChart\n E: [0.5]\n", "line 2, column 6: expected '[x, y]'"},
      {"quadrantChart\n F: [0.5, 0.5\n", "line 2, column 5: unclosed '['"},
      {"quadrantChart\n whatever\n", "line 2, column 2: expected 'Name: [x, y]', 'title', 'x-axis', 'y-axis', 'quadrant-N' or 'classDef'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(QuadrantLayout, PointsMapIntoTheSquareAndTheXAxisMovesBelowIt) {
  const Scene scene = scene_of("quadrantChart\n x-axis Left --> Right\n A: [0, 0]\n B: [1, 1]\n");
  ASSERT_EQ(scene.dots.size(), 2u);
  const Box q1 = scene.quadrants[0].box, q3 = scene.quadrants[2].box;
  // Point [0, 0] lands on the bottom-left corner of quadrants[2], and [1, 1] on the top-right
  // corner of quadrants[0], so y grows downward on the page.
  EXPECT_DOUBLE_EQ(scene.dots[0].center.x, q3.x);
  EXPECT_DOUBLE_EQ(scene.dots[0].center.y, q3.y + q3.height);
  EXPECT_DOUBLE_EQ(scene.dots[1].center.x, q1.x + q1.width);
  EXPECT_DOUBLE_EQ(scene.dots[1].center.y, q1.y);
  // With points the axis labels go below the square.
  EXPECT_GT(scene.texts[0].at.y, q3.y + q3.height);
  const Scene empty = scene_of("quadrantChart\n x-axis Left --> Right\n");
  // Without points the x-axis label sits above the square.
  EXPECT_LT(empty.texts[0].at.y, empty.quadrants[0].box.y);
}

TEST(QuadrantLayout, ConfigurationSizesAndPointStyles) {
  // chartWidth and chartHeight set the scene size, and quadrant1Fill colours quadrants[0]. The
  // point takes its fill and radius 12 from class "hot", and "2px" after the point becomes a
  // stroke width of 2.
  const Scene scene = scene_of(
      "---\nconfig:\n  quadrantChart:\n    chartWidth: 400\n    chartHeight: 300\n  themeVariables:\n"
      "    quadrant1Fill: '#ff0000'\n---\nquadrantChart\n classDef hot color: #ff3300, radius: 12\n A:::hot: [0.5, 0.5] stroke-width: 2px\n");
  EXPECT_EQ(scene.width, 400);
  EXPECT_EQ(scene.height, 300);
  EXPECT_EQ(scene.quadrants[0].fill, "#ff0000");
  EXPECT_EQ(scene.dots[0].fill, "#ff3300");
  EXPECT_EQ(scene.dots[0].radius, 12);
  EXPECT_EQ(scene.dots[0].stroke_width, 2);
}

}  // namespace
}  // namespace quillo::mermaid::quadrant
