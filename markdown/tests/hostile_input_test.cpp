// Hostile input: deep nesting, huge and odd texts, and the pathological shapes, each
// big enough that quadratic behaviour would blow the generous time bound.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

struct Shape {
  std::string_view name;
  std::function<std::string()> make;
  std::string_view must_contain;
  friend void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }
};

// Sizes: a quadratic algorithm needs minutes here, a linear one well under a second
// (a few seconds under the sanitizers).
const Shape kShapes[] = {
    {"nested_strong_emph", [] { return repeat("*a **a ", 20000) + "b" + repeat(" a** a*", 20000); }, "<strong>"},
    {"emph_closers_no_openers", [] { return repeat("a_ ", 40000); }, "a_ a_"},
    {"emph_openers_no_closers", [] { return repeat("_a ", 40000); }, "_a _a"},
    {"link_closers_no_openers", [] { return repeat("a]", 40000); }, "a]a]"},
    {"link_openers_no_closers", [] { return repeat("[a", 40000); }, "[a[a"},
    {"mismatched_openers_closers", [] { return repeat("*a_ ", 40000); }, "*a_ "},
    {"issue_389", [] { return repeat("*a ", 20000) + repeat("_a*_ ", 20000); }, "<em>"},
    {"openers_closers_multiple_of_3", [] { return "a**b" + repeat("c* ", 40000); }, "c* c*"},
    {"link_openers_emph_closers", [] { return repeat("[ a_", 40000); }, "[ a_"},
    {"bracket_paren", [] { return repeat("[ (](", 40000); }, "[ (]("},
    {"image_empty_link", [] { return repeat("![[]()", 40000); }, "![<a href=\"\"></a>"},
    {"nested_brackets", [] { return repeat("[", 40000) + "a" + repeat("]", 40000); }, "[[[a]]]"},
    {"nested_block_quotes", [] { return repeat("> ", 40000) + "a"; }, "<blockquote>"},
    {"backticks", [] {
       std::string s;
       for (int i = 1; i < 3000; ++i) s += "e" + std::string(static_cast<std::size_t>(i), '`');
       return s;
     }, "e``"},
    {"unclosed_links_a", [] { return repeat("[a](<b", 40000); }, "[a](&lt;b"},
    {"unclosed_links_b", [] { return repeat("[a](b", 40000); }, "[a](b"},
    {"unclosed_html_comment", [] { return "</" + repeat("<!--", 40000); }, "&lt;/&lt;!"},
    {"empty_lines_nested_lists", [] { return repeat("- ", 20000) + "x" + repeat("\n", 20000); }, "x"},
    {"empty_lines_nested_lists_quote", [] { return "> " + repeat("- ", 20000) + "x\n" + repeat(">\n", 20000); }, "x"},
    {"emph_in_deep_blockquote", [] { return repeat(">", 40000) + repeat("a*", 40000); }, "<p>a<em>a</em>a"},
    {"nested_inlines", [] { return repeat("*", 40000) + "a" + repeat("*", 40000); }, "<strong>a</strong>"},
    {"many_reference_definitions", [] {
       std::string s;
       for (int i = 0; i < 20000; ++i) s += "[x" + std::to_string(i) + "]: /u\n\n[x0]\n\n";
       return s;
     }, "<a href=\"/u\">x0</a>"},
    {"table_cr_vt", [] { return repeat("aaa\rbbb\n-\v\n", 40000); }, "aaa"},
    {"many_metadata_openers", [] { return repeat("---\na\n\n", 40000); }, "<p>a</p>"},
    {"math_dollars", [] { return repeat("$a {$ ", 40000); }, "$a"},
};

class Pathological : public testing::TestWithParam<Shape> {};

TEST_P(Pathological, RendersInLinearTime) {
  const Shape& shape = GetParam();
  std::string input = shape.make();
  auto start = std::chrono::steady_clock::now();
  std::string out = to_html(input, Options::everything());
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(out.find(shape.must_contain), std::string::npos) << out.substr(0, 200);
  EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, Pathological, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, BlockNestingStopsAtTheLimit) {
  std::string input = repeat(">", kMaxBlockNesting + 5000) + " deep";
  std::size_t quotes = 0;
  Parser parser(input, {});
  while (auto e = parser.next()) quotes += e->is_start(TagKind::BlockQuote);
  EXPECT_EQ(quotes, kMaxBlockNesting - 1);
  EXPECT_NE(to_html(input, {}).find("&gt;&gt;&gt; deep"), std::string::npos);
}

TEST(Hostile, NestedListsAtTheLimitStayBalanced) {
  std::string input = repeat("- ", kMaxBlockNesting) + "x";
  std::string out = to_html(input, {});
  EXPECT_EQ(count(out, "<ul>"), count(out, "</ul>"));
  EXPECT_EQ(count(out, "<li>"), count(out, "</li>"));
}

TEST(Hostile, TablePaddingStopsAtTheCellLimit) {
  const std::size_t columns = 3000;
  std::string input = repeat("a|", columns - 1) + "a\n" + repeat("-|", columns - 1) + "-\n" + repeat("a\n", columns);
  Options options;
  options.tables = true;
  std::string out = to_html(input, options);
  std::size_t body_cells = count(out, "<td>");
  EXPECT_EQ(count(out, "<th>"), columns);
  EXPECT_LE(body_cells, columns + kMaxTablePaddingCells);
  EXPECT_GE(body_cells, kMaxTablePaddingCells);
}

TEST(Hostile, NulBytesBecomeReplacementCharacters) {
  std::string input("abc\0de\0", 7);
  EXPECT_EQ(to_html(input, {}), "<p>abc\xEF\xBF\xBD" "de\xEF\xBF\xBD</p>\n");
  EXPECT_EQ(to_html("&#0;", {}), "<p>\xEF\xBF\xBD</p>\n");
}

TEST(Hostile, ArbitraryBytesNeverCrash) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += static_cast<char>((i * 7919) % 256);
  std::string out = to_html(input, Options::everything());
  EXPECT_FALSE(out.empty());
}

TEST(Hostile, TruncatedConstructsAtEndOfText) {
  for (std::string_view tail : {"[", "![", "<", "<!--", "`", "$", "$$", "&#", "&amp", "[^", "|a|\n|-", "```",
                                "---\n", "> [!NOTE", "# x {", "\\", "*", "~~", "<a href='"}) {
    EXPECT_NO_FATAL_FAILURE(to_html(tail, Options::everything())) << tail;
  }
}

TEST(Hostile, LargeOrdinaryDocumentIsLinear) {
  std::string unit = "# Title\n\nSome *text* with `code` and a [link](http://x.org).\n\n- a\n- b\n\n> quote\n\n";
  std::string input = repeat(unit, 20000);
  auto start = std::chrono::steady_clock::now();
  std::string out = to_html(input, Options::everything());
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(count(out, "<h1>"), 20000u);
  EXPECT_LT(seconds, 60.0);
}

}  // namespace
}  // namespace quillo::markdown
