/*
 * Tests the mind map diagram. parse builds a tree from indentation, reading bracket shapes, plain,
 * quoted and backtick strings that may run over several lines, and the icon and class lines that
 * attach to the node before them. lay_out places the root's branches on both sides of it without
 * overlap, giving each branch one colour from a section colour scale that theme variables, the
 * base theme's primary colour and mindmap.maxNodeWidth can change. render_svg runs text to SVG,
 * and the tests check named limits, escaping and that hostile input ends quickly.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/draw/section_colours.hpp"
#include "diagrams/source/preamble.hpp"
#include "diagrams/mindmap/model.hpp"
#include "diagrams/mindmap/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::mindmap {
namespace {

// Fixes the parser argument of the shared helper, so expect_parse_errors can call a one-argument
// function.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(MindmapParse, IndentationBuildsTheTree) {
  // A node hangs under the nearest earlier node indented less, however far back.
  auto model = parse_text("mindmap\nRoot\n    A\n        B\n      C\n  D\n");
  ASSERT_TRUE(model) << model.error().message();
  ASSERT_EQ(model->nodes.size(), 5u);
  EXPECT_EQ(model->nodes[0].children, (std::vector<int>{1, 4}));
  EXPECT_EQ(model->nodes[1].children, (std::vector<int>{2, 3}));
  EXPECT_EQ(model->nodes[3].parent, 1);
  // Depth counts from the root at 0, so B, two levels down, has depth 2.
  EXPECT_EQ(model->nodes[2].depth, 2);
}

TEST(MindmapParse, ShapesStringsIconsAndClasses) {
  struct Case {
    std::string_view line;
    Shape shape;
    std::string_view text;
  };
  const Case cases[] = {
      {"plain words", Shape::Default, "plain words"}, {"id[square]", Shape::Rect, "square"},
      {"id(rounded)", Shape::Rounded, "rounded"},     {"id((circle))", Shape::Circle, "circle"},
      {"id)cloud(", Shape::Cloud, "cloud"},           {"id))bang((", Shape::Bang, "bang"},
      {"id{{hexagon}}", Shape::Hexagon, "hexagon"},   {"[no id]", Shape::Rect, "no id"},
      {"id[\"a (quoted) text\"]", Shape::Rect, "a (quoted) text"},
  };
  for (const Case& c : cases) {
    auto model = parse_text("mindmap\n  " + std::string(c.line) + "\n");
    ASSERT_TRUE(model) << c.line << ": " << model.error().message();
    EXPECT_EQ(model->nodes[0].shape, c.shape) << c.line;
    EXPECT_EQ(model->nodes[0].text, c.text) << c.line;
  }
  // Backtick-quoted text is flagged as Markdown. The ::icon and ::: lines attach to the node just
  // before them, a, which is nodes[1].
  auto model = parse_text("mindmap\n root\n  a[\"`**bold** move`\"]\n  ::icon(fa fa-book)\n  :::urgent large\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_TRUE(model->nodes[1].markdown);
  EXPECT_EQ(model->nodes[1].text, "**bold** move");
  EXPECT_EQ(model->nodes[1].icon, "fa fa-book");
  EXPECT_EQ(model->nodes[1].classes, "urgent large");
}

TEST(MindmapParse, StringsRunOverLines) {
  // A string left open takes the following lines, which are then not read as nodes.
  auto model = parse_text("mindmap\n  id1[\"`**Root** with\na second line\nthird`\"]\n    id2[\"two\nlines\"]\n    id3[done]\n");
  ASSERT_TRUE(model) << model.error().message();
  ASSERT_EQ(model->nodes.size(), 3u);
  EXPECT_EQ(model->nodes[0].text, "**Root** with\na second line\nthird");
  EXPECT_EQ(model->nodes[1].text, "two\nlines");
  EXPECT_EQ(model->nodes[2].parent, 0);
}

TEST(MindmapParse, UnquotedTextRunsOverLines) {
  // Mermaid reads node text up to the closing bracket, line ends included, as Markdown.
  struct Case {
    std::string_view source;
    std::string_view text;
    bool markdown;
  };
  const Case cases[] = {
      {"mindmap\n    root[\n      The root\n    ]\n", "The root", false},
      {"mindmap\n    root((\n      two\n      lines\n    ))\n", "two\nlines", true},
      {"mindmap\n    root((\n      two <i>html</i>\n      lines\n    ))\n", "two <i>html</i><br/>lines", false},
      {"mindmap\n    **plain** words\n", "**plain** words", true},
      {"mindmap\n    an _italic_ word\n", "an _italic_ word", true},
      {"mindmap\n    2 * 3 * 4\n", "2 * 3 * 4", false},
      {"mindmap\n    snake_case_name and _private\n", "snake_case_name and _private", false},
      {"mindmap\n    id1[`**Start** with\n    a second line`]\n", "**Start** with\n    a second line", true},
      {"mindmap\n    id1[`one line`]\n", "one line", true},
  };
  for (const Case& c : cases) {
    auto model = parse_text(c.source);
    ASSERT_TRUE(model) << c.source << ": " << model.error().message();
    ASSERT_EQ(model->nodes.size(), 1u) << c.source;
    EXPECT_EQ(model->nodes[0].text, c.text) << c.source;
    EXPECT_EQ(model->nodes[0].markdown, c.markdown) << c.source;
  }
  // The lines taken into the text are not read again as nodes.
  auto model = parse_text("mindmap\n  root(\n  A\n  )\n    child\n");
  ASSERT_TRUE(model) << model.error().message();
  ASSERT_EQ(model->nodes.size(), 2u);
  EXPECT_EQ(model->nodes[1].parent, 0);
}

TEST(MindmapParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"mindmap\n  root\n  second\n", "line 3, column 3: a mind map has one root: this node is not indented below it"},
      {"mindmap\n  root\n    a[open\n", "line 3, column 11: expected the closing of '['"},
      {"mindmap\n  ::icon(fa)\n", "line 2, column 3: expected a node before its icon or classes"},
      {"mindmap\n  root\n    a}\n", "line 3, column 6: unexpected '}' in a node"},
      {"mindmap\n  root\n    a[\"open\n", "line 3, column 7: unclosed '\"' string"},
      {"mindmap\n  root\n    a[\"`open\n    b\n", "line 3, column 7: unclosed '\"`' string (expected '`\"')"},
      {"mindmap root\n", "line 1, column 9: expected the root node on a line of its own"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// Strict comparisons mean boxes that only touch do not count as overlapping.
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(MindmapLayout, BranchesSplitToBothSidesWithoutOverlap) {
  std::string text = "mindmap\n  root((Root))\n";
  // Six branches with 1, 2 or 3 leaves each (branch % 3 + 1). Each leaf has a "deeper" child, so
  // subtree sizes differ from side to side.
  for (int branch = 0; branch < 6; ++branch) {
    text += "    branch " + std::to_string(branch) + "\n";
    for (int leaf = 0; leaf < branch % 3 + 1; ++leaf) {
      text += "      a longer leaf text that wraps " + std::to_string(leaf) + "\n        deeper\n";
    }
  }
  const Model model = parse_text(text).value();
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.nodes.size(), model.nodes.size());
  const double root_x = scene.nodes[0].box.center_x();
  int right = 0, left = 0;
  // A child whose box starts right of the root's centre counts as the right side, and any other as
  // the left.
  for (int child : model.nodes[0].children) (scene.nodes[std::size_t(child)].box.x > root_x ? right : left)++;
  EXPECT_GT(right, 0);
  EXPECT_GT(left, 0);
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    for (std::size_t j = i + 1; j < scene.nodes.size(); ++j) {
      EXPECT_FALSE(overlap(scene.nodes[i].box, scene.nodes[j].box)) << i << " and " << j;
    }
    EXPECT_LE(scene.nodes[i].box.x + scene.nodes[i].box.width, scene.width);
    EXPECT_LE(scene.nodes[i].box.y + scene.nodes[i].box.height, scene.height);
  }
}

TEST(MindmapLayout, EachBranchKeepsOneColourAndThinsWithDepth) {
  const Model model = parse_text("mindmap\nR\n  A\n    A1\n      A2\n  B\n").value();
  const Scene scene = lay_out(model, {}).value();
  // R takes the root colour, and A and its descendant A2 (index 3) share A's colour. B, the second
  // branch, takes the next colour.
  EXPECT_EQ(scene.nodes[0].fill, "#0000ec");
  EXPECT_EQ(scene.nodes[1].fill, "#ffff78");
  EXPECT_EQ(scene.nodes[3].fill, "#ffff78");
  EXPECT_EQ(scene.nodes[4].fill, "#d7ff86");
  // R-A, A-A1, A1-A2 and R-B give four branches. The test expects them to thin along A's chain
  // from root to leaf.
  ASSERT_EQ(scene.branches.size(), 4u);
  EXPECT_GT(scene.branches[0].width, scene.branches[1].width);
  EXPECT_GT(scene.branches[1].width, scene.branches[2].width);
}

TEST(MindmapLayout, ThemeVariablesReplaceRootAndBranchColours) {
  auto model = parse_text("mindmap\nR\n  A\n  B\n").value();
  DiagramConfig config;
  // git0 sets the root fill. cScale1 sets the first branch's fill and branch colour, and
  // cScaleLabel1 its text colour. B keeps the default second colour.
  config.settings = {{"themeVariables.git0", "#123456"}, {"themeVariables.cScale1", "#ff0000"},
                     {"themeVariables.cScaleLabel1", "white"}};
  const Scene scene = lay_out(model, config).value();
  EXPECT_EQ(scene.nodes[0].fill, "#123456");
  EXPECT_EQ(scene.nodes[1].fill, "#ff0000");
  EXPECT_EQ(scene.nodes[1].text_colour, "white");
  EXPECT_EQ(scene.branches[0].colour, "#ff0000");
  EXPECT_EQ(scene.nodes[2].fill, "#d7ff86");
}

TEST(MindmapLayout, MaxNodeWidthSetsWhereTextWraps) {
  const Model model = parse_text("mindmap\nroot\n  A node with a long text that wraps to keep the node size in check\n").value();
  const Scene narrow = lay_out(model, {}).value();
  DiagramConfig config;
  config.settings = {{"mindmap.maxNodeWidth", "600"}};
  const Scene wide = lay_out(model, config).value();
  EXPECT_GT(narrow.nodes[1].label.lines.size(), 1u);
  EXPECT_EQ(wide.nodes[1].label.lines.size(), 1u);
  EXPECT_GT(wide.nodes[1].box.width, narrow.nodes[1].box.width);
  // A value that is no width keeps Mermaid's 200 pixels.
  config.settings = {{"mindmap.maxNodeWidth", "wide"}};
  EXPECT_EQ(lay_out(model, config).value().nodes[1].label.lines.size(), narrow.nodes[1].label.lines.size());
}

TEST(MindmapLayout, BaseThemeDerivesBranchColoursFromPrimaryColour) {
  DiagramConfig config;
  config.theme = "base";
  // The base theme's own primary colour gives its own scale back.
  config.settings = {{"themeVariables.primaryColor", "#fff4dd"}};
  for (std::size_t i = 0; i < kSectionColourCount; ++i) {
    const SectionColours table = section_colours("base", i);
    const ConfiguredSectionColours derived = section_colours(config, i);
    EXPECT_EQ(derived.fill, table.fill) << i;
    EXPECT_EQ(derived.label, table.label) << i;
    EXPECT_EQ(derived.inverse, table.inverse) << i;
  }
  // Another primary colour turns the whole scale and the root with it.
  config.settings = {{"themeVariables.primaryColor", "#ff0000"}, {"themeVariables.primaryTextColor", "#ffffff"}};
  const Scene scene = lay_out(parse_text("mindmap\nR\n  A\n  B\n").value(), config).value();
  // A primary of #ff0000 gives a root fill of #800000. Its underline #7fffff is that fill
  // inverted, since 255 - 128 = 127 = 0x7f.
  EXPECT_EQ(scene.nodes[0].fill, "#800000");
  EXPECT_EQ(scene.nodes[0].underline, "#7fffff");
  EXPECT_EQ(scene.nodes[1].fill, "#000080");  // the secondary colour, a third of the way round
  EXPECT_EQ(scene.nodes[1].text_colour, "#ffffff");
  EXPECT_EQ(scene.nodes[2].fill, "#009999");  // the tertiary colour, half way round and lighter
  // A given secondary colour is used as it is, darkened like the rest.
  config.settings.emplace("themeVariables.secondaryColor", "#00ff00");
  // The given secondary #00ff00 is darkened like the rest, to #008000.
  EXPECT_EQ(section_colours(config, 1).fill, "#008000");
  // Only the base theme derives; the others keep their own scales.
  config.theme = "forest";
  EXPECT_EQ(section_colours(config, 1).fill, section_colours("forest", 1).fill);
  EXPECT_EQ(root_colours(config).fill, root_colours("forest").fill);
}

TEST(MindmapRender, EscapesTextAndDrawsIconsWithoutFetching) {
  // The node text "<script>" must be escaped and never appear as a tag.
  auto svg = render_svg("mindmap\n  root\n    <script>\n    ::icon(fa fa-book)\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_EQ(svg->find("<script>"), std::string::npos);
  // The only "http" allowed is the SVG namespace, so no icon address is written. The icon's class
  // name does not appear either.
  EXPECT_EQ(svg->find("http"), svg->find("http://www.w3.org/2000/svg"));
  EXPECT_EQ(svg->find("fa-book"), std::string::npos);
}

TEST(MindmapRender, LimitsAreNamed) {
  std::string wide = "mindmap\nroot\n";
  // kMaxNodes children plus the root make kMaxNodes + 1 nodes.
  for (std::size_t i = 0; i < kMaxNodes; ++i) wide += " n\n";
  auto model = parse_text(wide);
  ASSERT_FALSE(model);
  EXPECT_NE(model.error().message().find("too many nodes"), std::string::npos);
  std::string deep = "mindmap\n";
  // Each line adds one space, and kMaxDepth + 2 lines nest to depth kMaxDepth + 1.
  for (std::size_t i = 0; i <= kMaxDepth + 1; ++i) deep += std::string(i, ' ') + "n\n";
  model = parse_text(deep);
  ASSERT_FALSE(model);
  EXPECT_NE(model.error().message().find("nested too deeply"), std::string::npos);
}

// Hostile shapes end quickly, with an image or a short error: the parser is linear (the
// path of possible parents is a stack) and the layout makes two passes over the nodes.
TEST(MindmapRender, HostileInputEndsCleanly) {
  struct Case {
    const char* name;
    std::string text;
    bool renders;
  };
  std::string staircase = "mindmap\n";
  // Each of the 1400 lines is indented one more than the last, which the test expects to be
  // refused rather than drawn.
  for (int i = 0; i < 1400; ++i) staircase += std::string(std::size_t(i), ' ') + "n\n";
  std::string zigzag = "mindmap\nroot\n";
  // Indents cycle 1 to 90, so the path of possible parents grows and shrinks over 4000 nodes and
  // must still render.
  for (int i = 0; i < 4000; ++i) zigzag += std::string(std::size_t(1 + i % 90), ' ') + "n\n";
  std::string unclosed = "mindmap\nroot\n";
  // Every line opens a bracket that is never closed, and the test expects that to end in an error.
  for (int i = 0; i < 50000; ++i) unclosed += " a[\n";
  const Case cases[] = {
      {"deep_staircase", staircase, false},
      {"unclosed_brackets_on_every_line", unclosed, false},
      {"zigzag_indentation", zigzag, true},
      {"long_unbroken_text", "mindmap\n root[" + std::string(100000, 'x') + "]\n", true},
      {"bracket_runs", "mindmap\n root" + std::string(200000, '(') + "\n", false},
      {"unclosed_icon", "mindmap\n root\n ::icon(" + std::string(100000, 'a') + "\n", false},
      {"nul_and_controls", std::string("mindmap\n r\x01\x1b[a") + '\0' + "b]\n", true},
  };
  for (const Case& c : cases) {
    auto svg = render_svg(c.text);
    EXPECT_EQ(svg.has_value(), c.renders) << c.name;
    // Even for 100000-character input, the displayed error stays under 2000 characters.
    if (!svg) EXPECT_LT(svg.error().display().size(), 2000u) << c.name;
  }
}

}  // namespace
}  // namespace quillo::mermaid::mindmap
