/*
 * Tests the sequence diagram. `parse` yields a Model of participants, groups and an ordered list
 * of statements held as a variant (Message, BlockStart, BlockSection, Note and others). `lay_out`
 * turns that Model into a Scene of actors, messages, frames, notes and activation bars, and
 * write_svg/render_svg produce the SVG. Parse tests cover arrows, participants, blocks, numbering,
 * central connections, settings and error positions. Layout tests check geometric relations
 * between shapes, render tests check goldens, arrowheads and escaping, and hostile tests check the
 * limits.
 */
#include <gtest/gtest.h>

#include <regex>

#include "diagram_test_support.hpp"
#include "diagrams/sequence/model.hpp"
#include "diagrams/sequence/scene.hpp"

namespace quillo::mermaid::sequence {
namespace {

using testing::expect_golden;
using testing::svg_of;

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// Each arrow is tried alone: one or two dashes choose solid or dotted, the trailing mark chooses
// the head, and the '<<' … '>>' form sets both ends.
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
    // Spaces around the arrow and after the colon are trimmed from the message text.
    const Model model = parsed("sequenceDiagram\nAlice " + std::string(c.arrow) + " Bob: hi there\n");
    ASSERT_EQ(model.statements.size(), 1u) << c.arrow;
    const auto& m = std::get<Message>(model.statements[0]);
    EXPECT_EQ(m.line, c.line) << c.arrow;
    EXPECT_EQ(m.head, c.head) << c.arrow;
    EXPECT_EQ(m.both_ends, c.both) << c.arrow;
    EXPECT_EQ(m.text, "hi there");
    // Participants are created in order of first mention, so Bob is index 1 after Alice.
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
  // The four participants are A, J, DB and C; the box groups only A and J.
  ASSERT_EQ(model.participants.size(), 4u);
  EXPECT_EQ(model.participants[0].label, "Alice");
  // group is an index into model.groups, and 0 here is the single box.
  EXPECT_EQ(model.participants[0].group, 0);
  EXPECT_EQ(model.participants[1].kind, ParticipantKind::Actor);
  EXPECT_EQ(model.participants[2].kind, ParticipantKind::Database);
  // The @{...} block after the name sets both kind and label, and its "alias" becomes the label.
  EXPECT_EQ(model.participants[2].label, "Store");
  // The colour word is lowercased ("Purple" becomes "purple"), and the rest of the box line
  // becomes the label.
  EXPECT_EQ(model.groups[0].colour, "purple");
  EXPECT_EQ(model.groups[0].label, "Alice & John");
  // 'create participant C' adds no statement of its own, so statements[0] is A->>C. 'destroy C'
  // also adds none and is attached to the next message, so statements[1] is C-->>A with destroyed
  // set to C's index, 3.
  EXPECT_TRUE(std::get<Message>(model.statements[0]).creates_target);
  EXPECT_EQ(std::get<Message>(model.statements[1]).destroyed, 3);
}

// 'autonumber 10 5' starts at 10 and steps by 5, so the messages are numbered 10 and 15.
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
  // The ten statements are message, alt, message, else, note, end, rect, activate, deactivate and
  // end; the link line adds none.
  ASSERT_EQ(model.statements.size(), 10u);
  EXPECT_EQ(std::get<Message>(model.statements[0]).number, 10);
  EXPECT_TRUE(std::get<Message>(model.statements[0]).activate_target);
  EXPECT_EQ(std::get<BlockStart>(model.statements[1]).label, "ok");
  EXPECT_EQ(std::get<Message>(model.statements[2]).number, 15);
  EXPECT_TRUE(std::get<Message>(model.statements[2]).deactivate_source);
  EXPECT_EQ(std::get<BlockSection>(model.statements[3]).label, "not ok");
  // 'Note over Alice,John' spans participants 0 to 1, so last is 1.
  EXPECT_EQ(std::get<Note>(model.statements[4]).last, 1);
  // A rect block keeps its colour text as the block label.
  EXPECT_EQ(std::get<BlockStart>(model.statements[6]).label, "rgb(0, 255, 0)");
}

