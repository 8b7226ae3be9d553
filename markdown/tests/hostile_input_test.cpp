// Hostile input: deep nesting, huge and odd texts, and the pathological shapes, whose
// rendering time must grow about as their size does (10x the input, not 100x the time).
#include <gtest/gtest.h>

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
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
  std::function<std::string(std::size_t n)> make;  // grows linearly in n, unless said
  std::size_t n;                                     // the smaller size; 10 n is the larger
  std::string_view must_contain;
  Options options = Options::everything();
  friend void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }
};

// The render set with the GFM extensions that only some callers switch on.
Options with_gfm_extensions() {
  Options options = Options::everything();
  options.autolink = options.tagfilter = true;
  return options;
}

auto repeated(std::string_view unit) {
  return [unit](std::size_t n) { return repeat(unit, n); };
}

// Each shape is rendered at n and 10 n; the larger sizes are those of cmark's own table.
const Shape kShapes[] = {
    {"nested_strong_emph", [](std::size_t n) { return repeat("*a **a ", n) + "b" + repeat(" a** a*", n); }, 2000,
     "<strong>"},
    {"emph_closers_no_openers", repeated("a_ "), 4000, "a_ a_"},
    {"emph_openers_no_closers", repeated("_a "), 4000, "_a _a"},
    {"link_closers_no_openers", repeated("a]"), 4000, "a]a]"},
    {"link_openers_no_closers", repeated("[a"), 4000, "[a[a"},
    {"mismatched_openers_closers", repeated("*a_ "), 4000, "*a_ "},
    {"issue_389", [](std::size_t n) { return repeat("*a ", n) + repeat("_a*_ ", n); }, 2000, "<em>"},
    {"openers_closers_multiple_of_3", [](std::size_t n) { return "a**b" + repeat("c* ", n); }, 4000, "c* c*"},
    {"link_openers_emph_closers", repeated("[ a_"), 4000, "[ a_"},
    {"bracket_paren", repeated("[ (]("), 4000, "[ (]("},
    {"image_empty_link", repeated("![[]()"), 4000, "![<a href=\"\"></a>"},
    {"nested_brackets", [](std::size_t n) { return repeat("[", n) + "a" + repeat("]", n); }, 4000, "[[[a]]]"},
    {"nested_block_quotes", [](std::size_t n) { return repeat("> ", n) + "a"; }, 4000, "<blockquote>"},
    // Input quadratic in the number of runs: n and 10 n stand for bytes here.
    {"backticks", [](std::size_t bytes) {
       std::string s;
       for (std::size_t i = 1; s.size() + i + 1 <= bytes; ++i) s += "e" + std::string(i, '`');
       return s;
     }, 450000, "e``"},
    {"unclosed_links_a", repeated("[a](<b"), 4000, "[a](&lt;b"},
    {"unclosed_links_b", repeated("[a](b"), 4000, "[a](b"},
    {"unclosed_html_comment", [](std::size_t n) { return "</" + repeat("<!--", n); }, 4000, "&lt;/&lt;!"},
    {"empty_lines_nested_lists", [](std::size_t n) { return repeat("- ", n) + "x" + repeat("\n", n); }, 2000, "x"},
    {"empty_lines_nested_lists_quote",
     [](std::size_t n) { return "> " + repeat("- ", n) + "x\n" + repeat(">\n", n); }, 2000, "x"},
    {"emph_in_deep_blockquote", [](std::size_t n) { return repeat(">", n) + repeat("a*", n); }, 4000,
     "<p>a<em>a</em>a"},
    {"nested_inlines", [](std::size_t n) { return repeat("*", n) + "a" + repeat("*", n); }, 4000,
     "<strong>a</strong>"},
    {"many_reference_definitions", [](std::size_t n) {
       std::string s;
       for (std::size_t i = 0; i < n; ++i) s += "[x" + std::to_string(i) + "]: /u\n\n[x0]\n\n";
       return s;
     }, 2000, "<a href=\"/u\">x0</a>"},
    {"table_cr_vt", repeated("aaa\rbbb\n-\v\n"), 4000, "aaa"},
    {"many_metadata_openers", repeated("---\na\n\n"), 4000, "<p>a</p>"},
    {"math_dollars", repeated("$a {$ "), 4000, "$a"},
    // A link or image that closes with no delimiter inside it, after emphasis delimiters
    // that stay open until the paragraph ends: each close must not walk the whole stack.
    {"emph_then_link", repeated("*a* [b](c) "), 2000, "<a href=\"c\">b</a>"},
    {"strong_then_link", repeated("**a** [b](c) "), 2000, "<a href=\"c\">b</a>"},
    {"emph_then_image", repeated("*a* ![b](c) "), 2000, "<img src=\"c\""},
    {"emph_then_reference_link", [](std::size_t n) { return "[b]: c\n\n" + repeat("*a* [b] ", n); }, 2000,
     "<a href=\"c\">b</a>"},
    {"bare_opener_then_link", repeated("*a [b](c) "), 2000, "<a href=\"c\">b</a>"},
    {"strikethrough_then_link", repeated("~a~ [b](c) "), 2000, "<a href=\"c\">b</a>"},
    {"quote_then_link", repeated("'a' [b](c) "), 2000, "<a href=\"c\">b</a>"},
    // Extended autolinks: runs where every position could start a link, domains whose
    // every segment is a candidate, and links whose trailing part is all trimmed.
    {"autolink_www_run", repeated("www."), 4000, "<a href=\"http://www.www.", with_gfm_extensions()},
    {"autolink_www_underscore_run", repeated("www.a_"), 4000, "www.a_www", with_gfm_extensions()},
    {"autolink_at_run", repeated("a@"), 4000, "a@a@", with_gfm_extensions()},
    {"autolink_addresses_chained", repeated("a.b@"), 4000, "<a href=\"mailto:", with_gfm_extensions()},
    {"autolink_open_parens", [](std::size_t n) { return "www.a.b/" + repeat("(", n); }, 4000, "www.a.b/((",
     with_gfm_extensions()},
    {"autolink_closing_parens", [](std::size_t n) { return "(www.a.b/" + repeat(")", n); }, 4000, "www.a.b/</a>))",
     with_gfm_extensions()},
    {"autolink_nested_parens", repeated("(www.a.b"), 4000, "(<a href", with_gfm_extensions()},
    {"autolink_underscores", [](std::size_t n) { return "www.a.b/" + repeat("_", n); }, 4000, "www.a.b/</a>__",
     with_gfm_extensions()},
    {"autolink_trailing_punctuation", [](std::size_t n) { return "www.a.b" + repeat(".,?&a;", n); }, 4000,
     "www.a.b</a>.,?", with_gfm_extensions()},
    {"autolink_many_links", repeated("www.a.b a@b.co http://c.d "), 2000, "<a href=\"http://c.d\">",
     with_gfm_extensions()},
    {"tagfilter_many_tags", repeated("<script>"), 4000, "&lt;script>&lt;script>", with_gfm_extensions()},
};

