#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/sequence/model.hpp"
#include "diagrams/sequence/scene.hpp"

namespace quillo::mermaid::sequence {
namespace {

using testing::svg_of;

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(SequenceParse, ReadsEveryArrow) {
  struct Case {
    std::string_view arrow;
    LineStyle line;
    Head head;
    bool both;
  } cases[] = {
      {"->", LineStyle::Solid, Head::None, false},    {"-->", LineStyle::Dotted, Head::None, false},
      {"->>", LineStyle::Solid, Head::Filled, false}, {"-->>", LineStyle::Dotted, Head::Filled, false},
      {"-x", LineStyle::Solid, Head::Cross, false},   {"--x", LineStyle::Dotted, Head::Cross, false},
      {"-)", LineStyle::Solid, Head::Open, false},    {"--)", LineStyle::Dotted, Head::Open, false},
      {"<<->>", LineStyle::Solid, Head::Filled, true}, {"<<-->>", LineStyle::Dotted, Head::Filled, true},
  };
  for (const Case& c : cases) {
    const Model model = parsed("sequenceDiagram\nAlice " + std::string(c.arrow) + " Bob: hi there\n");
    ASSERT_EQ(model.statements.size(), 1u) << c.arrow;
    const auto& m = std::get<Message>(model.statements[0]);
    EXPECT_EQ(m.line, c.line) << c.arrow;
    EXPECT_EQ(m.head, c.head) << c.arrow;
    EXPECT_EQ(m.both_ends, c.both) << c.arrow;
    EXPECT_EQ(m.text, "hi there");
    EXPECT_EQ(model.participants[1].id, "Bob");
  }
}

TEST(SequenceParse, ParticipantsAliasesKindsAndBoxes) {
  const Model model = parsed(
      "sequenceDiagram\n"
      "box Purple Alice & John\n"
      "participant A as Alice\n"
      "actor J\n"
      "end\n"
      "participant DB@{ \"type\": \"database\", \"alias\": \"Store\" }\n"
      "create participant C\n"
      "A->>C: make\n"
      "destroy C\n"
      "C-->>A: bye\n");
  ASSERT_EQ(model.participants.size(), 4u);
  EXPECT_EQ(model.participants[0].label, "Alice");
  EXPECT_EQ(model.participants[0].group, 0);
  EXPECT_EQ(model.participants[1].kind, ParticipantKind::Actor);
  EXPECT_EQ(model.participants[2].kind, ParticipantKind::Database);
  EXPECT_EQ(model.participants[2].label, "Store");
  EXPECT_EQ(model.groups[0].colour, "purple");
  EXPECT_EQ(model.groups[0].label, "Alice & John");
  EXPECT_TRUE(std::get<Message>(model.statements[0]).creates_target);
  EXPECT_EQ(std::get<Message>(model.statements[1]).destroyed, 3);
}

TEST(SequenceParse, BlocksNotesActivationsAndNumbers) {
  const Model model = parsed(
      "sequenceDiagram\n"
      "autonumber 10 5\n"
      "Alice->>+John: one\n"
      "alt ok\n"
      "John-->>-Alice: two\n"
      "else not ok\n"
      "Note over Alice,John: both\n"
      "end\n"
      "rect rgb(0, 255, 0)\n"
      "activate Alice\n"
      "deactivate Alice\n"
      "end\n"
      "link Alice: Dashboard @ https://example.com\n");
  ASSERT_EQ(model.statements.size(), 10u);
  EXPECT_EQ(std::get<Message>(model.statements[0]).number, 10);
  EXPECT_TRUE(std::get<Message>(model.statements[0]).activate_target);
  EXPECT_EQ(std::get<BlockStart>(model.statements[1]).label, "ok");
  EXPECT_EQ(std::get<Message>(model.statements[2]).number, 15);
  EXPECT_TRUE(std::get<Message>(model.statements[2]).deactivate_source);
  EXPECT_EQ(std::get<BlockSection>(model.statements[3]).label, "not ok");
  EXPECT_EQ(std::get<Note>(model.statements[4]).last, 1);
  EXPECT_EQ(std::get<BlockStart>(model.statements[6]).label, "rgb(0, 255, 0)");
}

TEST(SequenceParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"sequenceDiagram\nAlice Bob hello\n", "line 2, column 1: expected a message such as 'Alice->>Bob: text', or a statement"},
      {"sequenceDiagram\nAlice->>: hi\n", "line 2, column 6: expected a participant after the arrow"},
      {"sequenceDiagram\nloop x\nA->B: y\n", "line 2, column 1: 'end' expected to close this block"},
      {"sequenceDiagram\nend\n", "line 2, column 1: 'end' without an open block or box"},
      {"sequenceDiagram\nloop a\nelse b\nend\n", "line 3, column 1: 'else' outside 'alt'"},
      {"sequenceDiagram\nNote above A: x\n", "line 2, column 6: expected 'left of', 'right of' or 'over' after 'Note'"},
      {"sequenceDiagram\nNote left of A x\n", "line 2, column 14: expected ':' and the note text"},
      {"sequenceDiagram\nparticipant A B\n", "line 2, column 15: expected 'as' and a label after the participant name"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(SequenceLayout, ColumnsWidenForLongMessagesAndArrowsMeetLifelines) {
  const Model model = parsed(
      "sequenceDiagram\nA->>B: short\nB->>C: a very long message text that needs far more room than the default\n"
      "C->>C: self\nNote right of C: beside\n");
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.actors.size(), 3u);
  const double a = scene.actors[0].top.center_x(), b = scene.actors[1].top.center_x(), c = scene.actors[2].top.center_x();
  EXPECT_LT(a, b);
  EXPECT_GT(c - b, scene.messages[1].text.width);
  EXPECT_DOUBLE_EQ(scene.messages[0].start.x, a);
  EXPECT_DOUBLE_EQ(scene.messages[0].tip.x, b);
  // Text sits above its arrow.
  for (const MessageShape& m : scene.messages) EXPECT_LT(m.text_center.y + m.text.height / 2, m.tip.y + 0.01);
  // Everything fits on the canvas.
  EXPECT_LE(scene.notes[0].box.x + scene.notes[0].box.width, scene.width);
  EXPECT_GT(scene.notes[0].box.x, c);
}

TEST(SequenceLayout, FramesEncloseTheirMessagesAndNestInside) {
  const Model model = parsed("sequenceDiagram\nloop outer\nalt inner\nA->>B: x\nend\nend\nB->>C: after\n");
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.frames.size(), 2u);
  const Box& inner = scene.frames[0].kind == BlockKind::Alt ? scene.frames[0].box : scene.frames[1].box;
  const Box& outer = scene.frames[0].kind == BlockKind::Loop ? scene.frames[0].box : scene.frames[1].box;
  const MessageShape& m = scene.messages[0];
  EXPECT_LT(inner.x, m.start.x);
  EXPECT_GT(inner.x + inner.width, m.tip.x);
  EXPECT_LT(outer.x, inner.x);
  EXPECT_GT(outer.x + outer.width, inner.x + inner.width);
  EXPECT_LT(outer.y, inner.y);
  EXPECT_GT(outer.y + outer.height, inner.y + inner.height);
  EXPECT_GT(scene.messages[1].tip.y, outer.y + outer.height);
}

TEST(SequenceLayout, ActivationsAreBarsOnTheLifeline) {
  const Model model = parsed("sequenceDiagram\nA->>+B: go\nB->>+B: nested\nB-->>-A: back\nB-->>-A: done\n");
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.activations.size(), 2u);
  const double b = scene.actors[1].top.center_x();
  for (const Box& bar : scene.activations) {
    EXPECT_LE(bar.x, b + bar.width);
    EXPECT_GT(bar.height, 0);
  }
  // The first arrow ends on the bar's left side, not at the lifeline.
  EXPECT_DOUBLE_EQ(scene.messages[0].tip.x, b - 5);
}

