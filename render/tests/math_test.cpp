#include "quillo/render/render.hpp"

#include <gtest/gtest.h>

namespace quillo::render {
namespace {

struct ExtractCase {
  const char* name;
  std::string source;
  std::string text;
  std::vector<std::pair<std::string, bool>> passages;  // tex, display
};

TEST(ExtractMath, Table) {
  const ExtractCase cases[] = {
      {"inline", "a $x$ b", "a MATH_PLACEHOLDER_0 b", {{"x", false}}},
      {"prices", "Prices are $5 and $10.", "Prices are MATH_PLACEHOLDER_0\uE000" "10.", {{"5 and ", false}}},
      {"spaces_kept", "$ x $", "MATH_PLACEHOLDER_0", {{" x ", false}}},
      {"empty_display", "$$$$", "MATH_PLACEHOLDER_0", {{"", true}}},
      {"display_lines", "$$\nE=mc^2\n$$", "MATH_PLACEHOLDER_0", {{"\nE=mc^2\n", true}}},
      {"lone_double", "cost $$ here", "cost $$ here", {}},
      {"inline_no_line_feed", "$a\nb$", "$a\nb$", {}},
      {"empty_inline_is_not_a_passage", "$$", "$$", {}},
      {"backslash_does_not_protect", "\\$x$", "\\MATH_PLACEHOLDER_0", {{"x", false}}},
      {"double_falls_back_to_inline", "$$a$", "$MATH_PLACEHOLDER_0", {{"a", false}}},
      {"shared_count", "$$d$$ and $i$", "MATH_PLACEHOLDER_0 and MATH_PLACEHOLDER_1", {{"d", true}, {"i", false}}},
      {"non_ascii", "\u00e9$\u03b1$\u00e9", "\u00e9MATH_PLACEHOLDER_0\u00e9", {{"\u03b1", false}}},
      {"code_span_too", "`$x$`", "`MATH_PLACEHOLDER_0`", {{"x", false}}},
      {"digit_after_passage_is_guarded", "$x$1", "MATH_PLACEHOLDER_0\uE0001", {{"x", false}}},
  };
  for (const auto& c : cases) {
    const auto extracted = extract_math(c.source);
    EXPECT_EQ(extracted.text, c.text) << c.name;
    ASSERT_EQ(extracted.passages.size(), c.passages.size()) << c.name;
    for (std::size_t i = 0; i < c.passages.size(); ++i) {
      EXPECT_EQ(extracted.passages[i].tex, c.passages[i].first) << c.name;
      EXPECT_EQ(extracted.passages[i].display, c.passages[i].second) << c.name;
      EXPECT_EQ(extracted.passages[i].index, i) << c.name;
    }
  }
}

std::string round_trip(std::string_view source) {
  auto extracted = extract_math(source);
  return restore_math(extracted.text, extracted.passages);
}

TEST(RestoreMath, Markup) {
  EXPECT_EQ(round_trip("$x$"), R"(<span class="math-inline" data-math="x">x</span>)");
  EXPECT_EQ(round_trip("$$$$"), R"(<div class="math-block" data-math=""></div>)");
  EXPECT_EQ(round_trip("$a<b & \"c\" 'd'$"),
            R"(<span class="math-inline" data-math="a&lt;b &amp; &quot;c&quot; 'd'">a<b & "c" 'd'</span>)");
}

TEST(RestoreMath, TwelvePassagesEachInItsPlace) {
  std::string source;
  for (int i = 0; i < 12; ++i) source += "$t" + std::to_string(i) + "$ ";
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string tex = "t" + std::to_string(i);
    expected += R"(<span class="math-inline" data-math=")" + tex + "\">" + tex + "</span> ";
  }
  EXPECT_EQ(round_trip(source), expected);
}

TEST(RestoreMath, PassageFollowedByDigitsStaysApartFromALaterPassage) {
  // Passage 1 is followed by "1"; passage 11 exists. Each must land in its own place.
  std::string source = "$a$ $b$1 ";
  for (int i = 2; i <= 11; ++i) source += "$p" + std::to_string(i) + "$ ";
  const std::string html = round_trip(source);
  EXPECT_NE(html.find(R"(<span class="math-inline" data-math="b">b</span>1 )"), std::string::npos) << html;
  EXPECT_NE(html.find(R"(<span class="math-inline" data-math="p11">p11</span> )"), std::string::npos) << html;
  EXPECT_EQ(html.find('\xEE'), std::string::npos);
}

TEST(RestoreMath, TypedPlaceholderSpellingIsReplacedToo) {
  auto extracted = extract_math("$x$");
  EXPECT_EQ(restore_math("MATH_PLACEHOLDER_0 and MATH_PLACEHOLDER_0", extracted.passages),
            R"(<span class="math-inline" data-math="x">x</span> and <span class="math-inline" data-math="x">x</span>)");
  EXPECT_EQ(restore_math("MATH_PLACEHOLDER_7", extracted.passages), "MATH_PLACEHOLDER_7");
}

TEST(RestoreMath, PlaceholderInsideALaterPassageExpandsLikePlainReplacement) {
  // Passage 1's TeX spells passage 0's placeholder; highest-first replacement expands it.
  auto extracted = extract_math("$a$ $MATH_PLACEHOLDER_0$");
  ASSERT_EQ(extracted.passages.size(), 2u);
  const std::string inner = R"(<span class="math-inline" data-math="a">a</span>)";
  EXPECT_EQ(restore_math(extracted.text, extracted.passages),
            inner + R"( <span class="math-inline" data-math=")" + inner + "\">" + inner + "</span>");
}

TEST(MathHostile, LinearShapesFinish) {
  // Each would be quadratic with a naive search or replace-per-passage loop.
  const std::string many_passages = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "$x$ ";
    return s;
  }();
  EXPECT_EQ(extract_math(many_passages).passages.size(), 200000u);
  EXPECT_EQ(round_trip(many_passages).size(), 200000u * (std::string(R"(<span class="math-inline" data-math="x">x</span> )").size()));

  const std::string unclosed_doubles(2000000, '$');
  EXPECT_EQ(extract_math("$$" + std::string(1000000, 'a')).passages.size(), 0u);
  EXPECT_EQ(extract_math(unclosed_doubles).passages.size(), 500000u);  // "$$$$" each

  std::string newline_dollars;
  for (int i = 0; i < 300000; ++i) newline_dollars += "$\n";
  EXPECT_EQ(extract_math(newline_dollars).passages.size(), 0u);

  // A chain of passages each spelling the previous one's placeholder stays bounded.
  std::string chain = "$a$";
  for (int i = 0; i < 2000; ++i) chain += " $MATH_PLACEHOLDER_" + std::to_string(i) + " MATH_PLACEHOLDER_" + std::to_string(i) + "$";
  EXPECT_LT(round_trip(chain).size(), 64u << 20);
}

}  // namespace
}  // namespace quillo::render