// Timing means something only in an optimised build without sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif
#else
constexpr bool kTimed = true;
#endif

// User-mode processor seconds of this thread: the kernel's time for handing out fresh
// pages depends on the machine, not on the parser.
double user_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

// Seconds for one rendering of `input`: renderings are repeated until they add up to a
// measurable time, and the fastest of three such rounds counts, since a busy machine
// only ever adds time.
double seconds_per_rendering(const std::string& input, const Options& options) {
  double best = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 3; ++round) {
    std::size_t renderings = 0;
    const double start = user_seconds();
    double elapsed = 0;
    do {
      std::string out = to_html(input, options);
      ++renderings;
      elapsed = user_seconds() - start;
    } while (elapsed < 0.02);
    best = std::min(best, elapsed / static_cast<double>(renderings));
  }
  return best;
}

class Pathological : public testing::TestWithParam<Shape> {
 protected:
  // Every allocation comes from the heap and freed memory stays with the process, so
  // repeated renderings reuse warm pages instead of faulting fresh ones in: a cost that
  // depends on the machine (and on how a vector's capacity rounds), not on the parser.
  static void SetUpTestSuite() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  }
};

TEST_P(Pathological, GrowsLinearly) {
  const Shape& shape = GetParam();
  const std::string small = shape.make(shape.n);
  const std::string large = shape.make(10 * shape.n);
  for (const std::string* input : {&small, &large}) {
    std::string out = to_html(*input, shape.options);
    EXPECT_NE(out.find(shape.must_contain), std::string::npos) << out.substr(0, 200);
  }
  if (!kTimed) return;
  const double input_growth = static_cast<double>(large.size()) / static_cast<double>(small.size());
  // A quadratic parser grows about with the square of the input (100-fold and more
  // here). A linear one stays near the input's growth, a little over it when the larger
  // input's working set no longer fits the processor caches. A measurement over the
  // bound is taken again before it counts.
  const double bound = 1.5 * input_growth;
  double time_growth = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_growth = seconds_per_rendering(large, shape.options) / seconds_per_rendering(small, shape.options);
    if (time_growth <= bound) break;
  }
  EXPECT_LE(time_growth, bound) << "input grew " << input_growth << "-fold";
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