// '()' beside either end of an arrow marks a central connection on that side. It is neither part
// of the name nor a new participant, so from and to stay 0 and 1. The last case checks that '+' is
// not mistaken for it.
TEST(SequenceParse, CentralConnectionsAreNotParticipants) {
  struct Case {
    std::string_view line;
    bool from_dot, to_dot;
    bool activates;
  } cases[] = {
      {"Alice->>()John: Hello", false, true, false},
      {"Alice()->>John: Hello", true, false, false},
      {"Alice()->>()John: Hello", true, true, false},
      {"Alice ()-) John: Hello", true, false, false},
      {"Alice--x() John: Hello", false, true, false},
      {"Alice->>+John: Hello", false, false, true},
  };
  for (const Case& c : cases) {
    const Model model = parsed("sequenceDiagram\nparticipant Alice\nparticipant John\n" + std::string(c.line) + "\n");
    ASSERT_EQ(model.participants.size(), 2u) << c.line;
    ASSERT_EQ(model.statements.size(), 1u) << c.line;
    const auto& m = std::get<Message>(model.statements[0]);
    EXPECT_EQ(m.from, 0) << c.line;
    EXPECT_EQ(m.to, 1) << c.line;
    EXPECT_EQ(m.central_from, c.from_dot) << c.line;
    EXPECT_EQ(m.central_to, c.to_dot) << c.line;
    EXPECT_EQ(m.activate_target, c.activates) << c.line;
    EXPECT_EQ(m.text, "Hello");
  }
}

TEST(SequenceParse, RefusesToDeactivateAnInactiveParticipant) {
  auto model = parse_text(testing::read_fixture("sequence_deactivate_inactive"));
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().message(), "line 6, column 16: 'deactivate' of 'John', which is not active");
}

// showSequenceNumbers numbers messages from 1, and the expected numbers stay 1 and 2 across the
// 'autonumber off' line.
TEST(SequenceParse, SettingsFromFrontMatterAndDirectives) {
  const Model numbered = parsed("---\nconfig:\n  sequence:\n    showSequenceNumbers: true\n    mirrorActors: false\n---\n"
                                "sequenceDiagram\nA->>B: one\nautonumber off\nB->>A: two\n");
  EXPECT_FALSE(numbered.mirror_actors);
  EXPECT_EQ(std::get<Message>(numbered.statements[0]).number, 1);
  EXPECT_EQ(std::get<Message>(numbered.statements[1]).number, 2);
  const Model plain = parsed("%%{init: {'sequence': {'mirrorActors': true}}}%%\nsequenceDiagram\nA->>B: one\n");
  EXPECT_TRUE(plain.mirror_actors);
  // Number 0 stands for an unnumbered message; this init directive sets only mirrorActors.
  EXPECT_EQ(std::get<Message>(plain.statements[0]).number, 0);
}

