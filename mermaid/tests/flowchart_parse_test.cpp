/*
 * Exercises the flowchart parser end to end. Each test feeds flowchart text through run, which
 * reads the preamble and then parses it. The tests check the resulting Model's direction, nodes,
 * shapes, edges, subgraphs, styles and accessibility text, or the wording and position of its
 * errors. Node lookups go through node_index to reach entries of nodes, so any test that names an
 * id relies on both staying in step. shape_by_name and parse_style_declarations are also tested on
 * their own, without a full chart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "diagrams/source/preamble.hpp"
#include "diagrams/flowchart/model.hpp"

namespace quillo::mermaid::flowchart {
namespace {

// Keeps the text and the outcome together, so that views taken from source during parsing are not
// left pointing at a string that has gone.
struct Parsed {
  std::string source;  // the preamble's lines point into it
  // Starts as a "not parsed" error, so a Parsed that is never filled reads as a failure rather
  // than as an empty chart.
  std::expected<Model, ChainedError> chart = std::unexpected(ChainedError("not parsed"));
};

// The source is moved into Parsed first and parsing reads that member rather than the parameter. A
// preamble failure becomes the chart's error and parse is then never called.
Parsed run(std::string source) {
  Parsed parsed{std::move(source)};
  auto preamble = read_preamble(parsed.source);
  if (!preamble) {
    parsed.chart = std::unexpected(preamble.error());
  } else {
    parsed.chart = parse(*preamble);
  }
  return parsed;
}

// Both at calls throw std::out_of_range when the id or its index is missing, which fails the test
// instead of reading past the end.
const Node& node(const Model& chart, const std::string& id) { return chart.nodes.at(chart.node_index.at(id)); }

// Covers both header keywords and every direction word. TB is an alias of TD, and a semicolon may
// follow the direction. A missing direction means top to bottom, and a later direction statement
// overrides the header.
TEST(FlowchartParse, HeaderDirections) {
  const std::pair<const char*, Direction> cases[] = {
      {"graph TD\nA", Direction::TopToBottom}, {"flowchart TB\nA", Direction::TopToBottom},
      {"flowchart BT\nA", Direction::BottomToTop}, {"graph LR;\nA", Direction::LeftToRight},
      {"flowchart RL\nA", Direction::RightToLeft}, {"flowchart\nA", Direction::TopToBottom},
      {"graph LR\ndirection BT\nA", Direction::BottomToTop},
  };
  // ASSERT_TRUE ends the whole test at the first case that fails to parse. The text and the error
  // display are streamed so that the failing case is named.
  for (const auto& [text, direction] : cases) {
    auto parsed = run(text);
    ASSERT_TRUE(parsed.chart) << text << ": " << parsed.chart.error().display();
    EXPECT_EQ(parsed.chart->direction, direction) << text;
  }
}

// The expected text is what remains after the delimiters are stripped. Quoted text may hold
// brackets and parentheses. An @{ } block names its shape and may set a label. A node with no
// label takes its id as text, as the diam and bare A cases show.
TEST(FlowchartParse, BracketShapesAndTheirText) {
  const std::tuple<const char*, Shape, const char*> cases[] = {
      {"A[rect]", Shape::Rect, "rect"}, {"A(round)", Shape::Round, "round"},
      {"A([stadium])", Shape::Stadium, "stadium"}, {"A[[sub]]", Shape::Subroutine, "sub"},
      {"A[(db)]", Shape::Cylinder, "db"}, {"A((circle))", Shape::Circle, "circle"},
      {"A(((double)))", Shape::DoubleCircle, "double"}, {"A>odd]", Shape::Asymmetric, "odd"},
      {"A{rhombus}", Shape::Rhombus, "rhombus"}, {"A{{hex}}", Shape::Hexagon, "hex"},
      {"A[/lean right/]", Shape::LeanRight, "lean right"}, {"A[\\lean left\\]", Shape::LeanLeft, "lean left"},
      {"A[/trap\\]", Shape::Trapezoid, "trap"}, {"A[\\trap alt/]", Shape::TrapezoidAlt, "trap alt"},
      {"A[\"quoted (with) [brackets]\"]", Shape::Rect, "quoted (with) [brackets]"},
      {"A@{ shape: cyl, label: \"Database\" }", Shape::Cylinder, "Database"},
      {"A@{ shape: diam }", Shape::Rhombus, "A"},
      {"A", Shape::Rect, "A"},
  };
  for (const auto& [line, shape, text] : cases) {
    // Leading indentation and a trailing newline are added to show that both are skipped around a
    // node line.
    auto parsed = run(std::string("flowchart TD\n  ") + line + "\n");
    ASSERT_TRUE(parsed.chart) << line << ": " << parsed.chart.error().display();
    // Exactly one node is expected, so the inner text of a label must never create further nodes.
    ASSERT_EQ(parsed.chart->nodes.size(), 1u) << line;
    EXPECT_EQ(parsed.chart->nodes[0].shape, shape) << line;
    EXPECT_EQ(parsed.chart->nodes[0].text.raw, text) << line;
  }
}

// shape_by_name maps each Mermaid name and alias to a Shape. Anything else gives nullopt,
// including a name that differs only in case or that uses an underscore.
TEST(FlowchartParse, NamedShapesTakeMermaidsNamesAndAliases) {
  const std::pair<const char*, std::optional<Shape>> cases[] = {
      {"datastore", Shape::DataStore}, {"data-store", Shape::DataStore},
      {"flip-tri", Shape::FlippedTriangle}, {"manual-file", Shape::FlippedTriangle},
      {"bolt", Shape::Bolt}, {"com-link", Shape::Bolt},
      {"paper-tape", Shape::Flag}, {"flag", Shape::Flag},
      {"brace-r", Shape::BraceRight}, {"brace", Shape::BraceLeft}, {"comment", Shape::BraceLeft}, {"braces", Shape::Braces},
      {"div-rect", Shape::DividedRect}, {"divided-process", Shape::DividedRect},
      {"win-pane", Shape::WindowPane}, {"internal-storage", Shape::WindowPane},
      {"lin-cyl", Shape::LinedCylinder}, {"disk", Shape::LinedCylinder},
      {"lin-doc", Shape::LinedDocument}, {"lin-rect", Shape::LinedRect}, {"shaded-process", Shape::LinedRect},
      {"tag-doc", Shape::TaggedDocument}, {"cross-circ", Shape::CrossedCircle}, {"summary", Shape::CrossedCircle},
      {"curv-trap", Shape::CurvedTrapezoid}, {"display", Shape::CurvedTrapezoid},
      {"trapezoid-top", Shape::TrapezoidAlt}, {"trapezoid-bottom", Shape::Trapezoid},
      {"notched-rectangle", Shape::Card}, {"cloud", Shape::Cloud}, {"bang", Shape::Bang},
      // Not Mermaid's: its internal camelCase and underscore names are refused too.
      {"flip", std::nullopt}, {"trap", std::nullopt}, {"squareRect", std::nullopt}, {"lean_right", std::nullopt},
      {"Rect", std::nullopt},
  };
  for (const auto& [name, shape] : cases) EXPECT_EQ(shape_by_name(name), shape) << name;
}

// Backtick text inside quotes is markdown. The raw text keeps the newline and the second line's
// indentation exactly, with the quotes and backticks removed.
TEST(FlowchartParse, MarkdownStringsKeepTheirLines) {
  auto parsed = run("flowchart LR\n  a[\"`**bold** and _it_\n  second line`\"]\n");
  ASSERT_TRUE(parsed.chart) << parsed.chart.error().display();
  EXPECT_EQ(parsed.chart->nodes[0].text.syntax, LabelSyntax::Markdown);
  EXPECT_EQ(parsed.chart->nodes[0].text.raw, "**bold** and _it_\n  second line");
}

// length counts the link characters beyond the shortest form: '-->' and '---' give 1, '---->'
// gives 3 and '-..-' gives 2. Text inside an open link ('-- open text ---') also gives 2. head is
// the end at B and tail the end at A. A link id written as e1@ before the arrow changes neither
// the ends nor the kind.
TEST(FlowchartParse, LinkKinds) {
  struct Case {
    const char* link;
    Stroke stroke;
    ArrowHead head;
    ArrowHead tail;
    int length;
    const char* text;
  };
  const Case cases[] = {
      {"A --> B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, ""},
      {"A --- B", Stroke::Normal, ArrowHead::None, ArrowHead::None, 1, ""},
      {"A-->B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, ""},
      {"A ----> B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 3, ""},
      {"A -.-> B", Stroke::Dotted, ArrowHead::Point, ArrowHead::None, 1, ""},
      {"A -..- B", Stroke::Dotted, ArrowHead::None, ArrowHead::None, 2, ""},
      {"A ==> B", Stroke::Thick, ArrowHead::Point, ArrowHead::None, 1, ""},
      {"A === B", Stroke::Thick, ArrowHead::None, ArrowHead::None, 1, ""},
      {"A ~~~ B", Stroke::Invisible, ArrowHead::None, ArrowHead::None, 1, ""},
      {"A --o B", Stroke::Normal, ArrowHead::Circle, ArrowHead::None, 1, ""},
      {"A --x B", Stroke::Normal, ArrowHead::Cross, ArrowHead::None, 1, ""},
      {"A <--> B", Stroke::Normal, ArrowHead::Point, ArrowHead::Point, 1, ""},
      {"A o--o B", Stroke::Normal, ArrowHead::Circle, ArrowHead::Circle, 1, ""},
      {"A x==x B", Stroke::Thick, ArrowHead::Cross, ArrowHead::Cross, 1, ""},
      {"A -->|yes| B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, "yes"},
      {"A -- some text --> B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, "some text"},
      {"A -- open text --- B", Stroke::Normal, ArrowHead::None, ArrowHead::None, 2, "open text"},
      {"A == thick text ==> B", Stroke::Thick, ArrowHead::Point, ArrowHead::None, 1, "thick text"},
      {"A -. dotted .-> B", Stroke::Dotted, ArrowHead::Point, ArrowHead::None, 1, "dotted"},
      {"A -->|\"quoted | pipe\"| B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, "quoted | pipe"},
      {"A e1@--> B", Stroke::Normal, ArrowHead::Point, ArrowHead::None, 1, ""},
  };
  for (const Case& c : cases) {
    auto parsed = run(std::string("flowchart LR\n  ") + c.link + "\n");
    ASSERT_TRUE(parsed.chart) << c.link << ": " << parsed.chart.error().display();
    ASSERT_EQ(parsed.chart->edges.size(), 1u) << c.link;
    const Edge& edge = parsed.chart->edges[0];
    EXPECT_EQ(edge.from, "A") << c.link;
    EXPECT_EQ(edge.to, "B") << c.link;
    EXPECT_EQ(edge.stroke, c.stroke) << c.link;
    EXPECT_EQ(edge.head, c.head) << c.link;
    EXPECT_EQ(edge.tail, c.tail) << c.link;
    EXPECT_EQ(edge.length, c.length) << c.link;
    EXPECT_EQ(edge.text.raw, c.text) << c.link;
    // Exactly two nodes are expected, so neither link text nor an id like e1 may turn into a node.
    EXPECT_EQ(parsed.chart->nodes.size(), 2u) << c.link;
  }
}

// Counting the edges: 'a --> b & c --> d' links a to b and c, then both of those to d, which gives
// 4. 'A & B --> C & D' links each left node to each right node, another 4. 'x --> y --> z' gives
// 2, and the statement after ';' adds 1, which makes 3.
TEST(FlowchartParse, ChainsAndGroupsMakeEveryPair) {
  auto parsed = run("flowchart LR\n  a --> b & c --> d\n  A & B --> C & D\n  x --> y --> z;w-->x\n");
  ASSERT_TRUE(parsed.chart) << parsed.chart.error().display();
  EXPECT_EQ(parsed.chart->edges.size(), 4u + 4u + 3u);
}

// Subgraphs are numbered in the order they open, and a nested one records its parent's index. c1
// appears only at the top level and keeps -1. a2 is first written outside any subgraph, yet it
// ends with 0 from its later mention inside 'one'. Titles can come from brackets, from quotes, or
// from several bare words.
TEST(FlowchartParse, SubgraphsNestAndOwnTheirNodes) {
  auto parsed = run(
      "flowchart TB\n  c1-->a2\n  subgraph one [First one]\n    a1-->a2\n    subgraph inner\n      direction LR\n"
      "      i1\n    end\n  end\n  subgraph \"Quoted title\"\n    q1\n  end\n  subgraph many words here\n    w1\n  end\n"
      "  one --> inner\n");
  ASSERT_TRUE(parsed.chart) << parsed.chart.error().display();
  const Model& chart = *parsed.chart;
  ASSERT_EQ(chart.subgraphs.size(), 4u);
  EXPECT_EQ(chart.subgraphs[0].id, "one");
  EXPECT_EQ(chart.subgraphs[0].title.raw, "First one");
  EXPECT_EQ(chart.subgraphs[1].parent, 0);
  EXPECT_EQ(chart.subgraphs[1].direction, Direction::LeftToRight);
  EXPECT_EQ(chart.subgraphs[2].title.raw, "Quoted title");
  EXPECT_EQ(chart.subgraphs[3].title.raw, "many words here");
  EXPECT_EQ(node(chart, "a2").subgraph, 0);
  EXPECT_EQ(node(chart, "c1").subgraph, -1);
  EXPECT_EQ(node(chart, "i1").subgraph, 1);
  // Links to subgraph ids are links to the subgraphs, not new nodes.
  EXPECT_FALSE(chart.node_index.contains("one"));
  EXPECT_FALSE(chart.node_index.contains("inner"));
}

// classDef with a comma list defines every name in it. A style value that is not allowed is
// dropped on its own, and the other values on the same line stay. Click, comment and accessibility
// lines must add no nodes, so only A and B exist.
TEST(FlowchartParse, ClassesStylesAndLinkStyles) {
  auto parsed = run(
      "flowchart LR\n  A:::warm --> B\n  classDef warm fill:#f96,stroke:#333,stroke-width:4px;\n  class B cold\n"
      "  classDef cold,frozen fill:rgb(1, 2, 3),color:#fff\n  style A stroke:#f00,background:url(http://x)\n"
      "  linkStyle 0 stroke:#ff3,stroke-width:4px\n  linkStyle default stroke:blue\n  click A callback \"tip\"\n"
      "  click B href \"https://example.com\"\n  %% a comment --> nowhere\n  accTitle: The title\n"
      "  accDescr { Several\n  lines }\n");
  ASSERT_TRUE(parsed.chart) << parsed.chart.error().display();
  const Model& chart = *parsed.chart;
  EXPECT_EQ(node(chart, "A").classes, std::vector<std::string>{"warm"});
  EXPECT_EQ(node(chart, "B").classes, std::vector<std::string>{"cold"});
  EXPECT_EQ(chart.class_defs.at("warm").at("stroke-width"), "4px");
  EXPECT_EQ(chart.class_defs.at("frozen").at("fill"), "rgb(1, 2, 3)");
  EXPECT_EQ(node(chart, "A").style.at("stroke"), "#f00");
  EXPECT_FALSE(node(chart, "A").style.contains("background"));
  // link_styles is keyed by link number, where 0 is the first link written.
  EXPECT_EQ(chart.link_styles.at(0).at("stroke"), "#ff3");
  EXPECT_EQ(chart.default_link_style.at("stroke"), "blue");
  EXPECT_EQ(chart.accessible_title, "The title");
  EXPECT_EQ(chart.accessible_description, "Several\n  lines");
  EXPECT_EQ(chart.nodes.size(), 2u);
}

// Each declaration is judged alone. Url values, quotes and markup, and unknown properties are
// dropped. A trailing !important is removed and its value kept.
TEST(FlowchartParse, StyleValuesThatCouldEscapeAreDropped) {
  const StyleMap style = parse_style_declarations("fill:url(#x),stroke:\"><script>,color:#fff,stroke-width:2px !important,foo:bar");
  EXPECT_FALSE(style.contains("fill"));
  EXPECT_FALSE(style.contains("stroke"));
  EXPECT_FALSE(style.contains("foo"));
  EXPECT_EQ(style.at("color"), "#fff");
  EXPECT_EQ(style.at("stroke-width"), "2px");
}

// Each message begins with a 1-based line and column that point at the fault. For example, in '  A
// --> ' column 9 is the end of the line, where a node was expected.
TEST(FlowchartParse, ErrorsNameLineColumnAndWhatWasExpected) {
  const std::pair<const char*, const char*> cases[] = {
      {"flowchart LR\n  A --> \n", "line 2, column 9: expected a node after '-->'"},
      {"flowchart LR\n  A[unclosed\n", "line 2, column 4: unclosed node text (expected ']')"},
      {"flowchart XY\n  A\n", "line 1, column 11: unknown direction 'XY'"},
      {"flowchart LR\n  end\n", "line 2, column 3: 'end' without an open subgraph"},
      {"flowchart LR\n  subgraph s\n  A\n", "line 2, column 3: subgraph 's' is never closed (expected 'end')"},
      {"flowchart LR\n  A@{ shape: blob }\n", "line 2, column 7: unknown shape 'blob'"},
      {"flowchart LR\n  A -- text B\n", "line 2, column 7: link text is not closed (expected '-->')"},
      {"flowchart LR\n  A -->|text B\n", "line 2, column 8: unclosed '|' around link text"},
      {"flowchart LR\n  A[\"never closed]\n", "line 2, column 5: unclosed '\"'"},
      {"flowchart LR\n  A --> B }\n", "line 2, column 11: unexpected '}'"},
      {"flowchart LR\n  linkStyle x stroke:red\n", "line 2, column 3: linkStyle expects link numbers or 'default', not 'x'"},
      // Brackets inside unquoted text open another shape in Mermaid; it refuses the line.
      {"flowchart LR\n  A[Start --> B[Process]\n", "line 2, column 16: unquoted node text cannot hold '['"},
      {"flowchart LR\n  A(call f(x))\n", "line 2, column 11: unquoted node text cannot hold '('"},
      {"flowchart LR\n  A{is it \"yes\"}\n", "line 2, column 11: unquoted node text cannot hold '\"'"},
      {"flowchart LR\n  A[/a (b)/]\n", "line 2, column 8: unquoted node text cannot hold '('"},
      {"flowchart LR\n  subgraph s [a [b]]\n  end\n", "line 2, column 17: unquoted node text cannot hold '['"},
      // linkStyle numbers count the links written above it.
      {"flowchart LR\n  A --> B\n  B --> C\n  linkStyle 0,2 stroke:red\n",
       "line 4, column 15: linkStyle 2 names no link: the links so far are numbered 0 to 1"},
      {"flowchart LR\n  linkStyle 0 stroke:red\n  A --> B\n", "line 2, column 13: linkStyle 0 names no link: there are no links before it"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = run(text);
    ASSERT_FALSE(parsed.chart) << text;
    // substr keeps only as many characters as the expected message, so this checks a prefix and
    // ignores anything reported after it.
    EXPECT_EQ(parsed.chart.error().display().substr(0, std::string(message).size()), message) << text;
  }
}

TEST(FlowchartParse, CollectsSeveralErrors) {
  auto parsed = run("flowchart LR\n  A -->\n  B -->\n  C -->\n  D -->\n  E -->\n");
  ASSERT_FALSE(parsed.chart);
  const std::string& message = parsed.chart.error().display();
  EXPECT_NE(message.find("line 2,"), std::string::npos);
  EXPECT_NE(message.find("line 3,"), std::string::npos);
  EXPECT_NE(message.find("(and 2 more errors)"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::flowchart
