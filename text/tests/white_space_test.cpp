/*
 * Checks `white_space_length`, which gives the byte length of the white-space character starting
 * at an offset of a UTF-8 text, or 0 when none starts there. It also checks `is_white_space`, the
 * code-point test, against fixed lists of accepted and rejected characters.
 */
#include "quillo/text/white_space.hpp"

#include <gtest/gtest.h>

namespace quillo::text {
namespace {

// One table row. `name` labels a failing expectation, and `length` is the byte count expected at
// offset 0.
struct WhiteSpaceCase {
  const char* name;
  std::string_view text;
  std::size_t length;
};

TEST(WhiteSpace, LengthAtAnOffset) {
  const WhiteSpaceCase cases[] = {
      {"space", " x", 1},         {"tab_to_cr", "\r", 1},           {"next_line", "\xC2\x85", 2},
      {"no_break", "\xC2\xA0", 2}, {"ogham", "\xE1\x9A\x80", 3},    {"en_quad", "\xE2\x80\x80", 3},
      {"hair", "\xE2\x80\x8A", 3}, {"line_sep", "\xE2\x80\xA8", 3}, {"narrow_nbsp", "\xE2\x80\xAF", 3},
      {"math_space", "\xE2\x81\x9F", 3}, {"ideographic", "\xE3\x80\x80", 3},
      {"zero_width_space_is_not", "\xE2\x80\x8B", 0}, {"letter", "a", 0}, {"empty", "", 0},
      {"truncated", "\xE2\x80", 0}, {"nul", std::string_view("\0", 1), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(white_space_length(c.text, 0), c.length) << c.name;
  }
  // A non-zero offset reads from that byte, so the two-byte character after the letter counts as
  // 2.
  EXPECT_EQ(white_space_length("a\xC2\xA0", 1), 2u);
  // An offset past the end of the text gives 0 rather than failing.
  EXPECT_EQ(white_space_length("a", 5), 0u);
}

TEST(WhiteSpace, PropertyMatchesTheByteReading) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\b', U'a', U'\u200B', U'\u2060', U'\uFEFF', U'\u180E', U'\U0010FFFF'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace quillo::text
