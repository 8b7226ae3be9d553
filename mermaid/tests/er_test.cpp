/*
 * Tests the ER diagram path from text to picture: parse turns text into a Model of entities and
 * relationships, lay_out turns that Model into a scene of shapes, and render_svg runs the whole
 * chain. Parse tests check every cardinality spelling, attribute details and positioned error
 * messages. The layout test checks table geometry and where relationship lines end, and render
 * tests count drawn shapes and compare a fixture with its stored golden. The last test, in the
 * outer namespace, feeds control characters to several diagram types through render_png.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/er/model.hpp"
#include "diagrams/er/scene.hpp"

namespace quillo::mermaid::er {
namespace {

using testing::expect_golden;
using testing::svg_of;

// Binds the shared helper to this type's parse so a case can inspect the error as well as the
// model.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Used where the text is expected to parse; the shared helper handles the failure case.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(ErParse, ReadsEveryCardinalityInSymbolsAndWords) {
  // identifying is true for a solid '--' line and false wherever the line contains '.' or the word
  // spelling contains 'optionally'.
  struct Case {
    std::string_view link;
    Cardinality first, second;
    bool identifying;
  } cases[] = {
      {"||--||", Cardinality::ExactlyOne, Cardinality::ExactlyOne, true},
      {"|o--o|", Cardinality::ZeroOrOne, Cardinality::ZeroOrOne, true},
      {"}o..o{", Cardinality::ZeroOrMore, Cardinality::ZeroOrMore, false},
      {"}|--|{", Cardinality::OneOrMore, Cardinality::OneOrMore, true},
      {"o{--||", Cardinality::ZeroOrMore, Cardinality::ExactlyOne, true},
      {"||.-o{", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, false},
      {"only one to zero or more", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, true},
      {"one or more optionally to zero or one", Cardinality::OneOrMore, Cardinality::ZeroOrOne, false},
      {"1+ to many(0)", Cardinality::OneOrMore, Cardinality::ZeroOrMore, true},
      // Every word alias on either side, and words mixed with symbol lines and markers.
      {"one or zero to zero or one", Cardinality::ZeroOrOne, Cardinality::ZeroOrOne, true},
      {"one or many optionally to many(1)", Cardinality::OneOrMore, Cardinality::OneOrMore, false},
      {"zero or more to zero or many", Cardinality::ZeroOrMore, Cardinality::ZeroOrMore, true},
      {"0+ to 1", Cardinality::ZeroOrMore, Cardinality::ExactlyOne, true},
      {"many to one", Cardinality::ZeroOrMore, Cardinality::ExactlyOne, true},
      {"1--1", Cardinality::ExactlyOne, Cardinality::ExactlyOne, true},
      {"many(0)..||", Cardinality::ZeroOrMore, Cardinality::ExactlyOne, false},
      {"|| to one or more", Cardinality::ExactlyOne, Cardinality::OneOrMore, true},
      {"one or zero--o{", Cardinality::ZeroOrOne, Cardinality::ZeroOrMore, true},
      {"only one -. zero or more", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, false},
      {"|o--|o", Cardinality::ZeroOrOne, Cardinality::ZeroOrOne, true},
      // `u`, the parent end, comes before the line only.
      {"u--o{", Cardinality::Parent, Cardinality::ZeroOrMore, true},
      {"u..||", Cardinality::Parent, Cardinality::ExactlyOne, false},
      {"u-.|{", Cardinality::Parent, Cardinality::OneOrMore, false},
  };
  // Only the link varies between cases; 'o{--||' yields ZeroOrMore for LINE-ITEM and ExactlyOne
  // for ORDER, and a left marker may face either way, as '}o' and 'o{' both read as ZeroOrMore.
  for (const Case& c : cases) {
    const Model model = parsed("erDiagram\nLINE-ITEM " + std::string(c.link) + " ORDER : \"is part of\"\n");
    ASSERT_EQ(model.relationships.size(), 1u) << c.link;
    const Relationship& r = model.relationships[0];
    EXPECT_EQ(r.first_cardinality, c.first) << c.link;
    EXPECT_EQ(r.second_cardinality, c.second) << c.link;
    EXPECT_EQ(r.identifying, c.identifying) << c.link;
    EXPECT_EQ(r.label, "is part of");
    // The hyphen stays inside the entity name rather than starting the link, and the first-named
    // entity is stored first.
    EXPECT_EQ(model.entities[0].id, "LINE-ITEM");
  }
}

TEST(ErParse, AttributesAliasesAndClasses) {
  // Covers a quoted alias, the ':::' class shorthand, sized and array types, two keys with a
  // comment, a quoted entity declared on its own line, and a later 'class' statement.
  const Model model = parsed(
      "erDiagram\ndirection LR\nCUSTOMER[\"Customer Account\"]:::vip {\n  string(99) name PK, FK \"The name\"\n"
      "  string[] tags\n  int id UK\n}\n\"This \xE2\x9D\xA4 Unicode\"\nclassDef vip fill:#f96\nclass CUSTOMER other\n");
  EXPECT_EQ(model.direction, layout::Direction::LeftToRight);
  const Entity& customer = model.entities[0];
  EXPECT_EQ(customer.label, "Customer Account");
  ASSERT_EQ(customer.attributes.size(), 3u);
  EXPECT_EQ(customer.attributes[0].type, "string(99)");
  EXPECT_EQ(customer.attributes[0].keys, "PK, FK");
  EXPECT_EQ(customer.attributes[0].comment, "The name");
  EXPECT_EQ(customer.attributes[1].type, "string[]");
  EXPECT_EQ(customer.attributes[2].keys, "UK");
  // Classes from ':::' and from the 'class' statement are both kept, in source order, so 'vip'
  // comes first.
  EXPECT_EQ(customer.css_classes, (std::vector<std::string>{"vip", "other"}));
  // The quoted standalone line becomes the second entity, its id stored without the quotes.
  EXPECT_EQ(model.entities[1].id, "This \xE2\x9D\xA4 Unicode");
}

TEST(ErParse, ErrorsNameLineAndColumn) {
  // Columns are 1-based: in 'A ||--|| B x' the stray 'x' sits at column 12, and with an empty
  // label the error points at the ':' in column 12; a 'u' on the right end or alone is refused at
  // the link's start, column 3.
  const testing::ParseErrorCase cases[] = {
      {"erDiagram\nA {\n string x\n", "line 2, column 1: '}' expected to close the attributes of 'A'"},
      {"erDiagram\nA ==> B\n", "line 2, column 3: expected a relationship such as '||--o{' or '{' after the entity name"},
      {"erDiagram\nA ||--|| : x\n", "line 2, column 10: expected an entity name after the relationship"},
      {"erDiagram\nA ||--|| B x\n", "line 2, column 12: expected ':' and a label after the relationship"},
      // Mermaid names every relationship.
      {"erDiagram\nA ||--|| B\n", "line 2, column 11: expected ':' and a label after the relationship"},
      {"erDiagram\nA ||--|| B :  \n", "line 2, column 12: expected ':' and a label after the relationship"},
      {"erDiagram\nA one to oneness B : x\n", "line 2, column 3: expected a relationship such as '||--o{' or '{' after the entity name"},
      {"erDiagram\nA {\n string x PRIMARY\n}\n", "line 3, column 11: expected PK, FK, UK or a \"comment\""},
      {"erDiagram\nA {\n string\n}\n", "line 3, column 8: expected an attribute type and name"},
      {"erDiagram\nA ||--u B : x\n", "line 2, column 3: expected a relationship such as '||--o{' or '{' after the entity name"},
      {"erDiagram\nA u B : x\n", "line 2, column 3: expected a relationship such as '||--o{' or '{' after the entity name"},
  };
  // Wraps this file's parse_text so the shared checker can call it for every case.
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(ErParse, RefusesARelationshipWithoutItsLabel) {
  auto model = parse_text(testing::read_fixture("er_missing_label"));
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().message(), "line 3, column 27: expected ':' and a label after the relationship");
}

TEST(ErLayout, TablesFitTheirCellsAndLinesEndOnTheirOutlines) {
  // The long attribute name fills column 1, so the width checks below are not met trivially.
  const Model model = parsed("erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER {\n  int orderNumberWithALongName PK \"comment\"\n}\n");
  // Default-constructed options are passed.
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  // Entities keep model order in the scene, so index 1 is ORDER, named after CUSTOMER.
  const EntityShape& order = scene->entities[1];
  double columns = 0;
  for (double w : order.column_widths) columns += w;
  // Column widths add up to the box width within 0.01, leaving no gap or overflow beside the last
  // column.
  EXPECT_NEAR(columns, order.box.width, 0.01);
  EXPECT_GE(order.column_widths[1], order.rows[0][1].width);
  // Attributes are set at the entity name's size, as Mermaid sets them, and rows hold them.
  for (const Label& cell : order.rows[0]) EXPECT_DOUBLE_EQ(cell.font_size, order.name.font_size);
  EXPECT_DOUBLE_EQ(order.name.font_size, 16);
  EXPECT_GE(order.row_height, order.rows[0][1].height);
  const RelationshipShape& r = scene->relationships[0];
  EXPECT_DOUBLE_EQ(r.label.font_size, 14);  // Mermaid's edge label size, not the 12px of its legacy renderer
  const Box& customer = scene->entities[0].box;
  // Here the line runs down the page: it starts at CUSTOMER's bottom edge and ends at ORDER's top
  // edge, each within 2 units.
  EXPECT_NEAR(r.path.front().y, customer.y + customer.height, 2.0);
  EXPECT_NEAR(r.path.back().y, order.box.y, 2.0);
}

// The parent end is a filled diamond in the line's colour, its near point at the table.
TEST(ErRender, ParentEndIsAFilledDiamond) {
  auto svg = render_svg("erDiagram\nPROJECT u--o{ TEAM_MEMBER : parent\n");
  ASSERT_TRUE(svg) << svg.error().message();
  std::size_t diamonds = 0;
  // The first search requires the exact line colour and later ones match any fill after a path
  // close, so the count covers filled closed paths from the first '#333333' one onward and must be
  // exactly one.
  for (std::size_t at = svg->find("Z\" fill=\"#333333\""); at != std::string::npos; at = svg->find("Z\" fill", at + 1)) {
    ++diamonds;
  }
  EXPECT_EQ(diamonds, 1u) << *svg;
}

TEST(ErRender, FixturesAsGoldens) {
  // Each name serves both as the fixture read and as the golden compared against.
  for (const std::string name : {"er_word_cardinalities"}) expect_golden(name, svg_of(testing::read_fixture(name)));
}

TEST(ErHostile, LimitsAreNamedAndBigDiagramsRender) {
  std::string many = "erDiagram\n";
  // The <= bound writes kMaxEntities + 1 declaration lines, one past the limit, and the message
  // must name that limit.
  for (std::size_t i = 0; i <= kMaxEntities; ++i) many += "E" + std::to_string(i) + "\n";
  auto refused = render_svg(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too many entities (at most 2000)"), std::string::npos);

  std::string chain = "erDiagram\n";
  // 200 links name 201 entities in one chain, well below the limit, and must render.
  for (int i = 0; i < 200; ++i) chain += "E" + std::to_string(i) + " ||--o{ E" + std::to_string(i + 1) + " : has\n";
  EXPECT_TRUE(render_svg(chain));
}

}  // namespace
}  // namespace quillo::mermaid::er

namespace quillo::mermaid {
namespace {

// One control character in an SVG makes librsvg refuse the whole document, so every type's
// text must arrive without them, including text drawn as written (members, cells, legends).
TEST(DiagramText, ControlCharactersNeverReachTheRasteriser) {
  // Each source puts control bytes into a different kind of text: class members, table cells,
  // slice labels, messages, notes, transition labels, titles and task names.
  const std::string_view sources[] = {
      "classDiagram\nclass A {\n  +int x\x01\x02\n  +run\x1b()\n}\nA --> B : go\x07\n",
      "erDiagram\nA {\n  string na\x01me PK \"bad\x02\"\n}\nA ||--o{ B : \"has\x03\"\n",
      "pie\n\"sl\x01ice\" : 3\n",
      "sequenceDiagram\nA->>B: hi\x01\nNote over A: n\x02\n",
      "stateDiagram-v2\nA --> B : go\x01\n",
      "gantt\ntitle T\x01\nt\x02 : 2024-01-01, 1d\n",
  };
  for (std::string_view source : sources) {
    // render_png also rasterises, so a control byte left in the SVG would surface here as a
    // failure; full_chain is read only when the call failed.
    auto png = render_png(source);
    EXPECT_TRUE(png) << source << ": " << (png ? "" : png.error().full_chain());
  }
}

}  // namespace
}  // namespace quillo::mermaid
