/*
 * Tests `is_valid_utf8` against well-formed and malformed byte sequences, and `trim_white_space`
 * on Unicode white space at both ends of a text.
 */
#include "line_text.hpp"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(Utf8, ValidAndInvalidSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The refused cases cover a continuation byte with no lead byte, overlong forms, an encoded
  // surrogate, a code point past U+10FFFF, a sequence cut off at the end, a bad continuation byte,
  // and bytes that never start a sequence; the last case puts its bad byte after a 16-byte ASCII
  // run.
  const Case cases[] = {
      {"ascii", "{\"a\":1}", true},
      {"two_three_four_bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"nul_byte", std::string("a\0b", 3), true},
      {"max_code_point", "\xf4\x8f\xbf\xbf", true},
      {"lone_continuation", "\x80", false},
      {"overlong_two", "\xc0\xaf", false},
      {"overlong_three", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"past_max", "\xf4\x90\x80\x80", false},
      {"truncated_at_end", "abcdefgh\xe2\x82", false},
      {"bad_continuation", "\xe2\x28\xa1", false},
      {"invalid_lead", "\xff", false},
      {"invalid_after_ascii_run", "0123456789abcdef\xfe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  // Space, tab and vertical tab are trimmed along with the multibyte no-break space, paragraph
  // separator and ideographic space.
  EXPECT_EQ(trim_white_space(" \t\u00a0{}\u2029\u3000\v"), "{}");
  // A text made only of U+0085 trims to nothing.
  EXPECT_EQ(trim_white_space("\u0085"), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  // Zero-width space and BOM are not White_Space.
  EXPECT_EQ(trim_white_space("\u200b{}\ufeff"), "\u200b{}\ufeff");
  // A multibyte character that is not white space is kept whole.
  EXPECT_EQ(trim_white_space("\u00e9"), "\u00e9");
}

}  // namespace
}  // namespace quillo
