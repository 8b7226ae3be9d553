/*
 * Tests the block diagram from text to SVG. parse builds a Model whose blocks vector holds the
 * root at index 0 followed by each block, space, arrow and group. Each entry records its parent
 * and children by index, and block_index maps ids to positions. lay_out turns the Model into a
 * Scene of drawn blocks and edges, and render_svg produces the SVG. The helpers look blocks up by
 * id and record a failure, rather than reading past the end, when an id is missing. A
 * parameterised suite feeds oversized and malformed input and requires either an SVG or a short
 * error that names the limit.
 */
#include <gtest/gtest.h>

#include <functional>

#include "diagram_test_support.hpp"
#include "diagrams/block/model.hpp"
#include "diagrams/block/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::block {
namespace {

// Keeps a parse failure as a value, for the error tables below.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
// Returns the Model directly, for tests whose input must parse.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// Looks the id up through block_index. On a miss it adds a non-fatal failure and returns an empty
// Block, so the caller's later checks fail instead of indexing out of range.
const Block& block_named(const Model& model, std::string_view id) {
  // The static lets the function return a reference that stays valid after it returns.
  static const Block kMissing;
  const auto found = model.block_index.find(id);
  EXPECT_NE(found, model.block_index.end()) << id;
  return found == model.block_index.end() ? kMissing : model.blocks[std::size_t(found->second)];
}

// group is an index into blocks, with 0 for the root. The ids come out in the stored child order,
// and spaces show up under the id 'space'.
std::vector<std::string> child_ids(const Model& model, int group) {
  std::vector<std::string> ids;
  for (int child : model.blocks[std::size_t(group)].children) ids.push_back(model.blocks[std::size_t(child)].id);
  return ids;
}

TEST(BlockParse, BlocksSpansSpacesAndColumns) {
  const Model model = parsed("block-beta\n  columns 3\n  a[\"A label\"] b:2 c:2\n  space space:2 d\n");
  EXPECT_EQ(model.blocks.front().columns, 3);
  // 'space:2' becomes two single space children, while 'b:2' stays one child with span 2. Together
  // with the lone space that makes three 'space' entries.
  EXPECT_EQ(child_ids(model, 0), (std::vector<std::string>{"a", "b", "c", "space", "space", "space", "d"}));
  EXPECT_EQ(block_named(model, "a").text.raw, "A label");
  EXPECT_EQ(block_named(model, "b").text.raw, "b");
  EXPECT_EQ(block_named(model, "b").span, 2);
  // blocks[0] is the root and a, b and c take 1 to 3, so index 4 is the first space.
  EXPECT_EQ(model.blocks[4].kind, Kind::Space);
}

TEST(BlockParse, NestedGroupsKeepTheirOwnColumns) {
  // 'block: outer:2' opens a group with id outer that spans 2 columns. The inner 'block' has no id
  // and holds x.
  const Model model = parsed("block\n  block: outer:2\n    columns 2\n    block\n      x\n    end\n    y\n  end\n  z\n");
  const Block& outer = block_named(model, "outer");
  EXPECT_EQ(outer.kind, Kind::Group);
  EXPECT_EQ(outer.span, 2);
  EXPECT_EQ(outer.columns, 2);
  // The root declares no columns, so its value stays at -1.
  EXPECT_EQ(model.blocks.front().columns, -1);
  ASSERT_EQ(outer.children.size(), 2u);
  const Block& inner = model.blocks[std::size_t(outer.children[0])];
  EXPECT_EQ(inner.kind, Kind::Group);
  // outer's first child is the inner group and its second is y.
  EXPECT_EQ(child_ids(model, outer.children[0]), (std::vector<std::string>{"x"}));
  EXPECT_EQ(block_named(model, "z").parent, 0);
}

TEST(BlockParse, ShapesByOpenerAndCloser) {
  const struct {
    std::string_view node;
    Shape shape;
  } cases[] = {
      {"a[\"t\"]", Shape::Rect},          {"a(\"t\")", Shape::Round},        {"a((\"t\"))", Shape::Circle},
      {"a>\"t\"]", Shape::Asymmetric},     {"a{\"t\"}", Shape::Rhombus},       {"a{{\"t\"}}", Shape::Hexagon},
      {"a([\"t\"])", Shape::Stadium},      {"a[[\"t\"]]", Shape::Subroutine},  {"a[(\"t\")]", Shape::Cylinder},
      {"a(((\"t\")))", Shape::DoubleCircle}, {"a[/\"t\"/]", Shape::LeanRight}, {"a[\\\"t\"\\]", Shape::LeanLeft},
      {"a[/\"t\"\\]", Shape::Trapezoid},   {"a[\\\"t\"/]", Shape::TrapezoidAlt}, {"a[t]", Shape::Rect},
      {"a(-\"t\"-)", Shape::Rect},  // a pair Mermaid's blocks do not name is a plain box
  };
  // Each case parses a fresh diagram of one block. It checks the shape and that the brackets and
  // quotes are gone from the text.
  for (const auto& c : cases) {
    const Model model = parsed("block\n" + std::string(c.node) + "\n");
    EXPECT_EQ(block_named(model, "a").shape, c.shape) << c.node;
    EXPECT_EQ(block_named(model, "a").text.raw, "t") << c.node;
  }
}

TEST(BlockParse, BlockArrowDirections) {
  const struct {
    std::string_view arrow;
    unsigned directions;
  } cases[] = {
      {"(right)", kRight}, {"(left)", kLeft}, {"(up)", kUp}, {"(down)", kDown},
      {"(x)", kRight | kLeft}, {"(y)", kUp | kDown}, {"(x, down)", kRight | kLeft | kDown}, {"( up,left )", kUp | kLeft},
  };
  for (const auto& c : cases) {
    // The arrow's id is 'arrow'. Its text goes between '<[' and ']>', and the parenthesised
    // direction list follows.
    const Model model = parsed("block\n  arrow<[\"go\"]>" + std::string(c.arrow) + "\n");
    const Block& arrow = block_named(model, "arrow");
    EXPECT_EQ(arrow.kind, Kind::Arrow) << c.arrow;
    EXPECT_EQ(arrow.directions, c.directions) << c.arrow;
    EXPECT_EQ(arrow.text.raw, "go");
  }
}

TEST(BlockParse, LinksWithKindsAndText) {
  const Model model = parsed("block\n  a b c d\n  a-->b\n  b --- c\n  c <--> d\n  a -- \"X\" --> d\n  b ==> d\n  c -.-> a\n  d --x a\n  a --o b -->|two| c\n  c ~~~ d\n");
  // Nine link lines give ten links because 'a --o b -->|two| c' chains two of them: a to b, then b
  // to c.
  ASSERT_EQ(model.edges.size(), 10u);
  const struct {
    ArrowHead head, tail;
    Stroke stroke;
    std::string_view text;
  } expected[] = {
      {ArrowHead::Point, ArrowHead::None, Stroke::Normal, ""},   {ArrowHead::None, ArrowHead::None, Stroke::Normal, ""},
      {ArrowHead::Point, ArrowHead::Point, Stroke::Normal, ""},  {ArrowHead::Point, ArrowHead::None, Stroke::Normal, "X"},
      {ArrowHead::Point, ArrowHead::None, Stroke::Thick, ""},    {ArrowHead::Point, ArrowHead::None, Stroke::Dotted, ""},
      {ArrowHead::Cross, ArrowHead::None, Stroke::Normal, ""},   {ArrowHead::Circle, ArrowHead::None, Stroke::Normal, ""},
      {ArrowHead::Point, ArrowHead::None, Stroke::Normal, "two"},
      {ArrowHead::None, ArrowHead::None, Stroke::Normal, ""},  // Mermaid's blocks draw "~~~" as a plain line
  };
  // head is the end at the target and tail the end at the source. '<-->' sets both ends, while
  // '--x' and '--o' set only the head.
  for (std::size_t i = 0; i < model.edges.size(); ++i) {
    EXPECT_EQ(model.edges[i].head, expected[i].head) << i;
    EXPECT_EQ(model.edges[i].tail, expected[i].tail) << i;
    EXPECT_EQ(model.edges[i].stroke, expected[i].stroke) << i;
    EXPECT_EQ(model.edges[i].text.raw, expected[i].text) << i;
  }
  // Links name known blocks; they add none.
  EXPECT_EQ(model.blocks.front().children.size(), 4u);
}

TEST(BlockParse, ALetterAfterABlankIsABlockNotALinkEnd) {
  // The x touching the closing bracket belongs to the link, so '--x' here makes a crossed tail.
  const Model crossed = parsed("block\n  a[\"A\"]x--xb\n");
  ASSERT_EQ(crossed.edges.size(), 1u);
  EXPECT_EQ(crossed.edges[0].tail, ArrowHead::Cross);
  // The blank before x makes x a new block, which becomes the link's source, and the link has no
  // tail marker.
  const Model separate = parsed("block\n  a x--> b\n");
  ASSERT_EQ(separate.edges.size(), 1u);
  EXPECT_EQ(separate.blocks[std::size_t(separate.edges[0].from)].id, "x");
  EXPECT_EQ(separate.edges[0].tail, ArrowHead::None);
}

TEST(BlockParse, ALinkToANewBlockPlacesItWhereTheLinkIs) {
  // A link inside g declares its unknown ends there, so a and b become children of g. The later
  // root-level 'a("Ay")' does not move a; it only replaces its shape and text.
  const Model model = parsed("block\n  block:g\n    a --> b(\"Bee\")\n  end\n  a(\"Ay\") --> c\n");
  EXPECT_EQ(child_ids(model, model.block_index.at("g")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(block_named(model, "a").text.raw, "Ay");  // a later shape and text win
  EXPECT_EQ(block_named(model, "a").shape, Shape::Round);
  // c is first named by a link at the top level, so its parent is the root.
  EXPECT_EQ(block_named(model, "c").parent, 0);
}

TEST(BlockParse, StylesAndClassesApplyToKnownBlocks) {
  // Declarations are 'name:value' pairs separated by commas. 'fill#969' has no colon and gives
  // nothing, and a style for an unknown id is ignored without an error.
  const Model model = parsed(
      "block\n  A space B\n  classDef blue fill:#6e6ce6,stroke:#333,stroke-width:4px;\n  class A,B blue\n"
      "  style B fill:#bbf,stroke:#f66,color:#fff,stroke-dasharray: 5 5\n  style A fill#969;\n  style Nowhere fill:#f00\n");
  EXPECT_EQ(model.class_defs.at("blue").at("fill"), "#6e6ce6");
  EXPECT_EQ(block_named(model, "A").classes, (std::vector<std::string>{"blue"}));
  EXPECT_TRUE(block_named(model, "A").style.empty());  // "fill#969" is no declaration
  EXPECT_EQ(block_named(model, "B").style.at("color"), "#fff");
  // The blank after the colon is trimmed, but the blank inside '5 5' is kept.
  EXPECT_EQ(block_named(model, "B").style.at("stroke-dasharray"), "5 5");
}

TEST(BlockParse, HeaderCommentsAndAccessibility) {
  // 'columns 2' may follow the keyword on the header line. The accDescr braces keep the newline
  // and the next line's leading blank, and '%%' comments are dropped wherever they start.
  const Model model = parsed("%% a comment\nblock-beta columns 2\n  accTitle: Blocks\n  accDescr { Two\n blocks }\n  a %% trailing\n  b\n");
  EXPECT_EQ(model.blocks.front().columns, 2);
  EXPECT_EQ(child_ids(model, 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(model.accessible_title, "Blocks");
  EXPECT_EQ(model.accessible_description, "Two\n blocks");
}

TEST(BlockParse, ErrorsNameLineAndColumn) {
  // In '  columns many' the word 'many' starts at column 11: two blanks, 'columns' and a blank. An
  // unclosed group is reported at its 'block:g' line.
  const testing::ParseErrorCase cases[] = {
      {"block\n  block:g\n    a\n", "line 2, column 3: block 'g' is never closed (expected 'end')"},
      {"block\n  a\nend\n", "line 3, column 1: 'end' without an open 'block'"},
      {"block\n  columns many\n", "line 2, column 11: expected a number or 'auto' after 'columns'"},
      {"block\n  columns 0\n", "line 2, column 11: 'columns' needs at least 1"},
      {"block\n  a:x\n", "line 2, column 4: unexpected ':x'"},
      {"block\n  a[\"open\n", "line 2, column 5: unclosed '\"'"},
      {"block\n  a[text\n", "line 2, column 4: unclosed block text (expected a closing bracket)"},
      {"block\n  arrow<[\"go\"]>(sideways)\n", "line 2, column 17: unknown arrow direction 'sideways' (expected right, left, up, down, x or y)"},
      {"block\n  arrow<[\"go\"]>\n", "line 2, column 16: expected '(' and a direction after the block arrow"},
      {"block\n  arrow<[go\n", "line 2, column 8: unclosed block arrow text (expected ']>')"},
      {"block\n  arrow<[\"go\"]>()\n", "line 2, column 8: a block arrow needs a direction (right, left, up, down, x or y)"},
      {"block\n  a -->\n", "line 2, column 8: expected a block after the link"},
      {"block\n  a -- \"x\" b\n", "line 2, column 12: expected a link such as '-->' after the link text"},
      {"block\n  block:g\n  end\n  block:g\n  end\n", "line 4, column 3: block 'g' is defined twice"},
      {"block\n  style A\n", "line 2, column 9: expected 'style ids declarations'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// ---- layout ---------------------------------------------------------------------------------

const SceneBlock& drawn(const Scene& scene, std::string_view id) {
  // Scene blocks have no index, so this scans them in order. On a miss it adds a failure and
  // returns a static empty block.
  static const SceneBlock kMissing;
  for (const SceneBlock& block : scene.blocks) {
    if (block.id == id) return block;
  }
  ADD_FAILURE() << "no block " << id;
  return kMissing;
}

// value() throws if the layout fails, and gtest reports that exception as a test failure.
Scene laid_out(std::string_view text) { return lay_out(parsed(text), {}).value(); }

bool inside(const Box& inner, const Box& outer) {
  // The 0.01 slack absorbs rounding in the layout, so a child lying along its group's edge still
  // counts as inside.
  constexpr double kSlack = 0.01;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.x + inner.width <= outer.x + outer.width + kSlack &&
         inner.y + inner.height <= outer.y + outer.height + kSlack;
}

// As in the architecture tests, the inequalities are strict, so boxes that only touch do not
// overlap.
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(BlockLayout, ColumnsMakeRowsOfEqualCells) {
  // With 3 columns, 'a space bbbbbbbbbbbb' fills the first row and 'c d e' the second. The space
  // takes a cell, and only the five named blocks are drawn.
  const Scene scene = laid_out("block\n  columns 3\n  a space bbbbbbbbbbbb\n  c d e\n");
  const Box &a = drawn(scene, "a").box, &b = drawn(scene, "bbbbbbbbbbbb").box, &c = drawn(scene, "c").box, &e = drawn(scene, "e").box;
  EXPECT_DOUBLE_EQ(a.width, b.width);  // every cell as wide as the widest block
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(a.x, c.x);
  // b is in the third column of row one and e in the third column of row two, so their x values
  // match.
  EXPECT_DOUBLE_EQ(b.x, e.x);
  EXPECT_GT(c.y, a.y + a.height);
  EXPECT_EQ(scene.blocks.size(), 5u);  // the space is not drawn
}

TEST(BlockLayout, SpansCoverTheirCellsAndGapsAndOverlongOnesWrap) {
  // a and b:2 fill the first row's 3 columns. c leaves 2 columns, too few for d:3, so d starts row
  // three. e:9 asks for more than a row and gets a row of its own.
  const Scene scene = laid_out("block\n  columns 3\n  a b:2\n  c d:3\n  e:9\n");
  const Box &a = drawn(scene, "a").box, &b = drawn(scene, "b").box, &c = drawn(scene, "c").box, &d = drawn(scene, "d").box,
            &e = drawn(scene, "e").box;
  // A span of n covers n cells and the n − 1 gaps between them. The expected widths imply an
  // 8-unit gap: 2a + 8 for b and 3a + 16 for d.
  EXPECT_NEAR(b.width, 2 * a.width + 8, 1e-9);
  EXPECT_GT(d.y, c.y);               // too wide for what is left of c's row: the next row
  EXPECT_DOUBLE_EQ(d.x, a.x);
  EXPECT_NEAR(d.width, 3 * a.width + 16, 1e-9);
  EXPECT_NEAR(e.width, d.width, 1e-9);  // never wider than a row
  // No block may reach past the scene's right edge, not even the clamped e.
  for (const SceneBlock& block : scene.blocks) EXPECT_LE(block.box.x + block.box.width, scene.width);
}

TEST(BlockLayout, GroupsHoldTheirChildrenAndStretchThem) {
  const Scene scene = laid_out(
      "block\n  columns 1\n  db((\"DB\"))\n  block:ID\n    A\n    B[\"A wide one in the middle\"]\n    C\n  end\n  space\n  D\n  ID --> D\n  C --> D\n");
  const Box& group = drawn(scene, "ID").box;
  for (std::string_view id : {"A", "B", "C"}) EXPECT_TRUE(inside(drawn(scene, id).box, group)) << id;
  EXPECT_DOUBLE_EQ(drawn(scene, "D").box.width, group.width);
  EXPECT_DOUBLE_EQ(drawn(scene, "A").box.width, drawn(scene, "B").box.width);
  EXPECT_LT(drawn(scene, "db").box.width, 40);  // a circle keeps its own size in a wide cell
  // Groups come before the blocks inside them, so they are drawn underneath.
  EXPECT_EQ(scene.blocks[1].id, "ID");
  // ID --> D and C --> D both end where they meet D's top. The first edge, which comes from the
  // group, starts at the group's bottom edge.
  ASSERT_EQ(scene.edges.size(), 2u);
  const Box& d = drawn(scene, "D").box;
  for (const SceneEdge& edge : scene.edges) EXPECT_NEAR(edge.end.y, d.y, 1e-9);  // cut at D's top
  EXPECT_NEAR(scene.edges[0].start.y, group.y + group.height, 1e-9);
}

TEST(BlockLayout, NothingOverlapsInNestedGrids) {
  const Scene scene = laid_out(
      "block\n  columns 3\n  a:3\n  block:group1:2\n    columns 2\n    h i j k\n  end\n  g\n  block:group2:3\n    l m n o p q r\n  end\n");
  for (std::size_t i = 0; i < scene.blocks.size(); ++i) {
    for (std::size_t j = i + 1; j < scene.blocks.size(); ++j) {
      const SceneBlock &p = scene.blocks[i], &q = scene.blocks[j];
      // Groups contain their children and would overlap them by design, so only non-group pairs
      // are compared.
      if (p.kind == Kind::Group || q.kind == Kind::Group) continue;
      EXPECT_FALSE(overlap(p.box, q.box)) << p.id << " " << q.id;
    }
  }
  for (std::string_view id : {"h", "i", "j", "k"}) EXPECT_TRUE(inside(drawn(scene, id).box, drawn(scene, "group1").box)) << id;
  for (std::string_view id : {"l", "r"}) EXPECT_TRUE(inside(drawn(scene, id).box, drawn(scene, "group2").box)) << id;
}

// The label's words, its wrapped lines joined by blanks.
std::string label_text(const Label& label) {
  // Runs within a line are joined directly and lines are joined with one blank, so a label that
  // wraps at its blanks reads back as its source text.
  std::string text;
  for (const TextLine& line : label.lines) {
    if (!text.empty()) text += ' ';
    for (const TextRun& run : line.runs) text += run.text;
  }
  return text;
}

TEST(BlockLayout, AGroupsLabelTakesABandAboveItsGrid) {
  struct Case {
    std::string_view source;
    std::string_view label;  // empty: the group shows none
    std::vector<std::string_view> inside_ids;
  };
  const Case cases[] = {
      {"block\n  block:g[\"Back end\"]\n    a b\n  end\n", "Back end", {"a", "b"}},
      {"block\n  block:g(\"Rounded label\"):2\n    columns 1\n    a\n    b\n  end\n  c\n", "Rounded label", {"a", "b"}},
      {"block\n  a --> g\n  block:g[\"Named by a link first\"]\n    b\n  end\n", "Named by a link first", {"b"}},
      {"block\n  block:g[\"A label far wider than the one block below it\"]\n    b\n  end\n",
       "A label far wider than the one block below it", {"b"}},
      {"block\n  block:g\n    a b\n  end\n", "", {"a", "b"}},
      {"block\n  a --> g\n  block:g\n    b\n  end\n", "", {"b"}},
  };
  for (const Case& c : cases) {
    // Each case is laid out on its own. Cases 3 and 6 name g in a link before the group is
    // defined, and cases 5 and 6 give g no label.
    const Scene scene = laid_out(c.source);
    const SceneBlock& group = drawn(scene, "g");
    EXPECT_EQ(label_text(group.label), c.label) << c.source;
    for (std::string_view id : c.inside_ids) {
      const Box& box = drawn(scene, id).box;
      EXPECT_TRUE(inside(box, group.box)) << c.source << id;
      // Nothing inside the group reaches up into its label.
      if (!c.label.empty()) EXPECT_GE(box.y, group.label_center.y + group.label.height / 2) << c.source << id;
    }
    // With no label there is no band to check.
    if (c.label.empty()) continue;
    // This rebuilds the label's box from its centre and size and requires it inside the frame. The
    // label wider than its one child tests this most.
    EXPECT_TRUE(inside({group.label_center.x - group.label.width / 2, group.label_center.y - group.label.height / 2,
                        group.label.width, group.label.height},
                       group.box))
        << c.source;
  }
}

TEST(BlockRender, EscapesLabelsAndDrawsArrowsAndMarkers) {
  // The label holds a raw script tag and a '<'. The block arrow r and a link with text are drawn
  // alongside them.
  auto svg = render_svg("block\n  a[\"1 < 2 <script>x</script>\"] r<[\"go\"]>(right) b\n  a -- \"x & y\" --> b\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_EQ(svg->find("<script"), std::string::npos);
  EXPECT_NE(svg->find("1 &lt; 2"), std::string::npos);
  EXPECT_NE(svg->find("<polygon"), std::string::npos);
  // The '-->' link must use the end marker with this id, and the text '&' must be escaped.
  EXPECT_NE(svg->find("marker-end=\"url(#block-point-end)\""), std::string::npos);
  EXPECT_NE(svg->find("x &amp; y"), std::string::npos);
}

TEST(BlockRender, OpacityFadesTheShapesPaint) {
  struct Case {
    std::string_view style;
    std::string_view expected;  // in the SVG
  };
  // opacity is folded into fill-opacity and stroke-opacity. An explicit fill-opacity is multiplied
  // in, so 0.5 × 0.5 gives 0.25, while the stroke stays at 0.5.
  const Case cases[] = {
      {"opacity:0.5", "fill-opacity=\"0.5\" stroke-opacity=\"0.5\""},
      {"opacity:0.5,fill-opacity:0.5", "fill-opacity=\"0.25\" stroke-opacity=\"0.5\""},
      {"opacity:50%", "opacity=\"50%\""},  // not a plain number: passed on as written
  };
  for (const Case& c : cases) {
    auto svg = render_svg("block\n  a r<[\"go\"]>(right)\n  style a " + std::string(c.style) + "\n  style r " +
                          std::string(c.style) + "\n");
    ASSERT_TRUE(svg) << c.style << ": " << svg.error().message();
    // The second search starts after the first match, because both the shape a and the arrow r
    // must carry the attributes.
    const std::size_t first = svg->find(c.expected);
    EXPECT_NE(first, std::string::npos) << c.style;
    EXPECT_NE(svg->find(c.expected, first + 1), std::string::npos) << c.style << ": the arrow too";
  }
}

// Flowchart nodes and subgraphs share the shape drawing, so they fade the same way.
TEST(BlockRender, FlowchartShapesFadeTheSameWay) {
  auto svg = render_svg("flowchart LR\n  subgraph g\n    a[(db)] --> b\n  end\n  style a opacity:0.4\n"
                        "  style g opacity:0.5,stroke-opacity:0.5\n");
  ASSERT_TRUE(svg) << svg.error().message();
  // No bare ' opacity="' attribute may remain, because opacity is always folded in. The subgraph's
  // stroke-opacity of 0.5 times its opacity of 0.5 gives 0.25.
  EXPECT_EQ(svg->find(" opacity=\""), std::string::npos) << *svg;
  EXPECT_NE(svg->find("fill-opacity=\"0.4\" stroke-opacity=\"0.4\""), std::string::npos);
  EXPECT_NE(svg->find("fill-opacity=\"0.5\" stroke-opacity=\"0.25\""), std::string::npos);
}

// ---- hostile input --------------------------------------------------------------------------

std::string repeat(std::string_view piece, std::size_t times) {
  // Builds the long inputs for the limit cases by plain concatenation.
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// make builds each case's input only when its test runs, so the large strings are not held for the
// whole run.
struct HostileCase {
  const char* name;
  std::function<std::string()> make;
  const char* message_part;  // empty: must render
};

// Each case that must fail names a phrase of its error. For example, 20 runs of 'space:400' make
// 8000 spaces, past 5000, and 100 × 1024 bytes of label appear as 102400. The cases with an empty
// phrase must render, and several of them sit exactly at a limit.
const HostileCase kHostile[] = {
    {"too_many_blocks", [] {
       std::string text = "block\n";
       // i runs up to kMaxBlocks inclusive, which is one block past the limit.
       for (std::size_t i = 0; i <= kMaxBlocks; ++i) text += "n" + std::to_string(i) + " ";
       return text; }, "more than 5000 blocks"},
    {"space_run_past_the_limit", [] { return "block\n" + repeat("space:400 ", 20); }, "more than 5000 blocks"},
    {"deep_groups", [] { return "block\n" + repeat("block\n", 100000) + "a\n" + repeat("end\n", 100000); }, "blocks nested more than 32 deep"},
    {"huge_columns", [] { return std::string("block\ncolumns 99999999999999999999\na\n"); }, "expected a number or 'auto'"},
    {"many_columns", [] { return std::string("block\ncolumns 100000\na\n"); }, "more than 500 columns"},
    {"wide_span", [] { return std::string("block\na:100000\n"); }, "a width of more than 500 columns"},
    {"huge_label", [] { return "block\na[\"" + std::string(100 * 1024, 'x') + "\"]\n"; }, "label of 102400 bytes"},
    {"unclosed_text_every_line", [] { return "block\n" + repeat("a[x\n", 100000); }, "unclosed block text"},
    {"link_run", [] { return "block\na " + std::string(500000, '-'); }, "expected a block after the link"},
    {"ends_after_a_block", [] { return std::string("block\na b"); }, ""},
    {"ends_after_a_blank", [] { return std::string("block\na "); }, ""},
    {"ends_in_a_link", [] { return std::string("block\na --"); }, "line 2, column 3: link text is not closed (expected '-->')"},
    {"many_links", [] { return "block\na b\n" + repeat("a --> b\n", kMaxEdges + 1); }, "more than 5000 links"},
    {"invalid_utf8", [] { return std::string("block\na[\"caf\xC3\"]\n"); }, "not valid UTF-8"},
    {"nul_in_label", [] { return std::string("block\na[\"a") + '\0' + "b\"]\n"; }, ""},
    {"wide_grid_at_the_limits", [] {
       // a:500 fills the first 500-column row, and the 2000 single blocks fill 4 more rows of 500
       // each.
       std::string text = "block\ncolumns 500\na:500\n";
       for (int i = 0; i < 2000; ++i) text += "b" + std::to_string(i) + " ";
       return text; }, ""},
    {"thirty_two_deep", [] { return "block\n" + repeat("block\ncolumns 2\nx space\n", 31) + "a\n" + repeat("end\n", 31); }, ""},
};

class BlockHostile : public ::testing::TestWithParam<HostileCase> {};

// Success needs an svg element. Failure needs the expected phrase and a displayed message under
// 2000 characters, so huge inputs are not echoed back whole.
TEST_P(BlockHostile, EndsCleanly) {
  const HostileCase& c = GetParam();
  auto svg = render_svg(c.make());
  if (std::string_view(c.message_part).empty()) {
    ASSERT_TRUE(svg) << svg.error().full_chain();
    EXPECT_NE(svg->find("<svg"), std::string::npos);
  } else {
    ASSERT_FALSE(svg);
    // On failure, only the first 300 characters of the message are shown.
    EXPECT_NE(svg.error().display().find(c.message_part), std::string::npos) << svg.error().display().substr(0, 300);
    EXPECT_LT(svg.error().display().size(), 2000u);
  }
}

// Each instantiation is named after the case's name field, so gtest reports names such as
// Block/BlockHostile.EndsCleanly/deep_groups.
INSTANTIATE_TEST_SUITE_P(Block, BlockHostile, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::mermaid::block
