#include "utf8_text.hpp"

#include <gtest/gtest.h>

namespace quillo::tools {
namespace {

constexpr const char* kReplacement = "\xef\xbf\xbd";

TEST(Utf8Text, LossyDecodingReplacesEachMaximalSubpart) {
  const std::string r = kReplacement;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a" + r + "b"},
      {"\x80\x80", r + r},                      // lone continuation bytes, one each
      {"\xe2\x82" "x", r + "x"},                // truncated three-byte sequence: one replacement
      {"\xf0\x9f\x98", r},                      // truncated at the end
      {"\xc0\xaf", r + r},                      // overlong lead never starts a sequence
      {"\xe0\x80\x80", r + r + r},              // overlong three-byte form
      {"\xed\xa0\x80", r + r + r},              // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},      // past U+10FFFF
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_utf8_lossy(bytes), text) << bytes;
    EXPECT_EQ(is_valid_utf8(bytes), bytes == text) << bytes;
  }
}

TEST(Utf8Text, LossyDecodingIsLinearOnHugeInvalidInput) {
  const std::string bytes(20'000'000, '\xff');
  EXPECT_EQ(decode_utf8_lossy(bytes).size(), bytes.size() * 3);
}

TEST(Utf8Text, TrimsUnicodeWhiteSpaceOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  x  ", "x"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xc2\x85\xc2\xa0x\xe2\x80\x80\xe3\x80\x80", "x"},
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // zero-width space is not white space
      {"a b", "a b"},
      {" ", ""},
      {"", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace quillo::tools
