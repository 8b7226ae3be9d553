/*
 * Tests the treemap diagram. parse reads quoted items, indented under sections, into a flat
 * Model.items list whose children are indices, with item 0 holding the top level. Items carry
 * optional values and ":::" classes, and classDef lines fill a class-to-property map. lay_out
 * gives a Scene of cells with boxes and texts, which scene_of reaches through the shared test
 * support. The checks cover parsing, errors, area proportions, value formatting and the depth
 * limit.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/treemap/model.hpp"
#include "diagrams/treemap/scene.hpp"

namespace quillo::mermaid::treemap {
namespace {

// Returns the parse result unchanged for error checks.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Parses and lays out in one step, and fails the test if either step errs.
Scene scene_of(std::string_view text) { return testing::scene_of(text, parse, lay_out); }

// The 1e-9 slack only absorbs floating-point rounding, so cells must truly lie within their
// parent.
bool inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x - 1e-9 && inner.y >= outer.y - 1e-9 && inner.x + inner.width <= outer.x + outer.width + 1e-9 &&
         inner.y + inner.height <= outer.y + outer.height + 1e-9;
}

// The seven items are the root (0), "Section 1" (1), "Leaf 1.1" (2), "Section 1.2" (3), "Leaf
// 1.2.1" (4), "Section 2" (5) and "Leaf 2.1" (6). The root's children are therefore {1, 5}. A
// class may follow a value, as in "20:::class1". The trailing ';' on classDef is not part of any
// property.
TEST(TreemapParse, ReadsTheIndentedTreeClassesAndValues) {
  auto model = parse_text(
      "treemap-beta\n\"Section 1\"\n    \"Leaf 1.1\": 12\n    \"Section 1.2\":::class1\n      \"Leaf 1.2.1\": 12.5\n"
      "\"Section 2\"\n    \"Leaf 2.1\": 20:::class1\n\nclassDef class1 fill:red,color:blue,stroke:#FFD600;\n");
  ASSERT_TRUE(model) << model.error().message();
  ASSERT_EQ(model->items.size(), 7u);
  EXPECT_EQ(model->items[0].children, (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(model->items[3].style_class, "class1");
  EXPECT_EQ(model->items[3].children, (std::vector<std::size_t>{4}));
  EXPECT_DOUBLE_EQ(model->items[4].value, 12.5);
  EXPECT_EQ(model->items[6].style_class, "class1");
  EXPECT_EQ(model->classes.at("class1").at("fill"), "red");
  EXPECT_EQ(model->classes.at("class1").at("color"), "blue");
}

TEST(TreemapParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"treemap\n\"a\": x\n", "line 2, column 6: expected a number but found 'x'"},
      {"treemap\n\"a\": -1\n", "line 2, column 6: the value of 'a' must not be negative"},
      {"treemap\n\"a\": NaN\n", "line 2, column 6: expected a number but found 'NaN'"},
      {"treemap\n\"a\n", "line 2, column 1: unclosed '\"' in an item name"},
      {"treemap\n\"a\" 4\n", "line 2, column 5: expected ':' and a value after the item name"},
      {"treemap\nsection\n", "line 2, column 1: expected '\"name\"', 'classDef' or 'title'"},
      {"treemap\n\"a\": 1\n  \"b\": 2\n", "line 3, column 3: 'a' has a value, so it cannot hold items"},
      {"treemap\n", "line 1, column 1: expected at least one '\"name\"' item"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// Section A's second text is the sum of its children, 30 + 10 = 40. The areas of a1 and a2 keep
// about their 3:1 ratio, within 0.4. Every cell stays inside the scene.
TEST(TreemapLayout, AreasFollowValuesAndChildrenStayInsideTheirSection) {
  const Scene scene = scene_of("treemap\n\"A\"\n  \"a1\": 30\n  \"a2\": 10\n\"B\"\n  \"b1\": 20\n");
  ASSERT_EQ(scene.cells.size(), 5u);
  const Cell& a = scene.cells[0];
  EXPECT_TRUE(a.section);
  EXPECT_EQ(a.texts.at(0).text, "A");
  EXPECT_EQ(a.texts.at(1).text, "40");
  const Cell& a1 = scene.cells[2];
  const Cell& a2 = scene.cells[3];
  EXPECT_TRUE(inside(a1.box, a.box));
  EXPECT_TRUE(inside(a2.box, a.box));
  EXPECT_NEAR(a1.box.width * a1.box.height / (a2.box.width * a2.box.height), 3.0, 0.4);
  for (const Cell& cell : scene.cells) EXPECT_TRUE(inside(cell.box, {0, 0, scene.width, scene.height}));
}

TEST(TreemapLayout, ValueFormatsAndLabelsThatDoNotFit) {
  // The '$0,0' valueFormat adds a dollar prefix and thousands separators. cells[0] is "Budget",
  // whose total is 1234567.
  const Scene money = scene_of("---\nconfig:\n  treemap:\n    valueFormat: '$0,0'\n---\ntreemap\n\"Budget\"\n  \"Rent\": 1234567\n");
  EXPECT_EQ(money.cells[0].texts.at(1).text, "$1,234,567");
  // The last cell is the sliver with value 1 next to 100000. It is too small for its name, so it
  // gets no texts at all.
  const Scene tiny = scene_of("treemap\n\"S\"\n  \"big\": 100000\n  \"a very long name for a sliver\": 1\n");
  EXPECT_TRUE(tiny.cells.back().texts.empty());
}

TEST(TreemapRender, DeepNestingHitsTheNamedLimit) {
  std::string text = "treemap\n";
  // Each line is indented one space more than the last, which gives kMaxDepth + 1 levels.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) text += std::string(i, ' ') + "\"n" + std::to_string(i) + "\"\n";
  auto svg = render_svg(text);
  ASSERT_FALSE(svg);
  EXPECT_NE(svg.error().message().find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::treemap
