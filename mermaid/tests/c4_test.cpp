/*
 * Tests the C4 diagram from text to SVG and PNG. parse turns the text into a Model of elements,
 * boundaries and relationships, where elements and boundaries refer to their enclosing boundary by
 * index and -1 means the top level. The Model also holds the per-row counts taken from settings.
 * lay_out places elements in rows and puts boundary frames after them, and render_svg and
 * render_png produce the output. The parse cases cover keywords, positional and $named arguments,
 * braces, style updates and error positions. The last test pushes counts and nesting to their
 * limits and feeds control characters to the PNG path.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/c4/model.hpp"
#include "diagrams/c4/scene.hpp"

namespace quillo::mermaid::c4 {
namespace {

// Keeps a parse failure as a value for the error table and the style-update check below.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Returns the Model directly, for cases whose input must parse.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// The keyword names a kind, an optional Db or Queue variant and an optional _Ext suffix that marks
// the element as external.
TEST(C4Parse, EveryElementKeywordNamesItsKindVariantAndOrigin) {
  struct Case {
    std::string_view keyword;
    ElementKind kind;
    Variant variant;
    bool external;
  } cases[] = {
      {"Person", ElementKind::Person, Variant::Plain, false},
      {"Person_Ext", ElementKind::Person, Variant::Plain, true},
      {"System", ElementKind::System, Variant::Plain, false},
      {"SystemDb", ElementKind::System, Variant::Database, false},
      {"SystemQueue_Ext", ElementKind::System, Variant::Queue, true},
      {"Container", ElementKind::Container, Variant::Plain, false},
      {"ContainerDb_Ext", ElementKind::Container, Variant::Database, true},
      {"ContainerQueue", ElementKind::Container, Variant::Queue, false},
      {"Component_Ext", ElementKind::Component, Variant::Plain, true},
      {"ComponentDb", ElementKind::Component, Variant::Database, false},
      {"ComponentQueue_Ext", ElementKind::Component, Variant::Queue, true},
  };
  for (const Case& c : cases) {
    // Each keyword is parsed alone with the alias x, and the quoted label loses its quotes.
    const Model model = parsed("C4Container\n" + std::string(c.keyword) + "(x, \"Label\")\n");
    ASSERT_EQ(model.elements.size(), 1u) << c.keyword;
    EXPECT_EQ(model.elements[0].kind, c.kind) << c.keyword;
    EXPECT_EQ(model.elements[0].variant, c.variant) << c.keyword;
    EXPECT_EQ(model.elements[0].external, c.external) << c.keyword;
    EXPECT_EQ(model.elements[0].label, "Label") << c.keyword;
  }
}

TEST(C4Parse, ArgumentsByPositionAndByName) {
  // Arguments are taken by position (alias, label, technology, description) until a $name=
  // argument sets a field by name. Commas inside quotes stay in the value, an unquoted word is
  // taken as written, and a blank position is skipped.
  const Model model = parsed(
      "C4Component\ntitle Components\n"
      "Container(spa, \"Single Page App\", \"JavaScript, Angular\", \"Runs, in the browser\")\n"
      "Person(p, Customer, $descr=\"A customer\", $bgColor=\"grey\")\n"
      "System(s, \"\", , $tags=\"v1\")\n");
  EXPECT_EQ(model.level, Level::Component);
  EXPECT_EQ(model.title, "Components");
  ASSERT_EQ(model.elements.size(), 3u);
  EXPECT_EQ(model.elements[0].technology, "JavaScript, Angular");
  EXPECT_EQ(model.elements[0].description, "Runs, in the browser");
  EXPECT_EQ(model.elements[1].label, "Customer");
  EXPECT_EQ(model.elements[1].description, "A customer");
  EXPECT_EQ(model.elements[1].colours.background, "grey");
  EXPECT_TRUE(model.elements[2].label.empty());
}

TEST(C4Parse, BoundariesNestAndOpenOnTheirLineOrTheNext) {
  // Boundaries are indexed in opening order: Enterprise is 0, System 1 (in 0), Boundary 2 (in 0),
  // Deployment_Node 3 and Node 4 (in 3). A '{' may stand on the next line.
  const Model model = parsed(
      "C4Deployment\nEnterprise_Boundary(e, \"Bank\") {\n  System_Boundary(s, \"Core\")\n  {\n    System(a, A)\n  }\n"
      "  Boundary(b, \"Other\", \"custom\") {\n  }\n}\nDeployment_Node(n, \"Server\", \"Ubuntu\", \"A box\") {\n"
      "  Node(m, \"VM\") {\n    Container(c, C)\n  }\n}\nSystem(top, Top)\n");
  ASSERT_EQ(model.boundaries.size(), 5u);
  EXPECT_EQ(model.boundaries[0].type, "ENTERPRISE");
  EXPECT_EQ(model.boundaries[1].type, "SYSTEM");
  EXPECT_EQ(model.boundaries[1].parent, 0);
  // A plain Boundary takes its type from the third argument. Deployment_Node takes the third as
  // its type and the fourth as its description, and Node with no type gets 'node'.
  EXPECT_EQ(model.boundaries[2].type, "custom");
  EXPECT_EQ(model.boundaries[2].parent, 0);
  EXPECT_TRUE(model.boundaries[3].deployment_node);
  EXPECT_EQ(model.boundaries[3].type, "Ubuntu");
  EXPECT_EQ(model.boundaries[3].description, "A box");
  EXPECT_EQ(model.boundaries[4].type, "node");
  EXPECT_EQ(model.boundaries[4].parent, 3);
  // a, c and top land in boundaries 1, 4 and -1.
  EXPECT_EQ(model.elements[0].boundary, 1);
  EXPECT_EQ(model.elements[1].boundary, 4);
  EXPECT_EQ(model.elements[2].boundary, -1);
}

// Mermaid's grammar lets '}' follow the last statement of a boundary, and close several at once.
TEST(C4Parse, ClosingBracesFollowAStatementOrEachOther) {
  struct Case {
    std::string_view text;
    std::vector<int> boundary_of;  // each element's boundary, in order
  };
  const Case cases[] = {
      {"C4Context\nBoundary(b, B) {\n  System(a, A) }\nPerson(p, P)\n", {0, -1}},
      {"C4Context\nBoundary(b, B) {\n  Boundary(c, C) {\n    System(a, A) } }\nPerson(p, P)\n", {1, -1}},
      {"C4Context\nBoundary(b, B) {\n  Boundary(c, C) {\n    System(a, A)\n  }}\nPerson(p, P)\n", {1, -1}},
      {"C4Context\nBoundary(b, B) {\n  Boundary(c, C) {\n    System(a, A)\n  } }\nPerson(p, P)\n", {1, -1}},
  };
  // This records each element's boundary. -1 means the element comes after all the closing braces,
  // at the top level.
  for (const Case& c : cases) {
    const Model model = parsed(c.text);
    std::vector<int> boundary_of;
    for (const Element& e : model.elements) boundary_of.push_back(e.boundary);
    EXPECT_EQ(boundary_of, c.boundary_of) << c.text;
  }
}

TEST(C4Parse, RowSizesComeFromSettingsThenLayoutUpdates) {
  struct Case {
    std::string_view text;
    int shapes_in_row, boundaries_in_row;
  };
  // The defaults are 4 shapes and 2 boundaries per row. An init directive or front-matter config
  // overrides them, UpdateLayoutConfig overrides both, and a zero or non-numeric value leaves the
  // default in place.
  const Case cases[] = {
      {"C4Context\nPerson(a, A)\n", 4, 2},
      {"%%{init: {\"c4\": {\"c4ShapeInRow\": 2, \"c4BoundaryInRow\": 1}}}%%\nC4Context\nPerson(a, A)\n", 2, 1},
      {"---\nconfig:\n  c4:\n    c4ShapeInRow: 3\n---\nC4Context\nPerson(a, A)\n", 3, 2},
      {"%%{init: {\"c4\": {\"c4ShapeInRow\": 2}}}%%\nC4Context\nUpdateLayoutConfig($c4ShapeInRow=\"5\")\n", 5, 2},
      {"%%{init: {\"c4\": {\"c4ShapeInRow\": 0, \"c4BoundaryInRow\": \"many\"}}}%%\nC4Context\nPerson(a, A)\n", 4, 2},
  };
  for (const Case& c : cases) {
    const Model model = parsed(c.text);
    EXPECT_EQ(model.shapes_in_row, c.shapes_in_row) << c.text;
    EXPECT_EQ(model.boundaries_in_row, c.boundaries_in_row) << c.text;
  }
}

// C4-PlantUML calls that are not drawn are skipped whatever their arguments hold.
TEST(C4Parse, SkippedCallsIgnoreTheirArguments) {
  // AddRelTag's arguments include a nested call with its own parentheses, and it must be skipped
  // without ending the statement early.
  const Model model = parsed(
      "C4Context\nAddRelTag(\"async\", $textColor=\"red\", $lineStyle = DashedLine())\n"
      "AddElementTag(\"v1.0\", $fontColor=\"#d73027\")\nPerson(a, \"A\", $tags=\"v1.0\")\nLAYOUT_WITH_LEGEND()\n");
  ASSERT_EQ(model.elements.size(), 1u);
  EXPECT_EQ(model.elements[0].label, "A");
}

TEST(C4Parse, RelationshipsStylesAndLayoutUpdates) {
  const Model model = parsed(
      "C4Dynamic\nRel(a, b, \"Uses\", \"HTTPS\")\nBiRel(b, c, \"Syncs\")\nRel_U(c, d, up)\nRel_Down(d, e, down)\n"
      "Rel_L(e, f, l)\nRel_Right(f, g, r)\nRel_Back(g, h, back)\nRelIndex(1, h, i, \"indexed\")\nRel(a, b, \"Replaced\")\n"
      "UpdateRelStyle(a, b, $textColor=\"blue\", $lineColor=\"red\", $offsetX=\"5\", $offsetY=\"-10\")\n"
      "UpdateRelStyle(a, b, $offsetX=\"x\")\nUpdateLayoutConfig($c4ShapeInRow=\"3\", $c4BoundaryInRow=\"1\")\n"
      "SHOW_LEGEND()\nLay_R(a, b)\nAddElementTag(\"v1\", $bgColor=\"red\")\n");
  // Rel_U and Rel_Down map to Up and Down, so short and long spellings agree. RelIndex drops its
  // leading index and becomes a plain Rel from h.
  const RelKind kinds[] = {RelKind::Rel, RelKind::BiRel, RelKind::Up, RelKind::Down, RelKind::Left, RelKind::Right, RelKind::Back, RelKind::Rel};
  // Nine relationship lines give 8 entries, because the second Rel(a, b) replaces the first in its
  // place.
  ASSERT_EQ(model.rels.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(model.rels[i].kind, kinds[i]) << i;
  // A second Rel between the same ends replaces the first in its place.
  EXPECT_EQ(model.rels[0].label, "Replaced");
  // The replacing Rel gives no technology, so the first one's 'HTTPS' does not carry over.
  EXPECT_TRUE(model.rels[0].technology.empty());
  EXPECT_EQ(model.rels[0].text_colour, "blue");
  EXPECT_EQ(model.rels[0].line_colour, "red");
  // The second UpdateRelStyle's 'x' turns the earlier offset_x of 5 into 0. offset_y keeps -10
  // because that update does not name it.
  EXPECT_EQ(model.rels[0].offset_x, 0);  // "x" is no number
  EXPECT_EQ(model.rels[0].offset_y, -10);
  EXPECT_EQ(model.rels[7].from, "h");
  EXPECT_EQ(model.rels[7].label, "indexed");
  EXPECT_EQ(model.shapes_in_row, 3);
  // UpdateLayoutConfig applies even though it follows the relationships. SHOW_LEGEND, Lay_R and
  // AddElementTag add nothing.
  EXPECT_EQ(model.boundaries_in_row, 1);
}

TEST(C4Parse, ElementStyleReachesElementsAndBoundariesAndDropsUnsafeValues) {
  // UpdateElementStyle finds both elements and boundaries by alias. The 'url(#x)' background is
  // dropped while plain colours are kept, and the unknown alias 'nobody' is ignored without an
  // error.
  const Model model = parsed(
      "C4Context\nBoundary(b, B) {\nPerson(p, P)\n}\n"
      "UpdateElementStyle(p, $fontColor=\"red\", $bgColor=\"url(#x)\", $borderColor=\"#f00\")\n"
      "UpdateElementStyle(b, $bgColor=\"#eee\")\nUpdateElementStyle(nobody, $bgColor=\"red\")\n");
  EXPECT_EQ(model.elements[0].colours.text, "red");
  EXPECT_TRUE(model.elements[0].colours.background.empty());
  EXPECT_EQ(model.elements[0].colours.border, "#f00");
  EXPECT_EQ(model.boundaries[0].colours.background, "#eee");
}

TEST(C4Parse, ErrorsNameLineAndColumn) {
  // 'Person(a, "A"' is 13 characters long, so the missing ')' is reported at column 14. An
  // unclosed boundary is reported at its opening line and indentation.
  const testing::ParseErrorCase cases[] = {
      {"C4Context\nPerson(a, \"A\"\n", "line 2, column 14: ')' expected to close the arguments"},
      {"C4Context\nPerson(a, \"A)\n", "line 2, column 11: unclosed '\"' in the arguments"},
      {"C4Context\nPerson(a, $descr)\n", "line 2, column 11: expected '=\"value\"' after the argument's name"},
      {"C4Context\nPerson(a, $descr=x)\n", "line 2, column 18: expected a quoted value after '$descr='"},
      {"C4Context\nPerson(a, \"A\" \"B\")\n", "line 2, column 15: expected ',' or ')' in the arguments"},
      {"C4Context\nPerson(a) extra\n", "line 2, column 11: unexpected text after ')'"},
      {"C4Context\nPerson(, \"A\")\n", "line 2, column 1: expected an alias as the first argument"},
      {"C4Context\nRel(a)\n", "line 2, column 1: expected the aliases of both ends"},
      {"C4Context\nBoundary(b, B) {\nPerson(a, A)\n", "line 2, column 1: '}' expected to close 'b'"},
      {"C4Context\n  Boundary(b, B) {\n    Person(a, A)\n", "line 2, column 3: '}' expected to close 'b'"},
      {"C4Context\nBoundary(b, B)\nPerson(a, A)\n", "line 3, column 1: '{' expected after 'b'"},
      {"C4Context\n}\n", "line 2, column 1: '}' without an open boundary"},
      {"C4Container LR\nPerson(a, A)\n", "line 1, column 13: unexpected text after 'C4Container'"},
      {"C4Context\nBoundary(b, B) {\nPerson(a, A) } }\n", "line 3, column 16: '}' without an open boundary"},
      {"C4Context\nBoundary(b, B) {\nPerson(a, A)\n} x\n", "line 4, column 3: unexpected text after '}'"},
      {"C4Context\nPerson a\n", "line 2, column 1: expected an element, boundary or relationship such as 'Person(alias, \"Label\")'"},
      {"C4Context\nPersn(a, \"A\")\n", "line 2, column 1: unknown statement 'Persn'; expected an element, boundary, relationship or style update"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(C4Layout, RowsHoldAtMostShapesInRowAndBoundariesFrameTheirElements) {
  // With 2 shapes per row, a and b share row one and c starts row two at a's x. p sits inside
  // boundary s, whose frame comes after all the top-level elements.
  const Model model = parsed(
      "C4Context\nUpdateLayoutConfig($c4ShapeInRow=\"2\")\nSystem(a, A)\nSystem(b, B)\nSystem(c, C)\n"
      "System_Boundary(s, \"Inner\") {\n  Person(p, \"Someone with a long name that wraps\", \"Does things\")\n}\n"
      "Rel(a, b, \"Calls\", \"HTTPS\")\nBiRel(b, c, Syncs)\nRel_Back(c, p, Back)\nRel(a, nowhere, lost)\n");
  // Rel(a, nowhere) names an unknown alias, yet the layout still succeeds; only that relationship
  // is left out.
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  const auto& e = scene->elements;
  EXPECT_DOUBLE_EQ(e[0].box.y, e[1].box.y);
  EXPECT_GT(e[2].box.y, e[0].box.y + e[0].box.height);  // the third starts a new row
  EXPECT_DOUBLE_EQ(e[2].box.x, e[0].box.x);
  ASSERT_EQ(scene->boundaries.size(), 1u);
  const Box& frame = scene->boundaries[0].box;
  const Box& person = e[3].box;
  EXPECT_LT(frame.x, person.x);
  EXPECT_LT(frame.y, person.y);
  EXPECT_GT(frame.x + frame.width, person.x + person.width);
  EXPECT_GT(frame.y + frame.height, person.y + person.height);
  EXPECT_GT(frame.y, e[2].box.y + e[2].box.height);  // boundaries follow the elements
  // Shapes keep Mermaid's width and wrap their name into it.
  EXPECT_DOUBLE_EQ(person.width, 216);
  // The long name wraps into more than one line at the fixed width.
  EXPECT_GT(e[3].texts[0].label.lines.size(), 1u);
  for (const ElementShape& shape : e) EXPECT_LE(shape.box.x + shape.box.width, scene->width);
  // A relationship to an unknown alias is not drawn; the others end on their shapes' outlines.
  ASSERT_EQ(scene->rels.size(), 3u);
  // rels[0] is the plain Rel from a to b, drawn straight. The BiRel bends and has arrows at both
  // ends, and Rel_Back has its only arrow at the start.
  EXPECT_TRUE(scene->rels[0].straight);
  EXPECT_FALSE(scene->rels[1].straight);
  EXPECT_TRUE(scene->rels[1].arrow_at_start && scene->rels[1].arrow_at_end);
  EXPECT_TRUE(scene->rels[2].arrow_at_start && !scene->rels[2].arrow_at_end);
  // a and b sit side by side, so the line leaves a's right edge and ends on b's left edge, within
  // 0.01.
  EXPECT_NEAR(scene->rels[0].start.x, e[0].box.x + e[0].box.width, 0.01);
  EXPECT_NEAR(scene->rels[0].end.x, e[1].box.x, 0.01);
  EXPECT_EQ(scene->rels[0].texts.size(), 2u);
}

// A person's head stands above the box relationships aim at, so their ends lie on the body.
TEST(C4Layout, RelationshipsMeetAPersonsBody) {
  // The first relationship ends at p and the second starts there. Both ends must lie no higher
  // than kPersonBodyTop below the box top, allowing 1e-6 of rounding.
  auto scene = lay_out(parsed("C4Context\nPerson(p, P)\nSystem(s, S)\nRel(s, p, \"to\")\nRel(p, s, \"from\")\n"), {});
  ASSERT_TRUE(scene);
  const Box& person = scene->elements[0].box;
  ASSERT_EQ(scene->rels.size(), 2u);
  for (const Point at : {scene->rels[0].end, scene->rels[1].start}) {
    EXPECT_GE(at.y, person.y + kPersonBodyTop - 1e-6);
    EXPECT_LE(at.y, person.y + person.height + 1e-6);
    EXPECT_GE(at.x, person.x - 1e-6);
    EXPECT_LE(at.x, person.x + person.width + 1e-6);
  }
}

TEST(C4Layout, DynamicDiagramsNumberTheirRelationships) {
  // In C4Dynamic each relationship's first text is prefixed with its 1-based order, so the second
  // one reads '2: second'.
  auto scene = lay_out(parsed("C4Dynamic\nSystem(a, A)\nSystem(b, B)\nRel(a, b, \"first\")\nRel(b, a, \"second\")\n"), {});
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->rels[1].texts[0].label.lines[0].runs[0].text, "2: second");
}

TEST(C4Render, FilledFramesLieUnderTheShapesTheyHold) {
  // Later SVG content is painted on top, so the outer frame's fill must come before the inner
  // one's, and both before the container's own fill.
  auto svg = render_svg(
      "C4Deployment\nDeployment_Node(outer, \"Outer\", \"t\", $bgColor=\"lightblue\") {\n"
      "  Deployment_Node(inner, \"Inner\", \"t\", $bgColor=\"pink\") {\n    Container(c, \"Inside\")\n  }\n}\n");
  ASSERT_TRUE(svg) << svg.error().message();
  const std::size_t outer = svg->find("fill=\"lightblue\""), inner = svg->find("fill=\"pink\"");
  const std::size_t shape = svg->find("fill=\"#438DD5\"");
  ASSERT_NE(shape, std::string::npos);
  EXPECT_LT(outer, inner);
  EXPECT_LT(inner, shape);
}

TEST(C4Hostile, LimitsAreNamedAndBigDiagramsRender) {
  std::string many = "C4Context\n";
  // This makes kMaxElements + 1 systems, one past the cap, and the error names the cap of 2000.
  for (std::size_t i = 0; i <= kMaxElements; ++i) many += "System(s" + std::to_string(i) + ", S)\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many elements (at most 2000)"), std::string::npos);

  std::string deep = "C4Context\n";
  // This opens kMaxNesting + 1 boundaries and never closes them. The error must still name the
  // nesting limit of 50.
  for (std::size_t i = 0; i <= kMaxNesting; ++i) deep += "Boundary(b" + std::to_string(i) + ", B) {\n";
  auto too_deep = render_svg(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().message().find("too many nested boundaries (at most 50)"), std::string::npos);

  // The row settings ask for a million shapes per row and a negative count of boundaries per row.
  // With 20 boundaries of 10 containers each, the render must still succeed.
  std::string wide = "C4Container\nUpdateLayoutConfig($c4ShapeInRow=\"1000000\", $c4BoundaryInRow=\"-3\")\n";
  for (int b = 0; b < 20; ++b) {
    wide += "Container_Boundary(b" + std::to_string(b) + ", B) {\n";
    for (int i = 0; i < 10; ++i) wide += "Container(c" + std::to_string(b * 10 + i) + ", C, \"tech\", \"some words to wrap\")\n";
    wide += "}\n";
  }
  // The chain of i + 1 < 200 gives 199 relationships, joining c0 to c199 across all the
  // boundaries.
  for (int i = 0; i + 1 < 200; ++i) wide += "Rel(c" + std::to_string(i) + ", c" + std::to_string(i + 1) + ", uses)\n";
  EXPECT_TRUE(render_svg(wide));
  // Style updates find their relationship by its ends, not by a walk over every relationship.
  std::string styled = "C4Context\n";
  // 5000 relationships share the target b, and 20000 updates cycle over them, four per
  // relationship. The last update, i = 19999, targets a4999 because 19999 mod 5000 is 4999.
  for (int i = 0; i < 5000; ++i) styled += "Rel(a" + std::to_string(i) + ", b, x)\n";
  for (int i = 0; i < 20000; ++i) styled += "UpdateRelStyle(a" + std::to_string(i % 5000) + ", b, $offsetX=\"1\")\n";
  auto styled_model = parse_text(styled);
  ASSERT_TRUE(styled_model) << styled_model.error().message();
  EXPECT_EQ(styled_model->rels[4999].offset_x, 1);
  // A boundary reopened inside itself keeps its place rather than becoming its own ancestor.
  EXPECT_TRUE(render_svg("C4Context\nBoundary(a, A) {\nBoundary(b, B) {\nBoundary(a, A) {\nSystem(s, S)\n}\n}\n}\n"));
  // Control characters in any text never reach the rasteriser, which would refuse the SVG.
  auto png = render_png(std::string("C4Context\ntitle T\x02\nSystem(a, \"x") + '\0' + "\x01y\", \"d\x03\")\nSystem(b, B)\nRel(a, b, \"go\x07\", \"t\x08\")\n");
  // full_chain is called only when the render has failed.
  EXPECT_TRUE(png) << (png ? "" : png.error().full_chain());
}

}  // namespace
}  // namespace quillo::mermaid::c4
