/*
 * Checks the class-diagram pipeline from text to picture. parse builds a Model whose relations,
 * notes and classes refer to classes and namespaces by index into its vectors; lay_out turns a
 * Model into a scene of positioned shapes; render_svg runs the whole chain. Parse tests read
 * fields straight off the Model, layout tests compare coordinates between shapes, and render tests
 * search the SVG text or compare it with a stored golden. The hostile tests push class count,
 * namespace depth and chain length past or near their limits and expect either a named error or a
 * finished render.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/class/model.hpp"
#include "diagrams/class/scene.hpp"

namespace quillo::mermaid::class_diagram {
namespace {

using testing::expect_golden;
using testing::svg_of;

// Keeps the failure so tests can inspect error messages; parsed below is for text that is expected
// to parse.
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
  // Each operator is placed between Alpha and Beta. from_end describes the Alpha side and to_end
  // the Beta side, whichever way the arrow points.
  for (const Case& c : cases) {
    const Model model = parsed("classDiagram\nAlpha " + std::string(c.op) + " Beta : uses\n");
    ASSERT_EQ(model.relations.size(), 1u) << c.op;
    const Relation& r = model.relations[0];
    EXPECT_EQ(r.from_end, c.from) << c.op;
    EXPECT_EQ(r.to_end, c.to) << c.op;
    EXPECT_EQ(r.dashed, c.dashed) << c.op;
    EXPECT_EQ(r.label, "uses") << c.op;
    // r.to is an index into model.classes. It names Beta for every operator, even '<|--', whose
    // triangle sits on the Alpha end.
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
  // Square is the first class named, so it sits at index 0; Customer and Order from the last line
  // come after it.
  const ClassBox& square = model.classes[0];
  // Tildes become angle brackets. In 'List~List~int~~' the doubled tilde closes two levels, giving
  // List<List<int>>.
  EXPECT_EQ(square.label, "Square<Shape>");
  // The annotation inside the body and the later '<<abstract>> Square' statement both land on the
  // same class, in source order.
  EXPECT_EQ(square.annotations, (std::vector<std::string>{"interface", "abstract"}));
  ASSERT_EQ(square.attributes.size(), 2u);
  EXPECT_EQ(square.attributes[0].text, "List<int> position");
  // The 'Square : member' line appends to the attributes gathered from the body and keeps its
  // visibility sign.
  EXPECT_EQ(square.attributes[1].text, "-List<string> messages");
  ASSERT_EQ(square.methods.size(), 3u);
  // A return type written after the parentheses is moved behind ' : '. '$' marks a static method
  // and '*' an abstract one, and both markers are stripped from the text.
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
  // Namespaces are numbered in order of appearance, so Outer is 0 and Inner is 1; parent holds the
  // enclosing index, or -1 for none. Classes are numbered the same way: A, B, then Odd Name.
  ASSERT_EQ(model.namespaces.size(), 2u);
  EXPECT_EQ(model.namespaces[1].label, "Inner One");
  EXPECT_EQ(model.namespaces[1].parent, 0);
  EXPECT_EQ(model.classes[0].namespace_index, 1);
  EXPECT_EQ(model.classes[1].namespace_index, 0);
  ASSERT_EQ(model.notes.size(), 2u);
  // A line break inside the quoted note text is kept as '<br>'. A note without 'for' gets target
  // -1.
  EXPECT_EQ(model.notes[0].text, "first line<br>second line");
  EXPECT_EQ(model.notes[1].target, -1);
  EXPECT_EQ(model.classes[2].id, "Odd Name");
  EXPECT_EQ(model.classes[2].css_classes, std::vector<std::string>{"hot"});
  // The fill from 'style' is kept, while the stroke holding url(...) is dropped from the map.
  EXPECT_EQ(model.classes[1].style.at("fill"), "#bbf");
  EXPECT_FALSE(model.classes[1].style.contains("stroke"));
}

TEST(ClassParse, InlineAnnotations) {
  const Model model = parsed(
      "classDiagram\nclass Shape <<interface>>\nclass Point~T~ <<record>> {\n  +x T\n}\n"
      "class Cart[\"Shopping Cart\"] <<entity>>:::hot\nclass Plain\n");
  // Each inline '<<...>>' follows the name, the generic or the bracketed label, and comes before
  // any body or ':::' class. A class without one gets an empty list.
  ASSERT_EQ(model.classes.size(), 4u);
  EXPECT_EQ(model.classes[0].annotations, std::vector<std::string>{"interface"});
  EXPECT_EQ(model.classes[1].annotations, std::vector<std::string>{"record"});
  EXPECT_EQ(model.classes[1].label, "Point<T>");
  ASSERT_EQ(model.classes[1].attributes.size(), 1u);
  EXPECT_EQ(model.classes[2].annotations, std::vector<std::string>{"entity"});
  EXPECT_EQ(model.classes[2].label, "Shopping Cart");
  EXPECT_EQ(model.classes[2].css_classes, std::vector<std::string>{"hot"});
  EXPECT_TRUE(model.classes[3].annotations.empty());
}

TEST(ClassParse, DottedNamespacesNestAsTheirParts) {
  const Model model = parsed(
      "classDiagram\n"
      "namespace Company.Engineering.Backend {\n  class Developer\n}\n"
      "namespace Company.Engineering.Frontend {\n  class Designer\n}\n"
      "namespace Company.Engineering {\n  class TechLead\n}\n"
      "namespace Platform {\n  namespace Auth[\"Authentication\"] {\n    class UserService\n  }\n}\n"
      "namespace Platform.Auth {\n  class Token\n}\n");
  // Looks a namespace up by label. On a miss it records a failure and returns -2, which no index
  // and not the 'no parent' -1 can equal, so the checks that depend on it fail too.
  const auto index = [&](std::string_view label) {
    for (std::size_t i = 0; i < model.namespaces.size(); ++i) {
      if (model.namespaces[i].label == label) return int(i);
    }
    ADD_FAILURE() << "no namespace " << label;
    return -2;
  };
  // Company > Engineering > {Backend, Frontend}; Platform > Auth, shared by both mentions.
  ASSERT_EQ(model.namespaces.size(), 6u);
  const int company = index("Company"), engineering = index("Engineering"), platform = index("Platform");
  EXPECT_EQ(model.namespaces[std::size_t(company)].parent, -1);
  EXPECT_EQ(model.namespaces[std::size_t(engineering)].parent, company);
  EXPECT_EQ(model.namespaces[std::size_t(index("Backend"))].parent, engineering);
  EXPECT_EQ(model.namespaces[std::size_t(index("Frontend"))].parent, engineering);
  EXPECT_EQ(model.namespaces[std::size_t(index("Authentication"))].parent, platform);
  EXPECT_EQ(model.classes[0].namespace_index, index("Backend"));
  // Classes count in declaration order: Developer 0, Designer 1, TechLead 2, UserService 3, Token
  // 4. TechLead sits in Engineering, which was first made as Backend's ancestor, and Token joins
  // the Auth namespace opened under Platform.
  EXPECT_EQ(model.classes[2].namespace_index, engineering);
  EXPECT_EQ(model.classes[3].namespace_index, index("Authentication"));
  EXPECT_EQ(model.classes[4].namespace_index, index("Authentication"));
}

// With hierarchicalNamespaces false only declared namespaces stay, flat and titled with their
// full names; classes of a namespace made only as an ancestor move to the nearest declared one.
TEST(ClassParse, CompactNamespacesKeepOnlyDeclaredOnes) {
  // Engineering appears here only as an ancestor. Company and Platform are declared directly, and
  // Platform.Auth is declared through nesting.
  const std::string body =
      "classDiagram\n"
      "namespace Company.Engineering.Backend {\n  class Developer\n}\n"
      "namespace Company {\n  class CEO\n}\n"
      "namespace Platform {\n  namespace Auth[\"Authentication\"] {\n    class UserService\n  }\n}\n"
      "class Loose\n";
  struct Case {
    std::string preamble;
    std::vector<std::string> titles;  // namespace labels in order
    std::vector<int> parents;
    std::vector<int> class_namespaces;  // Developer, CEO, UserService, Loose
  };
  // No setting behaves like true. With false, the list keeps the hierarchical order minus
  // Engineering: Company is 0 and the Backend path is 1, hence Developer gets 1 and CEO gets 0.
  // The nested Auth is titled by its full path, not its bracket label. Front matter and the
  // %%{init}%% directive set the flag alike.
  const Case cases[] = {
      {"", {"Company", "Engineering", "Backend", "Platform", "Authentication"}, {-1, 0, 1, -1, 3}, {2, 0, 4, -1}},
      {"---\nconfig:\n  class:\n    hierarchicalNamespaces: true\n---\n",
       {"Company", "Engineering", "Backend", "Platform", "Authentication"}, {-1, 0, 1, -1, 3}, {2, 0, 4, -1}},
      {"---\nconfig:\n  class:\n    hierarchicalNamespaces: false\n---\n",
       {"Company", "Company.Engineering.Backend", "Platform", "Platform.Auth"}, {-1, -1, -1, -1}, {1, 0, 3, -1}},
      {"%%{init: {\"class\": {\"hierarchicalNamespaces\": false}}}%%\n",
       {"Company", "Company.Engineering.Backend", "Platform", "Platform.Auth"}, {-1, -1, -1, -1}, {1, 0, 3, -1}},
  };
  for (const Case& c : cases) {
    const Model model = parsed(c.preamble + body);
    std::vector<std::string> titles;
    std::vector<int> parents, class_namespaces;
    for (const Namespace& ns : model.namespaces) {
      titles.push_back(ns.label);
      parents.push_back(ns.parent);
    }
    for (const ClassBox& box : model.classes) class_namespaces.push_back(box.namespace_index);
    EXPECT_EQ(titles, c.titles) << c.preamble;
    EXPECT_EQ(parents, c.parents) << c.preamble;
    EXPECT_EQ(class_namespaces, c.class_namespaces) << c.preamble;
  }
}

TEST(ClassParse, ErrorsNameLineAndColumn) {
  // Columns are 1-based and point at the offending token: in 'A --> : x' the ':' is in column 7,
  // and in 'direction up' the 'u' is in column 11. An unclosed class body is reported at the line
  // that opened it.
  const testing::ParseErrorCase cases[] = {
      {"classDiagram\nclass A {\n  x\n", "line 2, column 1: '}' expected to close the class body"},
      {"classDiagram\nA B C\n", "line 2, column 1: expected a class, a relation such as 'A <|-- B' or 'Name : member'"},
      {"classDiagram\nA --> : x\n", "line 2, column 7: expected a class name after the relation"},
      {"classDiagram\nA --> B x\n", "line 2, column 9: expected ':' and a label after the relation"},
      {"classDiagram\ndirection up\n", "line 2, column 11: expected TB, TD, BT, LR or RL after 'direction'"},
      {"classDiagram\n}\n", "line 2, column 1: '}' without an open namespace or class"},
      {"classDiagram\nnote for A text\n", "line 2, column 12: expected the note text in double quotes"},
      {"classDiagram\nclass A <<interface\n", "line 2, column 9: expected '>>' to close the annotation"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(ClassLayout, BoxesFitTheirTextAndRelationsMeetTheirClasses) {
  const Model model = parsed("classDiagram\nAnimal <|-- Duck : is a\nclass Duck {\n +String beakColorOfAVeryLongName\n +swim()\n}\n");
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  // The relation creates Animal first, so Duck is at index 1.
  const ClassShape& duck = scene->classes[1];
  // The box must leave at least 20 units beyond the longest member text.
  EXPECT_GE(duck.box.width, duck.attributes[0].width + 20);
  // Members are set at the class name's size, as Mermaid sets them.
  EXPECT_DOUBLE_EQ(duck.attributes[0].font_size, duck.name.font_size);
  EXPECT_DOUBLE_EQ(duck.methods[0].font_size, 16);
  EXPECT_LT(duck.header_bottom, duck.attributes_bottom);
  EXPECT_LT(duck.attributes_bottom, duck.box.y + duck.box.height);
  const RelationShape& r = scene->relations[0];
  const Box& animal = scene->classes[0].box;
  // The triangle's tip touches Animal's outline; Animal sits above Duck.
  EXPECT_NEAR(r.from_tip.y, animal.y + animal.height, 2.0);
  EXPECT_LT(animal.y, duck.box.y);
  // The relation's label sits in the gap between the two boxes.
  EXPECT_GT(r.label_center.y, animal.y + animal.height);
  EXPECT_LT(r.label_center.y, duck.box.y);
  // No box may stick out past the scene's right edge.
  for (const ClassShape& c : scene->classes) EXPECT_LE(c.box.x + c.box.width, scene->width);
}

TEST(ClassRender, FixturesAsGoldens) {
  // The fixture's SVG is compared with its stored golden of the same name.
  for (const std::string name : {"class_annotations_namespaces"}) expect_golden(name, svg_of(testing::read_fixture(name)));
}

TEST(ClassRender, MemberTextIsLiteralAndEscaped) {
  // Member text must reach the SVG escaped: the generic becomes &lt;int&gt;, and the raw
  // '<script>' tag appears nowhere.
  const std::string svg = svg_of("classDiagram\nclass A {\n+List~int~ items\n+run(<script>) \"x\"\n}\n");
  EXPECT_NE(svg.find("List&lt;int&gt; items"), std::string::npos);
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
}

TEST(ClassHostile, LimitsAreNamed) {
  std::string many = "classDiagram\n";
  // The loop runs to kMaxClasses inclusive, one class beyond the limit; the message names that
  // limit as 2000.
  for (std::size_t i = 0; i <= kMaxClasses; ++i) many += "class C" + std::to_string(i) + "\n";
  auto classes = render_svg(many);
  ASSERT_FALSE(classes);
  EXPECT_NE(classes.error().message().find("too many classes (at most 2000)"), std::string::npos);

  std::string deep = "classDiagram\n";
  // kMaxNamespaceDepth + 1 blocks are opened and never closed, and the depth error is reported
  // rather than the missing '}'.
  for (std::size_t i = 0; i <= kMaxNamespaceDepth; ++i) deep += "namespace N" + std::to_string(i) + " {\n";
  auto nested = render_svg(deep);
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().message().find("namespaces nested too deeply"), std::string::npos);

  // Dotted names nest too, and count against the same limit, with or without open blocks.
  std::string dots;
  for (int i = 0; i < 100000; ++i) dots += "a.";
  // The first text has 100000 dotted parts. The second has only 20 parts plus the open block A and
  // must still fail, so depth counts dotted parts and enclosing blocks together.
  for (const std::string& text : {"classDiagram\nnamespace " + dots + "b {\nclass X\n}\n",
                                  "classDiagram\nnamespace A {\nnamespace " + dots.substr(0, 40) + "b {\n}\n}\n"}) {
    auto dotted = render_svg(text);
    ASSERT_FALSE(dotted);
    EXPECT_NE(dotted.error().message().find("namespaces nested too deeply"), std::string::npos);
  }
  std::string reopened = "classDiagram\n";
  // 3000 reopenings of the same path, with 50 class names cycling, must yield just Shop and Cart
  // rather than a new namespace per block.
  for (int i = 0; i < 3000; ++i) reopened += "namespace Shop.Cart {\nclass C" + std::to_string(i % 50) + "\n}\n";
  auto shared = parse_text(reopened);
  ASSERT_TRUE(shared) << shared.error().message();
  EXPECT_EQ(shared->namespaces.size(), 2u);
}

TEST(ClassHostile, HundredsOfClassesInAChainRender) {
  std::string text = "classDiagram\n";
  // A 300-link inheritance chain of 301 classes must lay out and render.
  for (int i = 0; i < 300; ++i) text += "C" + std::to_string(i) + " <|-- C" + std::to_string(i + 1) + "\n";
  EXPECT_TRUE(render_svg(text));
}

}  // namespace
}  // namespace quillo::mermaid::class_diagram
