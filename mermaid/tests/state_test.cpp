/*
 * Tests the state-diagram reader and layout. Text is parsed into a Model of states, transitions,
 * notes and class definitions, and the tests check its fields. The Model is then passed to
 * lay_out, and the tests check the geometry of the resulting frames, state boxes and transition
 * paths. The two local helpers wrap the shared test support, so each test gets either the raw
 * expected result or a Model, with the test failing on a parse error. render_svg runs the whole
 * path from text to SVG and is used for the size and depth limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "diagram_test_support.hpp"
#include "diagrams/draw/markers.hpp"
#include "diagrams/state/model.hpp"
#include "diagrams/state/scene.hpp"

namespace quillo::mermaid::state {
namespace {


// Returns the parse result unchanged so error tests can read the ChainedError themselves.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Fails the calling test on any parse error and otherwise hands back the Model directly.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// Each scope gets its own [*] points: one start and one end at top level, and one of each inside
// A, which gives two of each kind.
TEST(StateParse, StartAndEndPointsBelongToTheirScope) {
  const Model model = parsed("stateDiagram-v2\n[*] --> A\nstate A {\n  [*] --> B\n  B --> [*]\n}\nA --> [*] : done\n");
  // Each comparison is a bool that adds 0 or 1 to the count.
  int starts = 0, ends = 0;
  for (const State& s : model.states) {
    starts += s.kind == StateKind::Start;
    ends += s.kind == StateKind::End;
  }
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(ends, 2);
  // transitions[1] is the second transition, "[*] --> B" inside A, so its target index must reach
  // B, and B's parent index must reach A.
  const State& b = model.states[std::size_t(model.transitions[1].to)];
  EXPECT_EQ(b.id, "B");
  EXPECT_EQ(model.states[std::size_t(b.parent)].id, "A");
  // The text after " : " becomes the label without the separator.
  EXPECT_EQ(model.transitions.back().label, "done");
}

// The indices below assume states are stored in the order first named: L, s2, f, c, Active, a1,
// a2.
TEST(StateParse, DeclarationsDescriptionsRegionsNotesAndClasses) {
  const Model model = parsed(
      "stateDiagram\ndirection LR\nstate \"Long name\" as L\ns2 : first\ns2 : second\nstate f <<fork>>\nstate c <<choice>>\n"
      "state Active {\n  a1\n  --\n  a2\n}\nnote right of L\n  line one\n  line two\nend note\nnote left of s2 : short\n"
      "classDef bad fill:#f00,color:white\nclass L, s2 bad\nc:::bad --> f\n");
  EXPECT_EQ(model.direction, layout::Direction::LeftToRight);
  EXPECT_EQ(model.states[0].label, "Long name");
  // Two "s2 : ..." lines for one state are joined with <br> rather than the second replacing the
  // first.
  EXPECT_EQ(model.states[1].label, "first<br>second");
  EXPECT_EQ(model.states[2].kind, StateKind::Fork);
  EXPECT_EQ(model.states[3].kind, StateKind::Choice);
  // The "--" inside Active splits it into two regions, and a2 (states[6]) comes after the
  // separator, so its region index is 1.
  EXPECT_EQ(model.states[4].regions, 2);
  EXPECT_EQ(model.states[6].region, 1);
  ASSERT_EQ(model.notes.size(), 2u);
  // The lines of a multi-line note are joined with <br>, like repeated descriptions.
  EXPECT_EQ(model.notes[0].text, "line one<br>line two");
  EXPECT_TRUE(model.notes[1].left);
  // A class reaches a state both through "class L, s2 bad" and through the ":::bad" suffix on c,
  // here states[1] and states[3].
  EXPECT_EQ(model.states[1].css_classes, std::vector<std::string>{"bad"});
  EXPECT_EQ(model.states[3].css_classes, std::vector<std::string>{"bad"});
  // at throws when a key is missing, which fails the test instead of comparing against a default.
  EXPECT_EQ(model.class_defs.at("bad").at("color"), "white");
}

// Each case pairs an input with the exact message, using 1-based line and column. For example, "A
// --> B C" points at column 9, where C starts, and the last case points at the "{" of the
// innermost A, which repeats an enclosing name.
TEST(StateParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"stateDiagram-v2\nstate A {\n  B\n", "line 2, column 1: '}' expected to close composite state 'A'"},
      {"stateDiagram-v2\n}\n", "line 2, column 1: '}' without an open composite state"},
      {"stateDiagram-v2\n--\n", "line 2, column 1: '--' outside a composite state"},
      {"stateDiagram-v2\nA --> \n", "line 2, column 6: expected a state name after '-->'"},
      {"stateDiagram-v2\nA --> B C\n", "line 2, column 9: expected ':' and a label after the transition"},
      {"stateDiagram-v2\nstate x <<loop>>\n", "line 2, column 9: expected <<fork>>, <<join>> or <<choice>>"},
      {"stateDiagram-v2\nnote right of A\ntext\n", "line 2, column 1: 'end note' expected to close the note"},
      {"stateDiagram-v2\nA B\n", "line 2, column 1: expected a state, a transition such as 'A --> B' or 'Id : description'"},
      {"stateDiagram-v2\nstate A {\n  state B {\n    state A {\n    }\n  }\n}\n", "line 4, column 13: state 'A' cannot hold itself"},
  };
  // Adapts the local parse_text to the callback shape the shared checker calls for each case.
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// Allows half a unit of slack on every side so that rounding in the layout does not fail
// containment checks.
bool contains(const Box& outer, const Box& inner) {
  return inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5 &&
         inner.y + inner.height <= outer.y + outer.height + 0.5;
}

// On, Off and Up are the only Normal states, because start and end points have other kinds. So
// exactly three boxes are counted, and each must fall inside Active's frame.
TEST(StateLayout, CompositeFramesHoldTheirStatesAndRegions) {
  const Model model = parsed("stateDiagram-v2\n[*] --> Active\nstate Active {\n  [*] --> On\n  On --> Off : press\n  --\n  [*] --> Up\n}\nActive --> [*]\n");
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  ASSERT_EQ(scene->composites.size(), 1u);
  const CompositeShape& active = scene->composites[0];
  ASSERT_EQ(active.regions.size(), 2u);
  for (const Box& region : active.regions) EXPECT_TRUE(contains(active.box, region));
  int inside = 0;
  for (const StateShape& s : scene->states) {
    if (s.kind == StateKind::Normal) {
      EXPECT_TRUE(contains(active.box, s.box));
      ++inside;
    }
  }
  EXPECT_EQ(inside, 3);
  // Every transition, including those from and to [*] points, must get a drawn path.
  for (const TransitionShape& t : scene->transitions) ASSERT_FALSE(t.path.empty());
  // The composite frame's right edge must stay within the reported scene width.
  EXPECT_LE(active.box.x + active.box.width, scene->width);
}

// A composite named in a transition before the block that nests it.
constexpr std::string_view kNestedLate =
    "stateDiagram-v2\n[*] --> Inner\nInner --> Done\nstate Outer {\n  state Inner {\n    [*] --> deep\n  }\n  Inner --> other\n}\n";

// Inner is first named at top level by "[*] --> Inner", but its block later appears inside Outer,
// so its parent becomes Outer. Done is only ever named at top level and keeps parent -1.
TEST(StateParse, AStateNamedBeforeItsBlockMovesIntoTheBlocksScope) {
  const Model model = parsed(kNestedLate);
  const auto index_of = [&](std::string_view id) {
    for (std::size_t i = 0; i < model.states.size(); ++i) {
      if (model.states[i].id == id) return int(i);
    }
    return -1;
  };
  EXPECT_EQ(model.states[std::size_t(index_of("Inner"))].parent, index_of("Outer"));
  EXPECT_EQ(model.states[std::size_t(index_of("deep"))].parent, index_of("Inner"));
  EXPECT_EQ(model.states[std::size_t(index_of("Done"))].parent, -1);
}

// Both frames come from kNestedLate: Outer is listed first and Inner second.
TEST(StateLayout, InnerFramesLieInsideAndOverTheirOuterFrames) {
  auto scene = lay_out(parsed(kNestedLate), {});
  ASSERT_TRUE(scene) << scene.error().message();
  ASSERT_EQ(scene->composites.size(), 2u);
  // Drawn in order: the outer frame first, so the inner one is painted over it.
  EXPECT_TRUE(contains(scene->composites[0].box, scene->composites[1].box));
  // Checks that Outer's frame is strictly larger, so the containment above does not hold only
  // because the two boxes are equal.
  EXPECT_FALSE(contains(scene->composites[1].box, scene->composites[0].box));
}

// With direction LR, the transition Paid --> Box enters Box's frame from the left.
TEST(StateLayout, ArrowsIntoACompositeStopAtItsFrameWithRoomForTheHead) {
  const Model model = parsed("stateDiagram-v2\ndirection LR\nPaid --> Box\nstate Box {\n  [*] --> Packing\n  Packing --> [*]\n}\n");
  auto scene = lay_out(model, {});
  ASSERT_TRUE(scene) << scene.error().message();
  ASSERT_EQ(scene->composites.size(), 1u);
  const Box& frame = scene->composites[0].box;
  // This is the last point of the first transition, Paid --> Box.
  const Point end = scene->transitions[0].path.back();
  // The path stops an arrowhead's length before the frame's left side, outside the frame.
  EXPECT_NEAR(frame.x - end.x, arrow_length(ArrowHead::Point), 1.5);
  // A y strictly between the frame's top and bottom means the arrow meets the left side, not a
  // corner or the top.
  EXPECT_GT(end.y, frame.y);
  EXPECT_LT(end.y, frame.y + frame.height);
}

// A composite state keeps its own direction when no transition crosses its frame (a transition
// to the composite itself does not); across a crossed frame it follows the diagram's, as in Mermaid.
TEST(StateLayout, CompositeDirectionHoldsUnlessATransitionCrossesItsFrame) {
  // Each case adds transitions after the same block and gives the arrangement expected for A and B
  // inside Box.
  struct Case {
    const char* name;
    const char* extra;  // transitions after the block
    bool across;        // A and B side by side rather than stacked
  };
  const Case cases[] = {
      {"closed", "Start --> Box\n", true},
      {"linked into", "Start --> B\n", false},
      {"linked out of", "A --> Start\n", false},
  };
  for (const Case& c : cases) {
    // Every text holds the same Box block with "direction LR" and "A --> B". Only "closed" links
    // to Box itself, while the other two cases link across its frame to B or out of A.
    const std::string text = std::string("stateDiagram-v2\nstate Box {\n  direction LR\n  A --> B\n}\n") + c.extra;
    const Model model = parsed(text);
    // Parsing records both directions no matter what follows, so the cases differ only in layout.
    EXPECT_EQ(model.direction, layout::Direction::TopToBottom) << c.name;
    const auto box = std::find_if(model.states.begin(), model.states.end(), [](const State& s) { return s.id == "Box"; });
    ASSERT_NE(box, model.states.end());
    EXPECT_EQ(box->direction, layout::Direction::LeftToRight) << c.name;
    auto scene = lay_out(model, {});
    ASSERT_TRUE(scene) << c.name << ": " << scene.error().full_chain();
    std::vector<Box> inner;
    for (const StateShape& s : scene->states) {
      // Keeps shapes that have a measured label and lie in the only composite frame; the test
      // expects exactly A and B here.
      if (s.label.width > 0 && contains(scene->composites[0].box, s.box)) inner.push_back(s.box);
    }
    ASSERT_EQ(inner.size(), 2u) << c.name;
    // Side by side means the two centres are within one unit vertically and the first is to the
    // left. A stacked layout breaks the first condition.
    const bool side_by_side = std::abs(inner[0].center_y() - inner[1].center_y()) < 1 && inner[0].center_x() < inner[1].center_x();
    EXPECT_EQ(side_by_side, c.across) << c.name;
  }
}

// The first text nests exactly kMaxNestingDepth blocks around a leaf and must render.
TEST(StateHostile, DeepNestingAndManyStates) {
  std::string deep = "stateDiagram-v2\n";
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) deep += "state S" + std::to_string(i) + " {\n";
  deep += "leaf\n";
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) deep += "}\n";
  EXPECT_TRUE(render_svg(deep));

  std::string deeper = "stateDiagram-v2\n";
  // One level deeper, and with no closing braces at all, the expected message is still the depth
  // one. So the depth check reports before the missing "}" does.
  for (std::size_t i = 0; i <= kMaxNestingDepth; ++i) deeper += "state S" + std::to_string(i) + " {\n";
  auto refused = render_svg(deeper);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("composite states nested too deeply"), std::string::npos);

  std::string many = "stateDiagram-v2\n";
  // This is one plain state line past kMaxStates, and the message quotes the limit.
  for (std::size_t i = 0; i <= kMaxStates; ++i) many += "s" + std::to_string(i) + "\n";
  auto too_many = render_svg(many);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many states (at most 2000)"), std::string::npos);
}

// Covers an empty composite, and x declared inside C but named again in B's block. It also covers
// a transition from B into its own descendant C, a composite linked to itself, and a self-loop on
// a plain state. Only success is checked.
TEST(StateHostile, EmptyCrossLinkedAndSelfLinkedCompositesLayOut) {
  EXPECT_TRUE(render_svg("stateDiagram-v2\nstate A {\n}\nstate B {\n  state C {\n    x\n  }\n  x --> B\n}\nB --> C\nC --> A\nA --> A\nx --> x\n"));
}

}  // namespace
}  // namespace quillo::mermaid::state
