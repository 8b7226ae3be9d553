/*
 * Tests for the ishikawa diagram. Parsing turns indentation into a tree of causes, with every
 * cause stored in `model.all` and referred to by index from `causes` and `children`. Parse errors
 * are checked along with the depth and count limits. Layout of the spine and cause boxes is
 * checked on a `Scene` that `origin` shifts into the picture. SVG rendering is checked for lone
 * events, hostile text and the largest allowed input. `parse_text` and `parsed` bind this
 * diagram's `parse` to the shared test helpers.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/ishikawa/model.hpp"
#include "diagrams/ishikawa/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::ishikawa {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(IshikawaParse, IndentationNestsCauses) {
  const Model model = parsed(
      "ishikawa-beta\n    Blurry Photo\n    Process\n        Out of focus\n    Equipment\n        LENS\n"
      "            Dirty lens %% comment\n\n        SENSOR\n  Environment\n");
  EXPECT_EQ(model.event, "Blurry Photo");
  ASSERT_EQ(model.causes.size(), 3u);
  EXPECT_EQ(model.all[model.causes[0]].text, "Process");
  const Cause& equipment = model.all[model.causes[1]];
  ASSERT_EQ(equipment.children.size(), 2u);
  EXPECT_EQ(model.all[equipment.children[0]].children.size(), 1u);
  EXPECT_EQ(model.all[equipment.children[1]].text, "SENSOR");
  // Less indented than the first cause still counts as a main cause.
  EXPECT_EQ(model.all[model.causes[2]].text, "Environment");
}

TEST(IshikawaParse, ErrorsAndLimits) {
  const testing::ParseErrorCase cases[] = {
      {"ishikawa-beta\n\n%% nothing\n", "line 1, column 1: expected the event (the problem) on the line after 'ishikawa-beta'"},
      {"ishikawa-beta Problem\n  Cause\n", "line 1, column 15: expected the event on the line after 'ishikawa-beta'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
  std::string deep = "ishikawa-beta\nEvent\n";
  // Line i is indented i+1 spaces, and i runs from 0 to kMaxDepth, so nesting goes one level past
  // the limit.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) deep += std::string(i + 1, ' ') + "c\n";
  auto too_deep = parse_text(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().message().find("causes nested too deeply"), std::string::npos);
  std::string wide = "ishikawa-beta\nEvent\n";
  // kMaxCauses + 1 causes at the same indent, one over the count limit.
  for (std::size_t i = 0; i <= kMaxCauses; ++i) wide += "  c\n";
  auto too_many = parse_text(wide);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many causes"), std::string::npos);
}

TEST(IshikawaLayout, CausesAlternateAboveAndBelowTheSpine) {
  const Model model = parsed("ishikawa-beta\nEvent\n  A\n    a1\n  B\n  C\n    c1\n      c2\n");
  // `value()` throws if layout fails, so a failed layout ends the test.
  const Scene scene = lay_out(model, {}).value();
  ASSERT_GE(scene.bones.size(), 4u);
  const Bone& spine = scene.bones[0];
  EXPECT_DOUBLE_EQ(spine.from.y, spine.to.y);
  EXPECT_LT(spine.to.x, spine.from.x);  // the spine runs left from the head
  ASSERT_EQ(scene.cause_boxes.size(), 3u);
  // Cause boxes come in cause order, alternating sides of the spine starting above, and each later
  // pair lies further left.
  EXPECT_LT(scene.cause_boxes[0].y, spine.from.y);  // A above
  EXPECT_GT(scene.cause_boxes[1].y, spine.from.y);  // B below
  EXPECT_LT(scene.cause_boxes[2].y, spine.from.y);  // C above, left of A
  EXPECT_LT(scene.cause_boxes[2].x, scene.cause_boxes[0].x);
  // Everything lies inside the picture.
  for (const Bone& bone : scene.bones) {
    for (Point p : {bone.from, bone.to}) {
      EXPECT_GE(p.x + scene.origin.x, 0);
      EXPECT_LE(p.x + scene.origin.x, scene.width);
      EXPECT_GE(p.y + scene.origin.y, 0);
      EXPECT_LE(p.y + scene.origin.y, scene.height);
    }
  }
}

TEST(IshikawaRender, EventAloneAndHostileText) {
  EXPECT_NE(testing::svg_of("ishikawa-beta\n  Only the problem\n").find("Only the"), std::string::npos);
  // The plain keyword `ishikawa` is read too. The `\x01` control character is dropped, so "xy"
  // must appear joined.
  const std::string svg = testing::svg_of("ishikawa\nA<br>B &amp; <script>\n  x\x01y\n");
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("xy"), std::string::npos);
  std::string many = "ishikawa-beta\nEvent\n";
  // Exactly kMaxCauses causes, indented 2 to 12 spaces in a cycle of six, so a diagram at the
  // limit must still render.
  for (std::size_t i = 0; i < kMaxCauses; ++i) many += std::string(2 + 2 * (i % 6), ' ') + "cause " + std::to_string(i) + "\n";
  auto big = render_svg(many);
  EXPECT_TRUE(big) << big.error().message();
}

}  // namespace
}  // namespace quillo::mermaid::ishikawa
