/*
 * Tests `parse_json_text`, which turns a whole text into one JSON value or an error string that
 * names a line and column. The cases cover the nesting limit `kMaxJsonDepth`, brackets inside
 * strings, a syntax error reported ahead of a depth error, a table of hostile inputs, and a very
 * large string.
 */
#include "json_reader.hpp"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// For example, nested(3) is "[[[]]]", which nests three levels deep.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, AcceptsDepthJustBelowTheLimit) {
  // One level under the limit still parses, so the limit itself is the first depth that is
  // refused.
  EXPECT_TRUE(parse_json_text(nested(kMaxJsonDepth - 1)));
}

TEST(JsonReader, RefusesTheLimitAndNamesThePosition) {
  // The outer object adds one level, so the limit is reached inside the run of brackets; the
  // message pins the column where the reader stopped.
  auto value = parse_json_text(R"({"a":)" + nested(kMaxJsonDepth) + "}");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error(), "recursion limit exceeded at line 1, column 132");
}

TEST(JsonReader, BracketsInsideStringsDoNotCount) {
  // An escaped quote must not end the string early, and the 1000 brackets inside the string must
  // not count toward the depth.
  EXPECT_TRUE(parse_json_text("\"" + std::string(1000, '[') + "\\\"\""));
}

TEST(JsonReader, EarlierSyntaxErrorWinsOverDepth) {
  // The 'x' at column 2 is invalid before any depth matters.
  auto value = parse_json_text("[x" + nested(200));
  ASSERT_FALSE(value);
  EXPECT_TRUE(value.error().starts_with("parse error at line 1, column 2")) << value.error();
}

TEST(JsonReader, HostileShapes) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"deep_objects", std::string(100000, '{'), false},
      {"deep_mixed", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "[{\"a\":"; return s; }(), false},
      {"integer_beyond_64_bits", "123456789012345678901234567890", true},
      {"escaped_nul", R"("\u0000")", true},
      {"raw_control_character", "\"a\x01\"", false},
      {"lone_surrogate", R"("\ud800")", false},
      {"two_values", "1 2", false},
      {"trailing_white_space", "1 \t\r\n", true},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_text(c.text).has_value(), c.ok) << c.name;
  }
}

TEST(JsonReader, LargeStringParses) {
  // 50 << 20 is 52,428,800 bytes, and all of them must come back in the parsed string.
  auto value = parse_json_text("\"" + std::string(50 << 20, 'a') + "\"");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->get_ref<const std::string&>().size(), 50u << 20);
}

}  // namespace
}  // namespace quillo
