/*
 * Tests the packet diagram's parser and layout. Each parse test reads text through the shared
 * testing::parse_text helper with this type's parse. Error tests compare the whole message, which
 * includes line and column. Layout tests go through testing::scene_of, which parses and then calls
 * lay_out, and check how fields split into blocks across rows, which bit numbers are shown, and
 * what front-matter config changes.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/packet/model.hpp"
#include "diagrams/packet/scene.hpp"

namespace quillo::mermaid::packet {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Scene scene_of(std::string_view text) { return testing::scene_of(text, parse, lay_out); }

TEST(PacketParse, ReadsRangesSingleBitsAndRelativeFields) {
  // Traced through the assertions: "+16" starts at bit 0, so it ends at 15. "32" is a single bit
  // with start = end = 32. The "+7" after it starts at 33 and ends at 33 + 7 − 1 = 39.
  auto model = parse_text("packet-beta\ntitle UDP Packet\n+16: \"Source Port\"\n16-31: \"Destination\"\n32: \"Flag\"\n+7: \"Rest\"\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->title, "UDP Packet");
  ASSERT_EQ(model->fields.size(), 4u);
  EXPECT_EQ(model->fields[0].end, 15u);
  EXPECT_EQ(model->fields[2].start, 32u);
  EXPECT_EQ(model->fields[2].end, 32u);
  EXPECT_EQ(model->fields[3].start, 33u);
  EXPECT_EQ(model->fields[3].end, 39u);
}

TEST(PacketParse, OverlapsGapsAndMistakesNameTheField) {
  // Each case pairs an input with the exact message. For "0-999…" the column is 3, which points at
  // the end number rather than the start of the line.
  const testing::ParseErrorCase cases[] = {
      {"packet\n0-15: \"a\"\n10-20: \"b\"\n", "line 3, column 1: field 'b' overlaps the field before it, which ends at bit 15"},
      {"packet\n0-15: \"a\"\n20-31: \"b\"\n", "line 3, column 1: field 'b' leaves a gap: it should start at bit 16"},
      {"packet\n1-3: \"a\"\n", "line 2, column 1: field 'a' leaves a gap: it should start at bit 0"},
      {"packet\n5-3: \"a\"\n", "line 2, column 1: field 'a' ends before it starts"},
      {"packet\n+0: \"a\"\n", "line 2, column 1: a field needs at least one bit"},
      {"packet\n0-3 \"a\"\n", "line 2, column 5: expected ':' and a quoted label"},
      {"packet\n0-3: a\n", "line 2, column 6: expected a quoted label"},
      {"packet\nx: \"a\"\n", "line 2, column 1: expected a field 'start-end: \"label\"', '+bits: \"label\"' or 'title'"},
      {"packet\n0-99999999999999999999999: \"a\"\n", "line 2, column 3: too many bits (at most 32000)"},
      {"packet\n", "line 1, column 1: expected at least one field 'start-end: \"label\"'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(PacketLayout, FieldsWrapAtTheRowEndAndShowTheirBits) {
  // With the default row, "0-39" fills one row and spills 32-39 onto the next. "+8" then adds
  // 40-47 on that same second row, which gives three blocks. The spilled block starts at the row's
  // left edge, x = 1.
  const Scene scene = scene_of("packet\n0-39: \"Long\"\n+8: \"Byte\"\n");
  ASSERT_EQ(scene.blocks.size(), 3u);
  EXPECT_DOUBLE_EQ(scene.blocks[0].box.width, 32 * 32 - 5);
  EXPECT_GT(scene.blocks[1].box.y, scene.blocks[0].box.y);
  EXPECT_DOUBLE_EQ(scene.blocks[1].box.x, 1);
  EXPECT_EQ(scene.bit_numbers.front().text, "0");
  // Bit numbers run in block order: the first block's start "0" and end "31", then "32" where the
  // spilled block starts.
  EXPECT_EQ(scene.bit_numbers[1].text, "31");
  EXPECT_EQ(scene.bit_numbers[2].text, "32");
}

TEST(PacketLayout, BitsPerRowAndHiddenBitNumbers) {
  // With bitsPerRow 16 the 32-bit word splits into two blocks. With showBits false no bit numbers
  // are produced, and the width follows the 16-bit row.
  const Scene scene = scene_of("---\nconfig:\n  packet:\n    bitsPerRow: 16\n    showBits: false\n---\npacket\n0-31: \"Word\"\n");
  ASSERT_EQ(scene.blocks.size(), 2u);
  EXPECT_TRUE(scene.bit_numbers.empty());
  EXPECT_DOUBLE_EQ(scene.width, 16 * 32 + 2);
}

}  // namespace
}  // namespace quillo::mermaid::packet