// Columns count from 1, so "Alice->>: hi" fails at column 6, where the arrow starts. Activation is
// tracked while parsing: a '-' on a reply deactivates its sender, not its target, and a '()'
// target is never activated.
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
      // Mermaid refuses to end an activation that was never started.
      {"sequenceDiagram\nA->>B: x\ndeactivate B\n", "line 3, column 12: 'deactivate' of 'B', which is not active"},
      {"sequenceDiagram\nactivate B\ndeactivate B\ndeactivate B\n", "line 4, column 12: 'deactivate' of 'B', which is not active"},
      {"sequenceDiagram\nA->>+B: x\nA-->>-B: y\n", "line 3, column 6: '-' deactivates 'A', which is not active"},
      {"sequenceDiagram\nA->>()B: x\ndeactivate B\n", "line 3, column 12: 'deactivate' of 'B', which is not active"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(SequenceLayout, ColumnsWidenForLongMessagesAndArrowsMeetLifelines) {
  const Model model = parsed(
      "sequenceDiagram\nA->>B: short\nB->>C: a very long message text that needs far more room than the default\n"
      "C->>C: self\nNote right of C: beside\n");
  const Scene scene = lay_out(model);
  ASSERT_EQ(scene.actors.size(), 3u);
  // The centre x of an actor's top box is where its lifeline runs.
  const double a = scene.actors[0].top.center_x(), b = scene.actors[1].top.center_x(), c = scene.actors[2].top.center_x();
  EXPECT_LT(a, b);
  // The gap between B and C must exceed the width of the long message's text, so columns widen to
  // fit their messages.
  EXPECT_GT(c - b, scene.messages[1].text.width);
  EXPECT_DOUBLE_EQ(scene.messages[0].start.x, a);
  EXPECT_DOUBLE_EQ(scene.messages[0].tip.x, b);
  // Text sits above its arrow.
  for (const MessageShape& m : scene.messages) EXPECT_LT(m.text_center.y + m.text.height / 2, m.tip.y + 0.01);
  // Everything fits on the canvas.
  EXPECT_LE(scene.notes[0].box.x + scene.notes[0].box.width, scene.width);
  // A 'right of' note starts right of C's lifeline and still ends inside the canvas.
  EXPECT_GT(scene.notes[0].box.x, c);
}

TEST(SequenceLayout, FramesEncloseTheirMessagesAndNestInside) {
  const Model model = parsed("sequenceDiagram\nloop outer\nalt inner\nA->>B: x\nend\nend\nB->>C: after\n");
  const Scene scene = lay_out(model);
  ASSERT_EQ(scene.frames.size(), 2u);
  // The order of frames is not assumed; each box is picked by its kind.
  const Box& inner = scene.frames[0].kind == BlockKind::Alt ? scene.frames[0].box : scene.frames[1].box;
  const Box& outer = scene.frames[0].kind == BlockKind::Loop ? scene.frames[0].box : scene.frames[1].box;
  const MessageShape& m = scene.messages[0];
  EXPECT_LT(inner.x, m.start.x);
  EXPECT_GT(inner.x + inner.width, m.tip.x);
  EXPECT_LT(outer.x, inner.x);
  EXPECT_GT(outer.x + outer.width, inner.x + inner.width);
  EXPECT_LT(outer.y, inner.y);
  EXPECT_GT(outer.y + outer.height, inner.y + inner.height);
  // The message after both 'end's lies below the outer frame.
  EXPECT_GT(scene.messages[1].tip.y, outer.y + outer.height);
}

TEST(SequenceLayout, ActivationsAreBarsOnTheLifeline) {
  // B is activated twice, by '+B' on the first message and '+B' on its self message, and each '-'
  // reply closes one activation, giving two bars.
  const Model model = parsed("sequenceDiagram\nA->>+B: go\nB->>+B: nested\nB-->>-A: back\nB-->>-A: done\n");
  const Scene scene = lay_out(model);
  ASSERT_EQ(scene.activations.size(), 2u);
  const double b = scene.actors[1].top.center_x();
  for (const Box& bar : scene.activations) {
    EXPECT_LE(bar.x, b + bar.width);
    EXPECT_GT(bar.height, 0);
  }
  // The first arrow ends on the bar's left side, not at the lifeline.
  EXPECT_DOUBLE_EQ(scene.messages[0].tip.x, b - 5);
}

TEST(SequenceLayout, CentralConnectionsMeetADotOnTheLifeline) {
  // A->>+B gives B an activation bar first, so the check below shows that the central message
  // ignores the bar. The arrow stops kCentralDotRadius short of the dot's centre.
  const Scene scene = lay_out(parsed("sequenceDiagram\nparticipant A\nparticipant B\nA->>+B: go\nA->>()B: in\nB()->>()A: out\n"));
  const double a = scene.actors[0].top.center_x(), b = scene.actors[1].top.center_x();
  const MessageShape& in = scene.messages[1];
  ASSERT_EQ(in.central_dots.size(), 1u);
  EXPECT_DOUBLE_EQ(in.central_dots[0].x, b);  // on the lifeline, not the activation bar
  EXPECT_DOUBLE_EQ(in.tip.x, b - kCentralDotRadius);
  const MessageShape& out = scene.messages[2];
  ASSERT_EQ(out.central_dots.size(), 2u);
  // With dots at both ends of a leftward arrow, it leaves B's dot on its left edge and stops at
  // A's dot on its right edge.
  EXPECT_DOUBLE_EQ(out.start.x, b - kCentralDotRadius);
  EXPECT_DOUBLE_EQ(out.tip.x, a + kCentralDotRadius);
}

TEST(SequenceLayout, MirroredActorsOnlyWhenAsked) {
  const std::string body = "sequenceDiagram\nA->>B: hi\n";
  // With no config the actors are mirrored, so every actor has a bottom box.
  const Scene mirrored = lay_out(parsed(body));
  const Scene single = lay_out(parsed("---\nconfig:\n  sequence:\n    mirrorActors: false\n---\n" + body));
  for (const ActorShape& actor : mirrored.actors) EXPECT_TRUE(actor.bottom.has_value());
  for (const ActorShape& actor : single.actors) {
    EXPECT_FALSE(actor.bottom.has_value());
    EXPECT_LE(actor.lifeline_bottom, single.height);
  }
  // Dropping the bottom row of heads saves more than 50 units of height.
  EXPECT_LT(single.height, mirrored.height - 50);
}

TEST(SequenceLayout, LongAndManyLineLabelsStayInTheirHeads) {
  const Scene scene = lay_out(parsed(testing::read_fixture("sequence_long_labels")));
  ASSERT_EQ(scene.actors.size(), 3u);
  for (const ActorShape& actor : scene.actors) {
    // Figure kinds place the label below the figure at kFigureHeight, while other kinds centre it
    // vertically in the head.
    const double label_top = is_figure(actor.kind) ? kFigureHeight : (actor.top.height - actor.label.height) / 2;
    EXPECT_LE(label_top + actor.label.height, actor.top.height + 0.01);
    EXPECT_LE(actor.label.width, actor.top.width);
    EXPECT_DOUBLE_EQ(actor.top.height, scene.actors[0].top.height);  // lifelines start on one row
    EXPECT_GE(actor.lifeline_top, actor.top.y + actor.top.height);
    ASSERT_TRUE(actor.bottom.has_value());
    EXPECT_LE(actor.bottom->y + actor.bottom->height, scene.height);
    EXPECT_LE(actor.top.x + actor.top.width, scene.width);
  }
  // Each message's text lies wholly below the row of heads.
  for (const MessageShape& m : scene.messages) EXPECT_GT(m.text_center.y - m.text.height / 2, scene.actors[0].top.y + scene.actors[0].top.height);
}

TEST(SequenceRender, OpenArrowheadsPointAtTheTarget) {
  // The head's two strokes start on the side the line comes from and meet at the tip.
  const std::regex head(R"(<path d="M([-0-9.]+),[-0-9.]+L([-0-9.]+),[-0-9.]+L)");
  // The fixture sends one message rightwards, then two leftwards.
  const Scene scene = lay_out(parsed(testing::read_fixture("sequence_async_left")));
  const std::string svg = write_svg(scene, theme::find_theme("default"));
  ASSERT_EQ(scene.messages.size(), 3u);
  // Matches are paired with messages in order, so each message must emit one matching head path,
  // in message order.
  auto found = std::sregex_iterator(svg.begin(), svg.end(), head);
  for (const MessageShape& m : scene.messages) {
    ASSERT_NE(found, std::sregex_iterator());
    const double back = std::stod((*found)[1]), tip = std::stod((*found)[2]);
    EXPECT_NEAR(tip, m.tip.x, 0.01);
    // The strokes lie between the start and the tip.
    EXPECT_EQ(back < tip, m.start.x < m.tip.x);
    ++found;
  }
}

// Each call renders the text and compares the SVG with the stored golden of that name.
TEST(SequenceRender, Goldens) {
  expect_golden("sequence_blocks", svg_of("sequenceDiagram\nautonumber\nactor U as User\nparticipant S as Shop\n"
                                          "U->>+S: order\nalt paid\nS-->>U: receipt\nelse declined\nS--xU: retry\nend\n"
                                          "Note over U,S: done\nS-)S: audit\ndeactivate S\n"));
  expect_golden("sequence_boxes", svg_of("sequenceDiagram\nbox lightblue Front\nparticipant A\nend\n"
                                         "participant B@{ \"type\": \"queue\" }\nrect rgb(200, 220, 255)\nA<<->>B: sync\nend\n"));
}

TEST(SequenceRender, FixturesAsGoldens) {
  // Each fixture's name doubles as the name of its golden.
  for (const std::string name : {"sequence_async_left", "sequence_central", "sequence_config", "sequence_long_labels"}) {
    expect_golden(name, svg_of(testing::read_fixture(name)));
  }
}

TEST(SequenceRender, LabelsAreEscaped) {
  // Raw tags never reach the SVG, but the <b> markup still becomes a bold attribute.
  const std::string svg = svg_of("sequenceDiagram\nA->>B: <script>alert(1)</script> & <b>bold</b>\n");
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_NE(svg.find("font-weight=\"bold\""), std::string::npos);
}

TEST(SequenceRender, ColoursAreOnlyEverPlainColours) {
  // A box colour that is not a plain colour is dropped to empty, and a rect colour that is not one
  // is replaced by a default translucent fill.
  const Model model = parsed("sequenceDiagram\nbox #f00\"/><script> Group\nparticipant A\nend\nrect url(http://example.com/x)\nA->>A: x\nend\n");
  EXPECT_EQ(model.groups[0].colour, "");
  EXPECT_EQ(std::get<BlockStart>(model.statements[0]).label, "rgba(0, 0, 0, 0.1)");
}

TEST(SequenceHostile, ThousandsOfMessagesRender) {
  std::string text = "sequenceDiagram\n";
  // 5000 messages among 40 participants, with targets spread by i*7 mod 40; that includes self
  // messages, for example at i = 20, where 140 mod 40 = 20.
  for (int i = 0; i < 5000; ++i) text += "P" + std::to_string(i % 40) + "->>P" + std::to_string((i * 7) % 40) + ": m\n";
  EXPECT_TRUE(render_svg(text));
}

TEST(SequenceHostile, LimitsAreNamed) {
  std::string participants = "sequenceDiagram\n";
  // Each limit below is exceeded by exactly one: i runs up to the constant inclusive.
  for (std::size_t i = 0; i <= kMaxParticipants; ++i) participants += "participant P" + std::to_string(i) + "\n";
  auto too_many = render_svg(participants);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many participants (at most 2000)"), std::string::npos);

  std::string nested = "sequenceDiagram\n";
  // None of the loops is closed, yet the error must name the depth limit.
  for (std::size_t i = 0; i <= kMaxBlockDepth; ++i) nested += "loop\n";
  auto deep = render_svg(nested);
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("blocks nested too deeply"), std::string::npos);

  std::string statements = "sequenceDiagram\n";
  // kMaxStatements + 1 identical messages, one over the statement limit.
  for (std::size_t i = 0; i <= kMaxStatements; ++i) statements += "A->B: x\n";
  auto long_text = render_svg(statements);
  ASSERT_FALSE(long_text);
  EXPECT_NE(long_text.error().message().find("too many statements"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::sequence
