/*
 * Tests the venn-beta diagram. parse gives a Model with a title and a list of areas, sets first in
 * declaration order and then unions, where each union lists set indices. The Model also holds
 * texts tied to areas and style maps for areas and texts. lay_out gives a Scene with one circle
 * per set and placed labels, and darkened is a colour helper tested on its own. The layout test
 * compares circle areas and pairwise overlaps, measured with lens, against the declared sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "diagram_test_support.hpp"
#include "diagrams/venn/colour.hpp"
#include "diagrams/venn/model.hpp"
#include "diagrams/venn/scene.hpp"

namespace quillo::mermaid::venn {
namespace {

// Returns the parse result unchanged for error checks.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// The title keeps its quotes, and a set with no size gets 10. The union is area 2, with sets {0,
// 1}. The indented "text A1" belongs to A, while "text A,\"B c\" t2" names the union and so
// belongs to area 2. A comma list in "style" likewise styles the union area. Text styles are keyed
// by text index.
TEST(VennParse, ReadsSetsUnionsTextsAndStyles) {
  const Model model = testing::parsed_or_fail(
      "venn-beta\n  title \"Teams\"\n  set A[\"Alpha\"]:20\n    text A1[\"React\"]\n  set \"B c\"\n"
      "  union A,\"B c\"[\"AB\"]:3\ntext A,\"B c\" t2\n  style A fill:#ff6b6b\n  style A,\"B c\" color:#333\n"
      "  style A1 color:red\n",
      parse);
  EXPECT_EQ(model.title, "\"Teams\"");
  ASSERT_EQ(model.areas.size(), 3u);
  EXPECT_EQ(model.areas[0].label, "Alpha");
  EXPECT_DOUBLE_EQ(model.areas[0].size, 20);
  EXPECT_DOUBLE_EQ(model.areas[1].size, 10);   // Mermaid's default for a set
  EXPECT_DOUBLE_EQ(model.areas[2].size, 3);
  EXPECT_EQ(model.areas[2].sets, (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(model.texts.size(), 2u);
  EXPECT_EQ(model.texts[0].area, 0u);
  EXPECT_EQ(model.texts[1].area, 2u);
  EXPECT_EQ(model.area_styles[0].at("fill"), "#ff6b6b");
  EXPECT_EQ(model.area_styles[2].at("color"), "#333");
  EXPECT_EQ(model.text_styles[0].at("color"), "red");
}

// NaN, inf and 1e999, which overflows a double, are all refused as non-numbers. Set sizes must be
// above zero. Unions are only refused when negative. Column 9 is where the size starts after "set
// A:".
TEST(VennParse, NumbersAreCheckedAsData) {
  const testing::ParseErrorCase cases[] = {
      {"venn-beta\n  set A:NaN\n", "line 2, column 9: expected a number as the size"},
      {"venn-beta\n  set A:inf\n", "line 2, column 9: expected a number as the size"},
      {"venn-beta\n  set A:-4\n", "line 2, column 9: set sizes must be above 0"},
      {"venn-beta\n  set A:0\n", "line 2, column 9: set sizes must be above 0"},
      {"venn-beta\n  set A\n  set B\n  union A,B:-1\n", "line 4, column 13: union sizes must not be negative"},
      {"venn-beta\n  set A:1e999\n", "line 2, column 9: expected a number as the size"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// An undefined set is reported at its own column, and a union must name at least two sets. A
// duplicate set is reported at its second declaration. A "text" line needs its set declared first.
TEST(VennParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"venn-beta\n  set A\n  union A,B\n", "line 3, column 9: unknown set 'B' (declare it with 'set' first)"},
      {"venn-beta\n  set A\n  union A\n", "line 3, column 9: a union needs two or more sets"},
      {"venn-beta\n  set A\n  set A\n", "line 3, column 7: set 'A' is declared twice"},
      {"venn-beta\n  circle A\n", "line 2, column 3: expected 'set', 'union', 'text', 'style' or 'title'"},
      {"venn-beta\n  set A[\"x\"\n", "line 2, column 8: unclosed '[' in a label"},
      {"venn-beta\ntext A t1\n", "line 2, column 6: unknown set 'A' (declare it with 'set' first)"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// Computes the overlap area of two circles as two circular segments cut by their common chord. x1
// and x2 are the distances from each centre to the chord, and each segment is r²·acos(x/r) −
// x·√(r² − x²). For two unit circles one apart, x1 = x2 = 0.5, each segment is about 1.0472 −
// 0.4330 = 0.6142, and the total is about 1.228.
double lens(const Circle& a, const Circle& b) {
  const double d = std::hypot(a.center.x - b.center.x, a.center.y - b.center.y);
  const double r1 = a.radius, r2 = b.radius;
  // Returns zero when the circles do not reach each other.
  if (d >= r1 + r2) return 0;
  const double x1 = (d * d + r1 * r1 - r2 * r2) / (2 * d), x2 = d - x1;
  return r1 * r1 * std::acos(x1 / r1) - x1 * std::sqrt(r1 * r1 - x1 * x1) + r2 * r2 * std::acos(x2 / r2) -
         x2 * std::sqrt(r2 * r2 - x2 * x2);
}

// With sizes 20, 10 and 5, the circle areas must be 0.5 and 0.25 of A's. Each pairwise overlap
// divided by A's area must match the union size over 20, for example 4 / 20 for A and B. All
// circles must lie within the scene.
TEST(VennLayout, AreasAndOverlapsFollowTheSizes) {
  const Model model = testing::parsed_or_fail(
      "venn-beta\n  set A:20\n  set B:10\n  set C:5\n  union A,B:4\n  union B,C:1\n  union A,C:2\n", parse);
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.circles.size(), 3u);
  const auto area = [&](std::size_t i) { return std::numbers::pi * scene.circles[i].radius * scene.circles[i].radius; };
  EXPECT_NEAR(area(1) / area(0), 0.5, 1e-6);
  EXPECT_NEAR(area(2) / area(0), 0.25, 1e-6);
  EXPECT_NEAR(lens(scene.circles[0], scene.circles[1]) / area(0), 4.0 / 20, 1e-3);
  EXPECT_NEAR(lens(scene.circles[1], scene.circles[2]) / area(0), 1.0 / 20, 1e-3);
  EXPECT_NEAR(lens(scene.circles[0], scene.circles[2]) / area(0), 2.0 / 20, 1e-3);
  for (const Circle& c : scene.circles) {
    EXPECT_GE(c.center.x - c.radius, 0);
    EXPECT_LE(c.center.x + c.radius, scene.width);
    EXPECT_GE(c.center.y - c.radius, 0);
    EXPECT_LE(c.center.y + c.radius, scene.height);
  }
}

// The labels are one per set and one for the union. Each set's label must lie in its own circle
// only, and the union's label in both.
TEST(VennLayout, LabelsSitInsideTheirRegions) {
  const Model model = testing::parsed_or_fail("venn-beta\n  set A\n  set B\n  union A,B[\"AB\"]\n", parse);
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.labels.size(), 3u);
  const auto inside = [&](Point p, std::size_t i) {
    return std::hypot(p.x - scene.circles[i].center.x, p.y - scene.circles[i].center.y) < scene.circles[i].radius;
  };
  EXPECT_TRUE(inside(scene.labels[0].at, 0) && !inside(scene.labels[0].at, 1));
  EXPECT_TRUE(!inside(scene.labels[1].at, 0) && inside(scene.labels[1].at, 1));
  EXPECT_TRUE(inside(scene.labels[2].at, 0) && inside(scene.labels[2].at, 1));
  EXPECT_EQ(scene.labels[0].colour, "#0000b9");  // the first palette colour darkened
}

// Extreme sizes, a union larger than its sets, disjoint sets, no sets and eight sets must all
// render. The output must contain no "nan" or "inf" text.
TEST(VennRender, HostileNumbersGiveWellFormedPictures) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"huge and tiny", "venn-beta\n set A:1e308\n set B:1e-300\n union A,B:1e308\n"},
      {"union larger than its sets", "venn-beta\n set A:1\n set B:1\n union A,B:50\n"},
      {"disjoint", "venn-beta\n set A\n set B\n set C\n"},
      {"no sets", "venn-beta\n title nothing\n"},
      {"eight sets", "venn-beta\n set A\n set B\n set C\n set D\n set E\n set F\n set G\n set H\n union A,B,C,D,E,F,G,H\n"},
  };
  for (const Case& c : cases) {
    const std::string svg = testing::svg_of(c.text);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.name;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.name;
  }
  std::string many = "venn-beta\n";
  // One set past kMaxSets is refused, and the message names the limit of 8.
  for (std::size_t i = 0; i <= kMaxSets; ++i) many += " set S" + std::to_string(i) + "\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many sets (at most 8)"), std::string::npos);
}

// darkened lowers the lightness by the given amount. A named colour with amount 0 comes back as
// its hex form. A three-character hex and a non-colour give nullopt.
TEST(VennColour, DarkensInHsl) {
  EXPECT_EQ(darkened("#5353ff", 30), "#0000b9");
  EXPECT_EQ(darkened("#ffff45", 30), "#abab00");
  EXPECT_EQ(darkened("skyblue", 0), "#87ceeb");
  EXPECT_EQ(darkened("#12", 10), std::nullopt);
  EXPECT_EQ(darkened("url(x)", 10), std::nullopt);
}

}  // namespace
}  // namespace quillo::mermaid::venn
