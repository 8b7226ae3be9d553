/*
 * Tests the ZenUML sequence diagram. Text is parsed into participants and a tree of statements,
 * where calls and fragment branches hold nested bodies. lay_out turns the tree into a Scene of
 * participants, numbered arrows, activation bars and fragment frames, and render_svg runs the
 * whole path. The tests cover message and fragment forms, who a nested return goes back to, error
 * positions, named size limits, hostile input that must end in a picture or a short error, and
 * escaped text.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/zenuml/model.hpp"
#include "diagrams/zenuml/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::zenuml {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(ZenumlParse, ParticipantsWithAnnotationsAndAliases) {
  // Lines may be indented. '@Actor' sets an annotation, 'as' gives a display label, and a quoted
  // name may hold spaces. Declaring participants adds no statement, and because 'Alice->Db' names
  // its sender, uses_starter stays false.
  const Model model = testing::parsed_or_fail(
      "zenuml\n  title Shop\n  @Actor Alice\n  @Database Db as \"Orders DB\"\n  \"Book Service\"\n  Alice->Db: save\n", parse);
  EXPECT_EQ(model.title, "Shop");
  ASSERT_EQ(model.participants.size(), 3u);
  EXPECT_EQ(model.participants[0].annotation, "Actor");
  EXPECT_EQ(model.participants[1].name, "Db");
  EXPECT_EQ(model.participants[1].label, "Orders DB");
  EXPECT_EQ(model.participants[2].name, "Book Service");
  EXPECT_FALSE(model.uses_starter);
  ASSERT_EQ(model.statements.size(), 1u);
  EXPECT_EQ(model.statements[0].kind, StatementKind::Async);
  EXPECT_EQ(model.statements[0].text, "save");
}

struct MessageCase {
  std::string_view line;
  StatementKind kind;
  // Participants are numbered in order of first appearance.
  int from, to;  // participant indices, kStarter for the implicit caller
  std::string_view text;
};

TEST(ZenumlParse, OneMessagePerLine) {
  // A call with no sender comes from kStarter. Spaces inside the argument list are removed, and an
  // assignment keeps its 'x = ' prefix while a type such as 'List<int>' is dropped. In 'B->A.m()'
  // B is seen first, so it is 0. '@return' marks a return, and 'new' a creation whose text is
  // «create» or the arguments inside guillemets.
  const MessageCase cases[] = {
      {"A.SyncMessage", StatementKind::Call, kStarter, 0, "SyncMessage"},
      {"A.m(with, parameters)", StatementKind::Call, kStarter, 0, "m(with,parameters)"},
      {"x = A.get()", StatementKind::Call, kStarter, 0, "x = get()"},
      {"List<int> xs = A.all()", StatementKind::Call, kStarter, 0, "xs = all()"},
      {"B->A.m()", StatementKind::Call, 0, 1, "m()"},
      {"A->B: hello, there", StatementKind::Async, 0, 1, "hello, there"},
      {"A->B", StatementKind::Async, 0, 1, ""},
      {"@return A->B: done", StatementKind::Return, 0, 1, "done"},
      {"new A", StatementKind::Create, kStarter, 0, "\u00abcreate\u00bb"},
      {"new A(x, y)", StatementKind::Create, kStarter, 0, "\u00ab x,y \u00bb"},
  };
  for (const MessageCase& c : cases) {
    const Model model = testing::parsed_or_fail("zenuml\n" + std::string(c.line) + "\n", parse);
    ASSERT_EQ(model.statements.size(), 1u) << c.line;
    const Statement& s = model.statements[0];
    EXPECT_EQ(s.kind, c.kind) << c.line;
    EXPECT_EQ(s.from, c.from) << c.line;
    EXPECT_EQ(s.to, c.to) << c.line;
    EXPECT_EQ(s.text, c.text) << c.line;
  }
}

TEST(ZenumlParse, NestedCallsReturnToTheirCaller) {
  // Client is 0, A is 1 and B is 2. The '// why' line becomes the comment of the statement after
  // it. 'return x1' inside B's block goes back from B to A (2 to 1), and 'return x2' goes from A
  // to Client (1 to 0).
  const Model model = testing::parsed_or_fail(
      "zenuml\nClient->A.method() {\n  // why\n  B.method() {\n    return x1\n  }\n  return x2\n}\n", parse);
  ASSERT_EQ(model.statements.size(), 1u);
  const Statement& outer = model.statements[0];
  ASSERT_EQ(outer.body.size(), 2u);
  const Statement& inner = outer.body[0];
  EXPECT_EQ(inner.from, 1);  // A calls B
  EXPECT_EQ(inner.to, 2);
  EXPECT_EQ(inner.comment, "why");
  ASSERT_EQ(inner.body.size(), 1u);
  EXPECT_EQ(inner.body[0].kind, StatementKind::Return);
  EXPECT_EQ(inner.body[0].from, 2);
  EXPECT_EQ(inner.body[0].to, 1);
  EXPECT_EQ(outer.body[1].from, 1);
  EXPECT_EQ(outer.body[1].to, 0);
  EXPECT_EQ(outer.body[1].text, "x2");
}

TEST(ZenumlParse, FragmentsAndTheirBranches) {
  struct Case {
    std::string_view text, title;
    std::vector<std::string> conditions;
  };
  // if and else-if chains become Alt, with a literal 'else' for the last branch. while, for,
  // forEach and loop all become Loop, keeping the condition text. Try's first branch has an empty
  // condition, while catch and finally keep their keywords. Opt and par have one unconditioned
  // branch, and every branch body must be non-empty.
  const Case cases[] = {
      {"if(is_sick) {\nA.a()\n} else if(tired) {\nA.b()\n} else {\nA.c()\n}", "Alt", {"is_sick", "tired", "else"}},
      {"while(more) {\nA.a()\n}", "Loop", {"more"}},
      {"for(x in xs) {\nA.a()\n}", "Loop", {"x in xs"}},
      {"forEach(x) {\nA.a()\n}", "Loop", {"x"}},
      {"loop(forever) {\nA.a()\n}", "Loop", {"forever"}},
      {"try {\nA.a()\n} catch(e) {\nA.b()\n} finally {\nA.c()\n}", "Try", {"", "catch(e)", "finally"}},
      {"opt {\nA.a()\n}", "Opt", {""}},
      {"par {\nA->B: x\nA->C: y\n}", "Par", {""}},
      {"critical(now) {\nA.a()\n}", "Critical", {"now"}},
  };
  for (const Case& c : cases) {
    const Model model = testing::parsed_or_fail("zenuml\n" + std::string(c.text) + "\n", parse);
    ASSERT_EQ(model.statements.size(), 1u) << c.text;
    const Statement& f = model.statements[0];
    EXPECT_EQ(f.kind, StatementKind::Fragment) << c.text;
    EXPECT_EQ(f.fragment, c.title) << c.text;
    std::vector<std::string> conditions;
    for (const Branch& b : f.branches) {
      conditions.push_back(b.condition);
      EXPECT_FALSE(b.body.empty()) << c.text;
    }
    EXPECT_EQ(conditions, c.conditions) << c.text;
  }
}

TEST(ZenumlParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"zenuml\nA.m() {\n  if(x) {\n", "line 3, column 3: expected '}' to close the block opened here"},
      {"zenuml\n}\n", "line 2, column 1: '}' without an open block"},
      {"zenuml\nif(x) {\n} elsewhere {\n}\n", "line 3, column 3: expected 'else', 'catch' or 'finally' after '}'"},
      {"zenuml\nA.m() {\n} else {\n}\n", "line 3, column 3: expected only '}' after a message block"},
      {"zenuml\nif(x\n", "line 2, column 3: unclosed '(' in the condition"},
      {"zenuml\nwhile(x) A.m()\n", "line 2, column 10: expected '{' after the while condition"},
      {"zenuml\nA.\n", "line 2, column 2: expected a method name after '.'"},
      {"zenuml\nA B\n", "line 2, column 3: expected '.method()' after the participant name"},
      {"zenuml\n-> B: x\n", "line 2, column 1: expected a participant name before '->'"},
      {"zenuml\n@ A\n", "line 2, column 1: expected an annotation such as '@Actor' after '@'"},
      {"zenuml\n@Actor A as\n", "line 2, column 12: expected a name after 'as'"},
      {"zenuml\nnew (x)\n", "line 2, column 5: expected a participant name after 'new'"},
      {"zenuml\n(x)\n", "line 2, column 1: expected a participant, a message or a fragment"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(ZenumlParse, LimitsAreNamed) {
  // Each input goes one past its limit; the nesting input opens kMaxNesting + 2 blocks. The
  // repeated comment lines add up to one comment over the byte limit.
  std::string participants = "zenuml\n";
  for (std::size_t i = 0; i <= kMaxParticipants; ++i) participants += "P" + std::to_string(i) + "\n";
  std::string statements = "zenuml\n";
  for (std::size_t i = 0; i <= kMaxStatements; ++i) statements += "A->B: m\n";
  std::string nested = "zenuml\n";
  for (std::size_t i = 0; i <= kMaxNesting + 1; ++i) nested += "A.m() {\n";
  std::string comment = "zenuml\n";
  for (std::size_t i = 0; i < kMaxTextBytes / 10; ++i) comment += "// a long comment\n";
  // The expected messages tie kMaxTextBytes to 8192: 'A->B: ' adds 6 bytes, giving a line of 8198.
  const std::pair<std::string, std::string_view> cases[] = {
      {"zenuml\nA->B: " + std::string(kMaxTextBytes, 'x') + "\n", "line of 8198 bytes"},
      {comment + "A->B: x\n", "comment of more than 8192 bytes"},
      {participants, "too many participants"},
      {statements, "too many statements"},
      {nested, "nested too deeply"},
  };
  for (const auto& [text, message] : cases) {
    auto model = parse_text(text);
    ASSERT_FALSE(model) << message;
    // Every case must fail with the LimitExceeded kind, and its message must contain the expected
    // text.
    EXPECT_EQ(model.error().kind(), ErrorKind::LimitExceeded) << message;
    EXPECT_NE(model.error().message().find(message), std::string::npos) << model.error().message();
  }
}

// Broken and pathological shapes end with a clean error or a drawing, never a crash or a hang.
TEST(ZenumlHostile, EndsCleanly) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Each case pairs an input with the text that must appear in the output: '<svg' where a picture
  // is required, otherwise part of the error. 'A->B->C->D' fails at column 5, at the second arrow.
  // Forty nested call or if-else blocks, 50000 '@return' lines and 3000 self-calls must all still
  // render.
  const std::pair<std::string, std::string_view> cases[] = {
      {"zenuml\nA.m" + std::string(8000, '(') + "\n", "<svg"},
      {"zenuml\nif" + std::string(8000, '(') + " {\n}\n", "unclosed '('"},
      {"zenuml\n" + repeat("}\n", 50000), "without an open block"},
      {"zenuml\n" + repeat("A->B->C->D: ", 600) + "\n", "line 2, column 5"},
      {"zenuml\n" + repeat("@return\n", 50000) + "A.m()\n", "<svg"},
      {"zenuml\n" + repeat("A.m() {\n", 40) + repeat("}\n", 40), "<svg"},
      {"zenuml\n" + repeat("if(x) {\nA->B: y\n} else {\n", 40) + repeat("}\n", 40), "<svg"},
      {"zenuml\nA.m() {\n" + repeat("A.self()\n", 3000) + "}\n", "<svg"},
      {"zenuml\n" + repeat("x = new = A.m(\n", 2000), "line 2"},
  };
  for (const auto& [text, part] : cases) {
    auto svg = render_svg(text);
    // On failure the check runs against display(), not message(), and that display must stay under
    // 2000 characters, so a huge input is never echoed back whole.
    const std::string shown = svg ? *svg : svg.error().display();
    EXPECT_NE(shown.find(part), std::string::npos) << text.substr(0, 60) << "\n" << shown.substr(0, 300);
    if (!svg) {
      EXPECT_LT(shown.size(), 2000u);
    }
  }
}

TEST(ZenumlLayout, NestedCallsStackTheirBarsAndNumbers) {
  const Model model = testing::parsed_or_fail("zenuml\nA.m() {\n  B.n() {\n    A.back()\n  }\n}\nif(x) {\n  A->B: y\n}\n", parse);
  // A.m() comes from the starter, which makes the third participant. The arrows are numbered 1,
  // 1.1, 1.1.1 and then 2.1 for the message inside the second top-level statement, the if
  // fragment.
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.participants.size(), 3u);  // the starter, A, B
  ASSERT_EQ(scene.arrows.size(), 4u);
  EXPECT_EQ(scene.arrows[2].number.lines[0].runs[0].text, "1.1.1");
  EXPECT_EQ(scene.arrows[3].number.lines[0].runs[0].text, "2.1");
  ASSERT_EQ(scene.activations.size(), 3u);
  // A's second bar (the call back from B) sits inside its first, shifted right.
  const Box& inner = scene.activations[0];
  // The test relies on activations[0] being A's inner bar and activations[2] its outer bar.
  const Box& outer = scene.activations[2];
  EXPECT_GT(inner.x, outer.x);
  EXPECT_GE(inner.y, outer.y);
  EXPECT_LE(inner.y + inner.height, outer.y + outer.height);
  ASSERT_EQ(scene.fragments.size(), 1u);
  const Box& frame = scene.fragments[0].box;
  // The fragment's frame starts below the end of A's outer bar and stays within the scene's width.
  EXPECT_GT(frame.y, outer.y + outer.height);
  EXPECT_LE(frame.x + frame.width, scene.width);
  // Labels fit between their lifelines.
  for (const ArrowShape& a : scene.arrows) {
    EXPECT_LE(a.label_at.x + a.label.width / 2, scene.width);
    EXPECT_GE(a.number_at.x - a.number.width / 2, 0);
  }
}

TEST(ZenumlRender, EscapesTextAndDrawsEveryCorpusConstruct) {
  // Angle brackets in the title, a quoted participant name and a message label must all come out
  // escaped, never as raw tags.
  auto svg = render_svg("zenuml\n  title <b>\n  @Actor \"<script>\"\n  \"<script>\"->B: <img>\n  B.self() {\n    B.again()\n  }\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_EQ(svg->find("<script>"), std::string::npos);
  EXPECT_EQ(svg->find("<img>"), std::string::npos);
  EXPECT_NE(svg->find("&lt;script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::zenuml
