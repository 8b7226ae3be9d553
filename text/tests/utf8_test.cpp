/*
 * Checks first_invalid_utf8, is_valid_utf8 and decode_utf8_lossy together on each input: the
 * offset of the first ill-formed byte, validity as that offset's absence, and the repaired text.
 */
#include "quillo/text/utf8.hpp"

#include <gtest/gtest.h>

namespace quillo::text {
namespace {

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  std::optional<std::size_t> first_invalid;
  std::string_view lossy;
};

TEST(Utf8, ValidationAndRepair) {
  using namespace std::string_view_literals;
  // In past_u10ffff, F4 followed by 90 is out of range, so the maximal subpart is the lead byte
  // alone. Each continuation byte then becomes its own replacement, giving four in all. In
  // truncated_at_end, E2 82 is one subpart and gives a single replacement.
  const Utf8Case cases[] = {
      {"empty", "", std::nullopt, ""},
      {"ascii_longer_than_a_word", "abcdefghijklmnopqrstuvwxyz", std::nullopt, "abcdefghijklmnopqrstuvwxyz"},
      {"nul_is_valid", "a\0b"sv, std::nullopt, "a\0b"sv},
      {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"largest_scalar_u10ffff", "\xF4\x8F\xBF\xBF", std::nullopt, "\xF4\x8F\xBF\xBF"},
      {"past_u10ffff", "ab\xF4\x90\x80\x80", 2, "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lead_f5_never_valid", "\xF5\x80\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong_two_bytes", "\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong_three_bytes", "x\xE0\x80\xAF", 1, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong_four_bytes", "\xF0\x8F\xBF\xBF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate_d800", "\xED\xA0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"last_before_surrogates", "\xED\x9F\xBF", std::nullopt, "\xED\x9F\xBF"},
      {"lone_continuation", "a\x80" "b", 1, "a\xEF\xBF\xBD" "b"},
      {"truncated_at_end_one_subpart", "abcdefgh\xE2\x82", 8, "abcdefgh\xEF\xBF\xBD"},
      {"truncated_before_ascii", "\xF0\x9F\x98" "z", 0, "\xEF\xBF\xBD" "z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_invalid) << c.name;
    // Validity must agree with the absence of an offset.
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.first_invalid) << c.name;
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy) << c.name;
  }
}

}  // namespace
}  // namespace quillo::text