TEST(SequenceRender, LabelsAreEscaped) {
  const std::string svg = svg_of("sequenceDiagram\nA->>B: <script>alert(1)</script> & <b>bold</b>\n");
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_NE(svg.find("font-weight=\"bold\""), std::string::npos);
}

TEST(SequenceRender, ColoursAreOnlyEverPlainColours) {
  const Model model = parsed("sequenceDiagram\nbox #f00\"/><script> Group\nparticipant A\nend\nrect url(http://example.com/x)\nA->>A: x\nend\n");
  EXPECT_EQ(model.groups[0].colour, "");
  EXPECT_EQ(std::get<BlockStart>(model.statements[0]).label, "rgba(0, 0, 0, 0.1)");
}

TEST(SequenceHostile, ThousandsOfMessagesRender) {
  std::string text = "sequenceDiagram\n";
  for (int i = 0; i < 5000; ++i) text += "P" + std::to_string(i % 40) + "->>P" + std::to_string((i * 7) % 40) + ": m\n";
  EXPECT_TRUE(render_svg(text));
}

TEST(SequenceHostile, LimitsAreNamed) {
  std::string participants = "sequenceDiagram\n";
  for (std::size_t i = 0; i <= kMaxParticipants; ++i) participants += "participant P" + std::to_string(i) + "\n";
  auto too_many = render_svg(participants);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many participants (at most 2000)"), std::string::npos);

  std::string nested = "sequenceDiagram\n";
  for (std::size_t i = 0; i <= kMaxBlockDepth; ++i) nested += "loop\n";
  auto deep = render_svg(nested);
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("blocks nested too deeply"), std::string::npos);

  std::string statements = "sequenceDiagram\n";
  for (std::size_t i = 0; i <= kMaxStatements; ++i) statements += "A->B: x\n";
  auto long_text = render_svg(statements);
  ASSERT_FALSE(long_text);
  EXPECT_NE(long_text.error().message().find("too many statements"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::sequence
