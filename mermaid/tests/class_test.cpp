#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/class/model.hpp"
#include "diagrams/class/scene.hpp"

namespace quillo::mermaid::class_diagram {
namespace {

using testing::svg_of;

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(ClassParse, ReadsEveryRelation) {
  struct Case {
    std::string_view op;
    End from, to;
    bool dashed;
  } cases[] = {
      {"<|--", End::Triangle, End::None, false},   {"--|>", End::None, End::Triangle, false},
      {"*--", End::FilledDiamond, End::None, false}, {"--o", End::None, End::HollowDiamond, false},
      {"-->", End::None, End::Arrow, false},        {"--", End::None, End::None, false},
      {"..>", End::None, End::Arrow, true},         {"..|>", End::None, End::Triangle, true},
      {"..", End::None, End::None, true},           {"<|--|>", End::Triangle, End::Triangle, false},
      {"--()", End::None, End::Lollipop, false},    {"()--", End::Lollipop, End::None, false},
  };
  for (const Case& c : cases) {
    const Model model = parsed("classDiagram\nAlpha " + std::string(c.op) + " Beta : uses\n");
    ASSERT_EQ(model.relations.size(), 1u) << c.op;
    const Relation& r = model.relations[0];
    EXPECT_EQ(r.from_end, c.from) << c.op;
    EXPECT_EQ(r.to_end, c.to) << c.op;
    EXPECT_EQ(r.dashed, c.dashed) << c.op;
    EXPECT_EQ(r.label, "uses") << c.op;
    EXPECT_EQ(model.classes[std::size_t(r.to)].id, "Beta") << c.op;
  }
}

TEST(ClassParse, MembersGenericsClassifiersAndAnnotations) {
  const Model model = parsed(
      "classDiagram\n"
      "class Square~Shape~{\n"
      "  <<interface>>\n"
      "  List~int~ position\n"
      "  getPoints() List~List~int~~\n"
      "  +count()$ int\n"
      "  draw()*\n"
      "}\n"
      "Square : -List~string~ messages\n"
      "<<abstract>> Square\n"
      "Customer \"1\" --> \"0..*\" Order : places\n");
  const ClassBox& square = model.classes[0];
  EXPECT_EQ(square.label, "Square<Shape>");
  EXPECT_EQ(square.annotations, (std::vector<std::string>{"interface", "abstract"}));
  ASSERT_EQ(square.attributes.size(), 2u);
  EXPECT_EQ(square.attributes[0].text, "List<int> position");
  EXPECT_EQ(square.attributes[1].text, "-List<string> messages");
  ASSERT_EQ(square.methods.size(), 3u);
  EXPECT_EQ(square.methods[0].text, "getPoints() : List<List<int>>");
  EXPECT_EQ(square.methods[1].text, "+count() : int");
  EXPECT_TRUE(square.methods[1].is_static);
  EXPECT_TRUE(square.methods[2].is_abstract);
  EXPECT_EQ(model.relations[0].from_cardinality, "1");
  EXPECT_EQ(model.relations[0].to_cardinality, "0..*");
}

TEST(ClassParse, NamespacesNotesStylesAndDirection) {
  const Model model = parsed(
      "classDiagram\ndirection LR\nnamespace Outer {\n namespace Inner[\"Inner One\"] {\n  class A\n }\n class B\n}\n"
      "note for A \"first line\nsecond line\"\nnote \"free\"\nclass `Odd Name`:::hot\nclassDef hot fill:#f96\n"
      "style B fill:#bbf,stroke:url(evil)\nclick A call cb()\n");
  EXPECT_EQ(model.direction, layout::Direction::LeftToRight);
  ASSERT_EQ(model.namespaces.size(), 2u);
  EXPECT_EQ(model.namespaces[1].label, "Inner One");
  EXPECT_EQ(model.namespaces[1].parent, 0);
  EXPECT_EQ(model.classes[0].namespace_index, 1);
  EXPECT_EQ(model.classes[1].namespace_index, 0);
  ASSERT_EQ(model.notes.size(), 2u);
  EXPECT_EQ(model.notes[0].text, "first line<br>second line");
  EXPECT_EQ(model.notes[1].target, -1);
  EXPECT_EQ(model.classes[2].id, "Odd Name");
  EXPECT_EQ(model.classes[2].css_classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(model.classes[1].style.at("fill"), "#bbf");
  EXPECT_FALSE(model.classes[1].style.contains("stroke"));
}

TEST(ClassParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"classDiagram\nclass A {\n  x\n", "line 2, column 1: '}' expected to close the class body"},
      {"classDiagram\nA B C\n", "line 2, column 1: expected a class, a relation such as 'A <|-- B' or 'Name : member'"},
      {"classDiagram\nA --> : x\n", "line 2, column 7: expected a class name after the relation"},
      {"classDiagram\nA --> B x\n", "line 2, column 9: expected ':' and a label after the relation"},
      {"classDiagram\ndirection up\n", "line 2, column 11: expected TB, TD, BT, LR or RL after 'direction'"},
      {"classDiagram\n}\n", "line 2, column 1: '}' without an open namespace or class"},
      {"classDiagram\nnote for A text\n", "line 2, column 12: expected the note text in double quotes"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(ClassLayout, BoxesFitTheirTextAndRelationsMeetTheirClasses) {
  const Model model = parsed("classDiagram\nAnimal <|-- Duck : is a\nclass Duck {\n +String beakColorOfAVeryLongName\n +swim()\n}\n");
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  const ClassShape& duck = scene->classes[1];
  EXPECT_GE(duck.box.width, duck.attributes[0].width + 20);
  EXPECT_LT(duck.header_bottom, duck.attributes_bottom);
  EXPECT_LT(duck.attributes_bottom, duck.box.y + duck.box.height);
  const RelationShape& r = scene->relations[0];
  const Box& animal = scene->classes[0].box;
  // The triangle's tip touches Animal's outline; Animal sits above Duck.
  EXPECT_NEAR(r.from_tip.y, animal.y + animal.height, 2.0);
  EXPECT_LT(animal.y, duck.box.y);
  EXPECT_GT(r.label_center.y, animal.y + animal.height);
  EXPECT_LT(r.label_center.y, duck.box.y);
  for (const ClassShape& c : scene->classes) EXPECT_LE(c.box.x + c.box.width, scene->width);
}

TEST(ClassRender, MemberTextIsLiteralAndEscaped) {
  const std::string svg = svg_of("classDiagram\nclass A {\n+List~int~ items\n+run(<script>) \"x\"\n}\n");
  EXPECT_NE(svg.find("List&lt;int&gt; items"), std::string::npos);
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
}

TEST(ClassHostile, LimitsAreNamed) {
  std::string many = "classDiagram\n";
  for (std::size_t i = 0; i <= kMaxClasses; ++i) many += "class C" + std::to_string(i) + "\n";
  auto classes = render_svg(many);
  ASSERT_FALSE(classes);
  EXPECT_NE(classes.error().message().find("too many classes (at most 2000)"), std::string::npos);

  std::string deep = "classDiagram\n";
  for (std::size_t i = 0; i <= kMaxNamespaceDepth; ++i) deep += "namespace N" + std::to_string(i) + " {\n";
  auto nested = render_svg(deep);
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().message().find("namespaces nested too deeply"), std::string::npos);
}

TEST(ClassHostile, HundredsOfClassesInAChainRender) {
  std::string text = "classDiagram\n";
  for (int i = 0; i < 300; ++i) text += "C" + std::to_string(i) + " <|-- C" + std::to_string(i + 1) + "\n";
  EXPECT_TRUE(render_svg(text));
}

}  // namespace
}  // namespace quillo::mermaid::class_diagram
