/*
 * Tests the requirement diagram from text to picture. `parse` turns text into a Model of nodes,
 * relationships, classes and styles, `lay_out` turns that Model into a scene of boxes and lines,
 * and `render_svg`/`render_png` run the whole chain from text. The two helpers below pass text
 * through the shared test support, so each test reads as source text plus expectations. Parse
 * tests cover fields, relation direction, styling, duplicate definitions and error positions; the
 * layout test covers box sizes and ordering; hostile tests cover size limits and odd bytes.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/requirement/model.hpp"
#include "diagrams/requirement/scene.hpp"

namespace quillo::mermaid::requirement {
namespace {

// Keeps the std::expected result, so error tests can inspect the failure message instead of
// stopping at it.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Unlike parse_text, this hands back a bare Model, so the tests below can index into nodes and
// relationships directly.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// One parse covers each lexical variant: indented and unindented fields, mixed-case field names
// (verifymethod, verifyMethod, docRef), the capitalised PerformanceRequirement keyword, '#'
// comments inside and outside blocks, and an empty block written on one line.
TEST(RequirementParse, ReadsEveryKindWithItsFields) {
  const Model model = parsed(
      "requirementDiagram\n"
      "requirement a {\n  id: 1\n  text: the \"first\" text\n  risk: High\n  verifymethod: test\n}\n"
      "functionalRequirement b {\nid: 1.1\n}\n"
      "interfaceRequirement c {\n}\n"
      "PerformanceRequirement d {\n}\n"
      "physicalRequirement e {\n}\n"
      "designConstraint f {\n  verifyMethod: Demonstration\n}\n"
      "# a comment\nelement g {\n  # another\n  type: \"test suite\"\n  docRef: reqs/test_entity\n}\n"
      "element \"quoted name\" { }\n");
  // Eight definitions give eight nodes, and the kinds array below depends on them staying in
  // source order.
  ASSERT_EQ(model.nodes.size(), 8u);
  const Kind kinds[] = {Kind::Requirement, Kind::Functional, Kind::Interface, Kind::Performance,
                        Kind::Physical, Kind::DesignConstraint, Kind::Element, Kind::Element};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(model.nodes[i].kind, kinds[i]) << i;
  EXPECT_EQ(model.nodes[0].id, "1");
  // Quotes inside an unquoted value are kept as written, while node 6 shows that a fully quoted
  // value (type: "test suite") loses its quotes.
  EXPECT_EQ(model.nodes[0].text, "the \"first\" text");
  EXPECT_EQ(model.nodes[0].risk, Risk::High);
  EXPECT_EQ(model.nodes[0].verify_method, VerifyMethod::Test);
  EXPECT_EQ(model.nodes[5].verify_method, VerifyMethod::Demonstration);
  EXPECT_EQ(model.nodes[6].type, "test suite");
  EXPECT_EQ(model.nodes[6].doc_ref, "reqs/test_entity");
  EXPECT_EQ(model.nodes[7].name, "quoted name");
  // kind_title gives the display title, which has a space that the designConstraint keyword lacks.
  EXPECT_EQ(kind_title(Kind::DesignConstraint), "Design Constraint");
}

// The arrow direction decides which name is the source: with '<-' the right-hand name is the
// source, so "a <- copies - b" yields b to a. The cases also cover an upper-case relation with no
// spaces and quoted names that contain spaces.
TEST(RequirementParse, RelationshipsBothWaysNameSourceAndTarget) {
  struct Case {
    std::string_view line;
    Relation relation;
    std::string_view source, target;
  } cases[] = {
      {"a - contains -> b", Relation::Contains, "a", "b"},
      {"a - copies -> b", Relation::Copies, "a", "b"},
      {"a - derives -> b", Relation::Derives, "a", "b"},
      {"a - satisfies -> b", Relation::Satisfies, "a", "b"},
      {"a - verifies -> b", Relation::Verifies, "a", "b"},
      {"a - refines -> b", Relation::Refines, "a", "b"},
      {"a - traces -> b", Relation::Traces, "a", "b"},
      {"a <- copies - b", Relation::Copies, "b", "a"},
      {"a<-SATISFIES-b", Relation::Satisfies, "b", "a"},
      {"\"x y\" - traces -> \"z\"", Relation::Traces, "x y", "z"},
  };
  for (const Case& c : cases) {
    // None of these names is defined, so parsing accepts relationships whose ends have no
    // definition.
    const Model model = parsed("requirementDiagram\n" + std::string(c.line) + "\n");
    ASSERT_EQ(model.relationships.size(), 1u) << c.line;
    EXPECT_EQ(model.relationships[0].relation, c.relation) << c.line;
    EXPECT_EQ(model.relationships[0].source, c.source) << c.line;
    EXPECT_EQ(model.relationships[0].target, c.target) << c.line;
  }
}

// Classes come from three places: 'class a,b late' before either node exists, ':::' on a
// definition, and a standalone 'b:::third' after the definitions.
TEST(RequirementParse, DirectionStylesAndClassesReachTheirNodes) {
  const Model model = parsed(
      "requirementDiagram\ndirection LR\nclass a,b late\nrequirement a:::important {\n}\nelement b {\n}\n"
      "classDef important,late fill:#f96,stroke:#333\nstyle a fill:#ffa, color: green\nb:::third\n");
  EXPECT_EQ(model.direction, layout::Direction::LeftToRight);
  // Node a has its own ':::important' ahead of 'late', even though 'class a,b late' comes first in
  // the text. Node b has 'late' before the later 'b:::third'.
  EXPECT_EQ(model.nodes[0].css_classes, (std::vector<std::string>{"important", "late"}));
  EXPECT_EQ(model.nodes[1].css_classes, (std::vector<std::string>{"late", "third"}));
  // The style list "fill:#ffa, color: green" is split at the comma and trimmed, so the spaces
  // around 'color' reach neither the key nor the value.
  EXPECT_EQ(model.nodes[0].style.at("fill"), "#ffa");
  EXPECT_EQ(model.nodes[0].style.at("color"), "green");
  // One classDef names two classes, and each of them receives the same declarations.
  EXPECT_EQ(model.class_defs.at("late").at("stroke"), "#333");
}

// A repeated definition neither adds a node nor overwrites the first definition's fields.
TEST(RequirementParse, ADefinitionGivenTwiceKeepsItsFirstFields) {
  const Model model = parsed("requirementDiagram\nrequirement a {\nid: 1\n}\nrequirement a {\nid: 2\n}\n");
  ASSERT_EQ(model.nodes.size(), 1u);
  EXPECT_EQ(model.nodes[0].id, "1");
}

// Columns count from 1 and point at the offending token. In "requirementDiagram foo" the keyword
// fills columns 1 to 18, the space is 19, and 'foo' starts at 20. An unclosed block is reported at
// the start of its opening line, which is column 3 when that line is indented.
TEST(RequirementParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"requirementDiagram\nrequirement a {\nid: 1\n", "line 2, column 1: '}' expected to close 'a'"},
      {"requirementDiagram foo\n", "line 1, column 20: unexpected text after 'requirementDiagram'"},
      {"requirementDiagram\n  requirement a {\n    id: 1\n", "line 2, column 3: '}' expected to close 'a'"},
      {"requirementDiagram\nrequirement a\n", "line 2, column 14: expected '{' after the name"},
      {"requirementDiagram\nrequirement a {\nrisk: huge\n}\n", "line 3, column 7: expected low, medium or high after 'risk:'"},
      {"requirementDiagram\nrequirement a {\nverifymethod: guess\n}\n",
       "line 3, column 15: expected analysis, demonstration, inspection or test after 'verifymethod:'"},
      {"requirementDiagram\nrequirement a {\ntype: x\n}\n", "line 3, column 1: expected 'id', 'text', 'risk' or 'verifymethod' in a requirement"},
      {"requirementDiagram\nelement a {\nrisk: low\n}\n", "line 3, column 1: expected 'type' or 'docref' in an element"},
      {"requirementDiagram\nelement a {\ntype x\n}\n", "line 3, column 6: expected ':' after the field name"},
      {"requirementDiagram\na - likes -> b\n", "line 2, column 5: expected contains, copies, derives, satisfies, verifies, refines or traces"},
      {"requirementDiagram\na - traces - b\n", "line 2, column 12: expected '->' after 'traces'"},
      {"requirementDiagram\na <- traces -> b\n", "line 2, column 13: expected '-' after 'traces'"},
      {"requirementDiagram\na - traces ->\n", "line 2, column 14: expected a name after the relationship"},
      {"requirementDiagram\na b\n", "line 2, column 4: expected '- relationship ->' or '<- relationship -' after 'a b'"},
      {"requirementDiagram\ndirection up\n", "line 2, column 11: expected TB, BT, LR or RL after 'direction'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(RequirementLayout, BoxesHoldTheirLinesAndUndefinedEndsDrawNoLine) {
  const Model model = parsed(
      "requirementDiagram\nrequirement a {\ntext: a rather long line of **requirement** text\n}\nelement b {\n}\n"
      "b - satisfies -> a\nb - traces -> nowhere\n");
  // Empty braces give lay_out its default options.
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  // Two relationships were parsed, but only one is drawn, because 'nowhere' has no definition.
  ASSERT_EQ(scene->relationships.size(), 1u);
  const NodeShape& a = scene->nodes[0];
  ASSERT_EQ(a.fields.size(), 1u);
  // The width must fit the field line plus kSidePadding on each side, and the height must fit the
  // kind title, the name and the field stacked.
  EXPECT_GE(a.box.width, a.fields[0].width + 2 * kSidePadding);
  EXPECT_GE(a.box.height, a.kind.height + a.name.height + a.fields[0].height);
  // Markdown in a field: the bold run is its own.
  ASSERT_EQ(a.fields[0].lines.size(), 1u);
  // Run 0 is the plain text before "**requirement**", so runs[1] is the bold run.
  EXPECT_TRUE(a.fields[0].lines[0].runs[1].bold);
  // An element without fields has no divider and no field lines.
  EXPECT_TRUE(scene->nodes[1].fields.empty());
  // Requirements are laid out before elements: the satisfying element sits above.
  EXPECT_LT(scene->nodes[1].box.y, a.box.y);
}

TEST(RequirementHostile, LimitsAreNamedAndBigDiagramsRender) {
  std::string many = "requirementDiagram\n";
  // i runs from 0 to kMaxNodes inclusive, which is one element over the limit, so a single extra
  // definition triggers the refusal.
  for (std::size_t i = 0; i <= kMaxNodes; ++i) many += "element e" + std::to_string(i) + " {\n}\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many requirements and elements (at most 2000)"), std::string::npos);

  std::string links = "requirementDiagram\n";
  // The same one-over count applies to relationships, and repeating an identical line shows that
  // duplicates count towards the limit.
  for (std::size_t i = 0; i <= kMaxRelationships; ++i) links += "a - traces -> b\n";
  auto too_many = render_svg(links);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many relationships (at most 5000)"), std::string::npos);

  std::string chain = "requirementDiagram\n";
  // 150 requirements linked r0 -> r1 -> ... -> r149 by 'derives' give layout a long chain, which
  // must still render.
  for (int i = 0; i < 150; ++i) {
    chain += "requirement r" + std::to_string(i) + " {\nid: " + std::to_string(i) + "\n}\n";
    if (i > 0) chain += "r" + std::to_string(i - 1) + " - derives -> r" + std::to_string(i) + "\n";
  }
  EXPECT_TRUE(render_svg(chain));
  // A field block left open at the end, NUL bytes and a lone brace are errors, never a crash.
  EXPECT_FALSE(render_svg(std::string("requirementDiagram\nrequirement a {\nid: ") + '\0' + "\n"));
  EXPECT_FALSE(render_svg("requirementDiagram\n}\n"));
  // Control characters in any text never reach the rasteriser, which would refuse the SVG.
  auto png = render_png("requirementDiagram\nrequirement \"r\x01\" {\ntext: a\x02b\n}\nelement e {\ntype: t\x03\n}\ne - traces -> \"r\x01\"\n");
  // full_chain is read only when rendering failed, because error() needs an error to be present.
  EXPECT_TRUE(png) << (png ? "" : png.error().full_chain());
}

}  // namespace
}  // namespace quillo::mermaid::requirement
