/*
 * Tests the event-modeling diagram from text to picture: parse builds a Model of frames, lay_out
 * turns it into a Scene of lanes, boxes and arrows, and render_svg runs both and draws. Parse
 * tests cover both frame spellings, inline and referenced data, skipped statements and positioned
 * errors. Layout tests check lane order and spacing, arrow end points and box spacing within a
 * lane. The last test checks the frame and data-block limits and that drawn text is escaped in the
 * SVG.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/eventmodeling/model.hpp"
#include "diagrams/eventmodeling/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::eventmodeling {
namespace {

// Binds the shared helpers to this type's parse, one returning model or error, the other used
// where parsing must succeed.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(EventModelingParse, FramesInBothNotations) {
  // Short and long keywords, 'tf' and 'timeframe', 'rf' and 'resetframe', 'cmd' and 'command',
  // must give the same frames, and the '//' tail is dropped.
  const Model model = parsed(
      "eventmodeling\n\ntf 01 ui CartUI\ntimeframe 02 command AddItem { description: string }\n"
      "rf 03 evt External.InventoryChanged\nresetframe 4 processor A.B.C\n"
      "tf 05 rmo CartView ->> 03 ->> 02 `json`{ \"a\": 1 } // trailing comment\n");
  ASSERT_EQ(model.frames.size(), 5u);
  EXPECT_EQ(model.frames[0].type, EntityType::Ui);
  EXPECT_FALSE(model.frames[0].has_data);
  EXPECT_EQ(model.frames[1].type, EntityType::Command);
  EXPECT_EQ(model.frames[1].data, std::vector<std::string>{"description: string"});
  EXPECT_TRUE(model.frames[2].reset);
  EXPECT_EQ(model.frames[2].name_space, "External");
  EXPECT_EQ(model.frames[2].name, "InventoryChanged");
  EXPECT_EQ(model.frames[3].name, "A.B.C");  // only two parts make a namespace
  EXPECT_TRUE(model.frames[3].name_space.empty());
  EXPECT_EQ(model.frames[4].type, EntityType::ReadModel);
  // Sources stay as frame-number strings, in '->>' order.
  EXPECT_EQ(model.frames[4].sources, (std::vector<std::string>{"03", "02"}));
  // Inline data after the backtick tag keeps its inner text as one line.
  EXPECT_EQ(model.frames[4].data, std::vector<std::string>{"\"a\": 1"});
}

TEST(EventModelingParse, DataBlocksResolveAndOtherStatementsAreSkipped) {
  // Frame 01 references a block declared later and frame 02 one never declared; the note, comment,
  // entity and gwt statements in between must add no frames.
  const Model model = parsed(
      "eventmodeling\ntf 01 cmd AddItem [[AddItem01]]\ntf 02 evt Gone [[Missing]]\n"
      "data AddItem01 `json`{\n  \"item\": {\n    \"price\": 20.4\n  }\n}\n"
      "note 01 {\n  explains\n}\n/* a\ncomment */\nentity Cart\n"
      "gwt 01 given\n  evt ItemAdded\nthen\n  evt ItemAdded\ntf 03 ui After\n");
  ASSERT_EQ(model.frames.size(), 3u);
  // Block lines lose their indentation, one string per line, with the nested braces kept.
  EXPECT_EQ(model.frames[0].data, (std::vector<std::string>{"\"item\": {", "\"price\": 20.4", "}"}));
  // An unresolved reference leaves the frame without data rather than failing the parse.
  EXPECT_FALSE(model.frames[1].has_data);
  EXPECT_EQ(model.frames[2].name, "After");
}

