/*
 * Tests the pie diagram's parser, layout and SVG rendering. The parse tests read slices, showData
 * and titles, including a title from front matter, and compare the full line-and-column error
 * messages. The layout test checks that slice angles run on from each other and that legends fit
 * inside the scene. The render tests go through render_svg and check label escaping, how a single
 * slice is drawn, and the kMaxSlices limit.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/source/preamble.hpp"
#include "diagrams/pie/model.hpp"
#include "diagrams/pie/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::pie {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(PieParse, ReadsHeaderSettingsAndSlices) {
  // The header line carries both showData and the title. A trailing "%%" comment after a value is
  // dropped, so 85.5 still parses.
  auto model = parse_text("pie showData title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85.5 %% comment\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_TRUE(model->show_data);
  EXPECT_EQ(model->title, "Pets");
  ASSERT_EQ(model->slices.size(), 2u);
  EXPECT_EQ(model->slices[1].label, "Cats");
  EXPECT_DOUBLE_EQ(model->slices[1].value, 85.5);
}

TEST(PieParse, TitleOnItsOwnLineAndFrontMatterTitle) {
  EXPECT_EQ(parse_text("pie\n title Key elements\n\"a\": 1\n")->title, "Key elements");
  EXPECT_EQ(parse_text("---\ntitle: From front\n---\npie\n\"a\": 1\n")->title, "From front");
}

TEST(PieParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"pie\n  \"a\" 3\n", "line 2, column 7: expected ':' after the slice label"},
      {"pie\n  \"a\" : lots\n", "line 2, column 9: expected a number as the slice value"},
      {"pie\n  \"a : 3\n", "line 2, column 3: unclosed '\"' in slice label"},
      {"pie\n  \"a\" : -3\n", "line 2, column 9: slice values must not be negative"},
      {"pie\n  bogus\n", "line 2, column 3: expected '\"label\" : value', 'title' or 'showData'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(PieLayout, SlicesCoverTheCircleInOrder) {
  // The total is 4, so "a" takes the first quarter from angle 0. "b" then ends at a full turn, 2π.
  // "c" has value 0, so it gets no percent text.
  auto model = parse_text("pie\n\"a\": 1\n\"b\": 3\n\"c\": 0\n");
  ASSERT_TRUE(model);
  const Scene scene = lay_out(*model, {}).value();
  ASSERT_EQ(scene.slices.size(), 3u);
  EXPECT_DOUBLE_EQ(scene.slices[0].start_angle, 0);
  EXPECT_NEAR(scene.slices[1].start_angle, scene.slices[0].end_angle, 1e-12);
  EXPECT_NEAR(scene.slices[1].end_angle, 2 * 3.14159265358979, 1e-9);
  EXPECT_TRUE(scene.slices[2].percent.empty());
  for (const auto& slice : scene.slices) {
    // Each legend's right edge, offset 22 from legend_at, must stay within the scene width.
    EXPECT_LE(slice.legend_at.x + 22 + slice.legend.width, scene.width);
  }
}

TEST(PieRender, EscapesLabelsAndDrawsOneSliceAsACircle) {
  // The label must appear only in escaped form. The arc flags " 0 1 1 " (rotation 0, large arc,
  // sweep) show that the one slice is drawn as a full circle.
  auto svg = render_svg("pie\n\"<script>\" : 5\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_EQ(svg->find("<script>"), std::string::npos);
  EXPECT_NE(svg->find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(svg->find(" 0 1 1 "), std::string::npos);
}

TEST(PieRender, ManySlicesHitTheNamedLimit) {
  std::string text = "pie\n";
  // The loop runs with i from 0 through kMaxSlices inclusive, which makes kMaxSlices + 1 slices:
  // exactly one over the limit.
  for (std::size_t i = 0; i <= kMaxSlices; ++i) text += "\"s" + std::to_string(i) + "\" : 1\n";
  auto svg = render_svg(text);
  ASSERT_FALSE(svg);
  EXPECT_NE(svg.error().message().find("too many slices"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::pie
