#include "quillo/json/write.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillo::json {
namespace {

using Json = nlohmann::json;

std::string reference(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Strings whose escaping differs by position: runs longer and shorter than the
// eight-byte stride, specials at its edges, and every kind of bad UTF-8.
const std::string kStrings[] = {
    "",
    "plain ascii text that is longer than one stride",
    "\"",
    "\\",
    "tab\there, newline\nthere, cr\r, bell\x07, escape\x1b, unit separator\x1f, delete\x7f",
    std::string("nul\0inside", 10),
    "1234567\"89abcdef\\",
    "<span style=\"color:#1a2b3c;\">x &amp; y</span>",
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEE\x80\x80",          // 2, 3, 4 bytes, private use
    "lone continuation \x80 here",
    "truncated \xE2\x82",
    "overlong \xC0\xAF and \xE0\x80\xAF",
    "surrogate \xED\xA0\x80",
    "beyond \xF4\x90\x80\x80",
    "\xFF\xFE",
    "ends in a lead byte \xC3",
};

TEST(WriteCompact, StringsMatchTheLibrary) {
  for (const std::string& text : kStrings) {
    std::string out;
    append_string(out, text);
    EXPECT_EQ(out, reference(Json(text))) << testing::PrintToString(text);
  }
}

TEST(WriteCompact, EveryByteAtEveryOffsetMatchesTheLibrary) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t offset = 0; offset < 17; ++offset) {
      std::string text(offset, 'a');
      text += static_cast<char>(byte);
      text += "bcdefghijklmnop";
      std::string out;
      append_string(out, text);
      ASSERT_EQ(out, reference(Json(text))) << "byte " << byte << " at " << offset;
    }
  }
}

// Two bytes near the ones the stride looks for, at every pair of places in one stride:
// a borrow from one byte's test can flag the byte above it, which must still be copied.
TEST(WriteCompact, NeighbouringSpecialsInOneStrideMatchTheLibrary) {
  const char kBytes[] = {'\0', '\x01', '\x1f', ' ', '!', '"', '#', '\\', ']', '\x7f', '\x80', '\xC3', '\xA9'};
  for (const char first : kBytes) {
    for (const char second : kBytes) {
      for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = i + 1; j < 9; ++j) {
          std::string text(16, 'a');
          text[i] = first;
          text[j] = second;
          std::string out;
          append_string(out, text);
          ASSERT_EQ(out, reference(Json(text))) << testing::PrintToString(text);
        }
      }
    }
  }
}

TEST(WriteCompact, ValuesMatchTheLibrary) {
  const Json values[] = {
      nullptr,
      true,
      false,
      0,
      -42,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      0.5,
      1e300,
      -0.0,
      3.0,
      Json::array(),
      Json::object(),
      Json{{"b", 1}, {"a", {1, "two", nullptr, 2.5}}, {"\xC3\xA9", {{"nested", Json::object()}}}},
      Json{{"content", {{{"type", "text"}, {"text", "{\"html\":\"<p>\\\"x\\\"</p>\\n\"}"}}}}, {"isError", false}},
      Json::binary({1, 2, 3}),
  };
  for (const Json& value : values) {
    EXPECT_EQ(write_compact(value), reference(value)) << reference(value);
  }
}

TEST(WriteCompact, AppendsAfterWhatIsThere) {
  std::string out = "prefix:";
  append_compact(out, Json{{"k", "v"}});
  EXPECT_EQ(out, R"(prefix:{"k":"v"})");
}

}  // namespace
}  // namespace quillo::json