TEST(EventModelingParse, ErrorsNameLineAndColumn) {
  // In 'tf 01 ui CartUI ->> x' the 'x' after '->> ' is at column 21, where the error is reported.
  const testing::ParseErrorCase cases[] = {
      {"eventmodeling\ntf ui CartUI\n", "line 2, column 4: expected a frame number of 1 to 3 digits"},
      {"eventmodeling\ntf 1234 ui CartUI\n", "line 2, column 4: expected a frame number of 1 to 3 digits"},
      {"eventmodeling\ntf 01 widget CartUI\n",
       "line 2, column 7: expected an entity type: ui, pcr, processor, cmd, command, rmo, readmodel, evt or event"},
      {"eventmodeling\ntf 01 ui\n", "line 2, column 9: expected an entity identifier such as Cart.ItemAdded"},
      {"eventmodeling\ntf 01 ui Cart. \n", "line 2, column 15: expected an entity identifier such as Cart.ItemAdded"},
      {"eventmodeling\ntf 01 ui CartUI ->> x\n", "line 2, column 21: expected a frame number after '->>'"},
      {"eventmodeling\ntf 01 ui CartUI { open\n",
       "line 2, column 17: expected '->> number', '[[data]]' or inline data '{ ... }' after the identifier"},
      {"eventmodeling\ndata X {\n  a: 1\n", "line 2, column 6: unclosed '{' block (expected '}' at the start of a line)"},
      {"eventmodeling\n/* never closed\n", "line 2, column 1: unclosed '/*' comment"},
      {"eventmodeling\nflow A\n",
       "line 2, column 1: expected a frame (tf, timeframe, rf, resetframe) or a data, note, gwt or entity statement"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(EventModelingLayout, LanesStackByGroupAndArrowsFollowTheTimeline) {
  // Six frames across four lane groups; frame 06 names one known source and one unknown, 99.
  const Model model = parsed(
      "eventmodeling\ntf 01 ui CartUI\ntf 02 cmd AddItem\ntf 03 evt ItemAdded\n"
      "rf 04 evt External.Changed\ntf 05 pcr Processor\ntf 06 rmo View ->> 03 ->> 99\n");
  // value() throws if layout fails, so this test assumes success.
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.lanes.size(), 4u);
  EXPECT_EQ(scene.lanes[0].label.lines.front().runs.front().text, "UI/Automation");
  EXPECT_EQ(scene.lanes[1].label.lines.front().runs.front().text, "Command/Read Model");
  EXPECT_EQ(scene.lanes[2].label.lines.front().runs.front().text, "Events");
  EXPECT_EQ(scene.lanes[3].label.lines.front().runs.front().text, "Stream: External");
  for (std::size_t i = 1; i < scene.lanes.size(); ++i) {
    // Lanes stack top to bottom with a 10-unit gap between one lane's bottom and the next lane's
    // top.
    EXPECT_DOUBLE_EQ(scene.lanes[i].box.y, scene.lanes[i - 1].box.y + scene.lanes[i - 1].box.height + 10);
  }
  // 01->02, 02->03, none into the reset frame 04, 04->05, and 03->06 named (99 is unknown).
  ASSERT_EQ(scene.arrows.size(), 4u);
  // Boxes follow frame order, so index 3 is reset frame 04 and index 4 the processor frame 05.
  const BoxShape& reset = scene.boxes[3];
  const BoxShape& processor = scene.boxes[4];
  // Going up, an arrow leaves the source's top and enters the target's bottom.
  EXPECT_DOUBLE_EQ(scene.arrows[2].from.y, reset.box.y);
  EXPECT_DOUBLE_EQ(scene.arrows[2].to.y, processor.box.y + processor.box.height);
  for (std::size_t i = 1; i < scene.boxes.size(); ++i) {
    EXPECT_GT(scene.boxes[i].box.x, scene.boxes[i - 1].box.x);  // time runs left to right
  }
  // Fills depend on the frame type: index 2 is the event, index 1 the command.
  EXPECT_EQ(scene.boxes[2].fill, "#ffb778");
  EXPECT_EQ(scene.boxes[1].fill, "#bcd6fe");
}

TEST(EventModelingLayout, BoxesInOneLaneNeverOverlap) {
  const Model model = parsed(
      "eventmodeling\ntf 01 cmd " + std::string(60, 'W') + "\ntf 02 evt E\ntf 03 cmd C\ntf 04 cmd D { " +
      std::string(300, 'x') + " }\n");
  const Scene scene = lay_out(model, {}).value();
  EXPECT_GE(scene.boxes[2].box.x, scene.boxes[0].box.x + scene.boxes[0].box.width);
  EXPECT_GE(scene.boxes[3].box.x, scene.boxes[2].box.x + scene.boxes[2].box.width);
  EXPECT_GT(scene.boxes[3].data.size(), 1u);  // long data wraps inside the box
}

TEST(EventModelingRender, HostileInputsEndInAPictureOrANamedLimit) {
  std::string many = "eventmodeling\n";
  // Exactly kMaxFrames frames, numbers reused modulo 1000 and events spread over 50 namespaces,
  // must still render; one more frame must be refused.
  for (std::size_t i = 0; i < kMaxFrames; ++i) {
    many += "tf " + std::to_string(i % 1000) + (i % 3 == 0 ? " cmd C" : " evt N" + std::to_string(i % 50) + ".E") + "\n";
  }
  auto svg = render_svg(many);
  ASSERT_TRUE(svg) << svg.error().message();
  auto too_many = render_svg(many + "tf 1 ui U\n");
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many frames"), std::string::npos);
  std::string long_block = "eventmodeling\ntf 01 cmd A [[D]]\ndata D {\n";
  // The <= bound writes kMaxDataLines + 1 lines into one block, one past the limit.
  for (std::size_t i = 0; i <= kMaxDataLines; ++i) long_block += "  a: 1\n";
  auto block = render_svg(long_block + "}\n");
  ASSERT_FALSE(block);
  EXPECT_NE(block.error().message().find("too many lines in one data block"), std::string::npos);
  // The '<' and '&' in inline data must come out entity-escaped, with no raw '<script>' left.
  const std::string escaped = testing::svg_of("eventmodeling\ntf 01 ui A { <script>&x\x01 }\n");
  EXPECT_EQ(escaped.find("<script>"), std::string::npos);
  EXPECT_NE(escaped.find("&lt;script&gt;&amp;x"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::eventmodeling
