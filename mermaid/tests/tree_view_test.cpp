/*
 * Tests the treeView-beta diagram. parse reads indented lines into a flat Model.rows list in
 * source order, with row 0 as an implicit root. Each row has a depth, name, directory flag, class,
 * icon, description and the index of its last child. lay_out turns the rows and the DiagramConfig
 * settings into stacked row shapes and connector strokes. render_svg checks limits and escaping
 * end to end.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/tree_view/model.hpp"
#include "diagrams/tree_view/scene.hpp"

namespace quillo::mermaid::tree_view {
namespace {

// Returns the parse result unchanged for the error checks.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Row 0 is the root "/" at depth 0, and the five source rows follow it in order. Quotes of either
// kind are stripped. A trailing '/' marks a directory and is not part of the name. last_child is
// the index of the last direct child: 5 for the root, 4 ("d") for "a", and 0 for the leaf 'c'.
TEST(TreeViewParse, IndentationNestsUnderTheRoot) {
  const Model model = testing::parsed_or_fail("treeView-beta\n  \"a\"\n    \"b\"\n      'c'\n    \"d\"\n  e/\n", parse);
  ASSERT_EQ(model.rows.size(), 6u);
  const std::size_t depths[] = {0, 1, 2, 3, 2, 1};
  for (std::size_t i = 0; i < model.rows.size(); ++i) EXPECT_EQ(model.rows[i].depth, depths[i]) << i;
  EXPECT_EQ(model.rows[0].name, "/");
  EXPECT_EQ(model.rows[0].last_child, 5u);
  EXPECT_EQ(model.rows[1].last_child, 4u);
  EXPECT_EQ(model.rows[3].last_child, 0u);
  EXPECT_EQ(model.rows[5].name, "e");
  EXPECT_TRUE(model.rows[5].directory);
}

// After the name, ":::" gives a class, icon(...) an icon and "##" a description. "%%" cuts the
// rest of the line, so the second description is only "note". The quoted name keeps its inner
// space.
TEST(TreeViewParse, ReadsClassIconAndDescription) {
  const Model model = testing::parsed_or_fail(
      "treeView-beta\n  App.tsx :::highlight icon(logos:react) ## main component\n  \"a b\" ## note %% gone\n", parse);
  ASSERT_EQ(model.rows.size(), 3u);
  EXPECT_EQ(model.rows[1].name, "App.tsx");
  EXPECT_EQ(model.rows[1].css_class, "highlight");
  EXPECT_EQ(model.rows[1].icon, "logos:react");
  EXPECT_EQ(model.rows[1].description, "main component");
  EXPECT_EQ(model.rows[2].name, "a b");
  EXPECT_EQ(model.rows[2].description, "note");
}

// Columns point at the problem. In the second case column 7 is where "junk" starts, in the fourth
// column 3 is the empty quotes, and in the last case column 15 is where "extra" starts.
TEST(TreeViewParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"treeView-beta\n  \"a\n", "line 2, column 3: unclosed \" in the name"},
      {"treeView-beta\n  \"a\" junk\n", "line 2, column 7: expected ':::class', 'icon(name)' or '## description' after the name"},
      {"treeView-beta\n  a icon(x\n", "line 2, column 5: unclosed 'icon(' after the name"},
      {"treeView-beta\n  \"\"\n", "line 2, column 3: expected a name"},
      {"treeView-beta extra\n", "line 1, column 15: expected the end of the line after 'treeView-beta'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// Each row starts where the previous one ends, and child "b" is indented right of "a". The scene
// height ends at the bottom of the last row, and every label fits the width.
TEST(TreeViewLayout, RowsStackAndConnectorsReachTheLastChild) {
  const Model model = testing::parsed_or_fail("treeView-beta\n  a\n    b\n    c\n  d\n", parse);
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.rows.size(), 5u);
  for (std::size_t i = 1; i < scene.rows.size(); ++i) {
    EXPECT_DOUBLE_EQ(scene.rows[i].box.y, scene.rows[i - 1].box.y + scene.rows[i - 1].box.height);
  }
  EXPECT_GT(scene.rows[2].box.x, scene.rows[1].box.x);
  EXPECT_DOUBLE_EQ(scene.height, scene.rows.back().box.y + scene.rows.back().box.height);
  for (const RowShape& row : scene.rows) EXPECT_LE(row.label_left + row.label.width, scene.width);
  // Four entry strokes and one down-stroke each for the root and "a".
  EXPECT_EQ(scene.strokes.size(), 6u);
}

// With rowIndent 80, the child row starts 85 to the right of the root.
TEST(TreeViewLayout, ConfigurationSetsIndentThicknessAndColours) {
  DiagramConfig config;
  config.settings["treeView.rowIndent"] = "80";
  config.settings["treeView.lineThickness"] = "3";
  config.settings["themeVariables.treeView.lineColor"] = "#00FF00";
  config.settings["themeVariables.treeView.labelColor"] = "url(javascript:x)";
  config.settings["treeView.paddingX"] = "NaN";
  const Model model = testing::parsed_or_fail("treeView-beta\n  a\n", parse);
  const Scene scene = lay_out(model, config).value();
  EXPECT_DOUBLE_EQ(scene.rows[1].box.x - scene.rows[0].box.x, 85);
  EXPECT_DOUBLE_EQ(scene.line_thickness, 3);
  EXPECT_EQ(scene.line_colour, "#00FF00");
  // The url(...) label colour is refused in favour of "black". The "NaN" paddingX does not stop
  // the layout.
  EXPECT_EQ(scene.label_colour, "black");
}

// Each case gives the input and the expected error text, or nullptr when it must render with no
// raw "<script" in the output.
TEST(TreeViewRender, HostileShapesEndInLimitsOrPictures) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: must render
  };
  std::string deep = "treeView-beta\n";
  // This alternates 1 and 40 spaces over 20000 lines and is expected to stop at the row limit
  // rather than the depth limit.
  for (int i = 0; i < 20000; ++i) deep += std::string(i % 2 ? 40 : 1, ' ') + "n\n";
  std::string wide = "treeView-beta\n";
  // Together with the implicit root, this gives more rows than kMaxRows.
  for (std::size_t i = 0; i <= kMaxRows; ++i) wide += "  r" + std::to_string(i) + "\n";
  std::string nested = "treeView-beta\n";
  // Each line is indented one space more than the last, which gives kMaxDepth + 1 nested levels.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) nested += std::string(i + 1, ' ') + "d\n";
  const Case cases[] = {
      {"too many rows", wide, "too many rows"},
      {"too deep", nested, "rows nested too deeply (at most 64)"},
      {"zigzag", deep, "too many rows"},
      {"markup in names", "treeView-beta\n  \"<script>x</script>\"\n", nullptr},
      {"only the header", "treeView-beta\n", nullptr},
  };
  for (const Case& c : cases) {
    auto svg = render_svg(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(svg) << c.name << ": " << svg.error().message();
      EXPECT_EQ(svg->find("<script"), std::string::npos) << c.name;
    } else {
      ASSERT_FALSE(svg) << c.name;
      EXPECT_NE(svg.error().message().find(c.error), std::string::npos) << c.name << ": " << svg.error().message();
    }
  }
}

}  // namespace
}  // namespace quillo::mermaid::tree_view
