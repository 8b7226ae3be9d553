/*
 * Tests extract_math, which swaps each $…$ or $$…$$ passage outside code for a numbered
 * MATH_PLACEHOLDER_n and records its TeX, display flag and index. It also tests restore_math,
 * which puts each passage back as a math-inline span or a math-block div. The extraction tables
 * check which dollar signs pair up, that code spans and code blocks keep their dollars, and that a
 * digit right after a placeholder gets a U+E000 guard. The restore tests cover escaping,
 * placeholders typed by hand or spelled inside TeX or tags, and the run time and output size of
 * hostile shapes.
 */
#include "quillo/render/render.hpp"

#include <gtest/gtest.h>

namespace quillo::render {
namespace {

// One extract_math case: the expected text after substitution, and each expected passage in order
// as its TeX and whether it is display math.
struct ExtractCase {
  const char* name;
  std::string source;
  std::string text;
  std::vector<std::pair<std::string, bool>> passages;  // tex, display
};

TEST(ExtractMath, Table) {
  // Inline TeX keeps its spaces and may pair two prices. In "$5 and $10." the passage is "5 and ",
  // and the digit after the closing dollar gets the guard so that placeholder 0 does not read as
  // 010. An unclosed $$, an empty $…$ and an inline passage across a line feed all stay text. With
  // no closing $$, "$$a$" keeps one literal $ and extracts "a" inline. A backslash does not stop a
  // dollar from opening.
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
      {"code_span_left_alone", "`$x$`", "`$x$`", {}},
      {"digit_after_passage_is_guarded", "$x$1", "MATH_PLACEHOLDER_0\uE0001", {{"x", false}}},
  };
  for (const auto& c : cases) {
    const auto extracted = extract_math(c.source);
    EXPECT_EQ(extracted.text, c.text) << c.name;
    // Asserted rather than expected, so the index loop below never reads past the end of either
    // vector.
    ASSERT_EQ(extracted.passages.size(), c.passages.size()) << c.name;
    for (std::size_t i = 0; i < c.passages.size(); ++i) {
      EXPECT_EQ(extracted.passages[i].tex, c.passages[i].first) << c.name;
      EXPECT_EQ(extracted.passages[i].display, c.passages[i].second) << c.name;
      // The index equals the passage's position, and inline and display share one count: "$$d$$
      // and $i$" gives 0 and 1.
      EXPECT_EQ(extracted.passages[i].index, i) << c.name;
    }
  }
}

// Only the text and the TeX strings are compared here, not the display flags.
struct CodeCase {
  const char* name;
  std::string source;
  std::string text;               // the source with passages replaced
  std::vector<std::string> tex;   // the passages found, in order
};

TEST(ExtractMath, CodeIsLeftAlone) {
  // A code span closes only on a backtick run of its own length, and it does not cross a blank
  // line. An escaped or unclosed backtick opens nothing, so math after it is still extracted. A
  // span that lies wholly inside a passage becomes part of the TeX. Display math does not pair
  // across a fence. The NUL case passes explicit lengths, 18 and 33, so the literals keep their
  // NUL bytes and offsets stay aligned.
  const CodeCase cases[] = {
      {"fenced_shell_session", "```sh\n$ echo $HOME\n$ ls\n```\n", "```sh\n$ echo $HOME\n$ ls\n```\n", {}},
      {"dollar_in_info_string", "```sh $x$\ncode\n```\n", "```sh $x$\ncode\n```\n", {}},
      {"empty_fence_with_dollar_info", "```$x$\n```\n$y$", "```$x$\n```\nMATH_PLACEHOLDER_0", {"y"}},
      {"indented_makefile", "    $(CC) $(CFLAGS) -o $@ $^\n", "    $(CC) $(CFLAGS) -o $@ $^\n", {}},
      {"template_literal_span", "Use `${a} and ${b}` here", "Use `${a} and ${b}` here", {}},
      {"two_spans", "`$HOME` and `$PATH`", "`$HOME` and `$PATH`", {}},
      {"math_then_span", "$x$ and `$y$`", "MATH_PLACEHOLDER_0 and `$y$`", {"x"}},
      {"price_before_span", "Costs $5 or `$HOME`", "Costs $5 or `$HOME`", {}},
      {"span_wholly_inside_passage", "$a `b` c$", "MATH_PLACEHOLDER_0", {"a `b` c"}},
      {"display_not_across_a_fence", "$$\n```\n$$\n```\n", "$$\n```\n$$\n```\n", {}},
      {"pid_in_block_then_display", "echo $$:\n```\necho $$\n```\nand $$x$$",
       "echo $$:\n```\necho $$\n```\nand MATH_PLACEHOLDER_0", {"x"}},
      {"block_in_list_and_quote", "- a\n\n  ```\n  $a$\n  ```\n> ```\n> $b$\n> ```\n",
       "- a\n\n  ```\n  $a$\n  ```\n> ```\n> $b$\n> ```\n", {}},
      {"escaped_backtick_opens_nothing", "\\`$x$`", "\\`MATH_PLACEHOLDER_0`", {"x"}},
      {"unclosed_backtick", "`$x$", "`MATH_PLACEHOLDER_0", {"x"}},
      {"span_does_not_cross_blank_line", "`a\n\n$x$ b`", "`a\n\nMATH_PLACEHOLDER_0 b`", {"x"}},
      {"double_backticks", "``a ` $x$``", "``a ` $x$``", {}},
      {"shorter_run_does_not_close", "``a`$x$", "``a`MATH_PLACEHOLDER_0", {"x"}},
      {"later_single_run_opens", "``a`$x$`", "``a`$x$`", {}},
      {"prose_in_containers", "> $x$\n- $y$\n# $z$\n", "> MATH_PLACEHOLDER_0\n- MATH_PLACEHOLDER_1\n# MATH_PLACEHOLDER_2\n",
       {"x", "y", "z"}},
      {"nul_bytes_keep_offsets", std::string("\0\n```\n$a\0$\n```\n$b$", 18), std::string("\0\n```\n$a\0$\n```\nMATH_PLACEHOLDER_0", 33),
       {"b"}},
      {"table_cells", "| `$a$` | $b$ |\n|-|-|\n", "| `$a$` | MATH_PLACEHOLDER_0 |\n|-|-|\n", {"b"}},
  };
  for (const auto& c : cases) {
    const auto extracted = extract_math(c.source);
    EXPECT_EQ(extracted.text, c.text) << c.name;
    std::vector<std::string> tex;
    for (const auto& passage : extracted.passages) tex.push_back(passage.tex);
    EXPECT_EQ(tex, c.tex) << c.name;
  }
}

// Extracts and restores in one step, the path the markup tests below take from Markdown-free
// source to HTML.
std::string round_trip(std::string_view source) {
  auto extracted = extract_math(source);
  return restore_math(extracted.text, extracted.passages);
}

TEST(RestoreMath, Markup) {
  EXPECT_EQ(round_trip("$x$"), R"(<span class="math-inline" data-math="x">x</span>)");
  EXPECT_EQ(round_trip("$$$$"), R"(<div class="math-block" data-math=""></div>)");
  // The element's text is escaped too: a client-side math pass reads the same TeX back.
  EXPECT_EQ(round_trip("$a<b & \"c\" 'd'$"),
            R"(<span class="math-inline" data-math="a&lt;b &amp; &quot;c&quot; 'd'">a&lt;b &amp; "c" 'd'</span>)");
  // A closing tag inside the TeX comes out as &lt;/span&gt; in both the attribute and the content.
  EXPECT_EQ(round_trip("$</span><script>x</script>$"),
            R"(<span class="math-inline" data-math="&lt;/span&gt;&lt;script&gt;x&lt;/script&gt;">)"
            R"(&lt;/span&gt;&lt;script&gt;x&lt;/script&gt;</span>)");
}

TEST(RestoreMath, TwelvePassagesEachInItsPlace) {
  std::string source;
  // Placeholders 10 and 11 begin with the spelling of placeholder 1. A replacement that matched a
  // prefix would therefore put t1 into their places.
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
  // Byte 0xEE is the UTF-8 lead byte of the guard character, so this checks that no guard is left
  // in the HTML.
  EXPECT_EQ(html.find('\xEE'), std::string::npos);
}

TEST(RestoreMath, TypedPlaceholderSpellingIsReplacedToo) {
  auto extracted = extract_math("$x$");
  // Every occurrence of a hand-typed placeholder is replaced, not just the one extract_math wrote.
  EXPECT_EQ(restore_math("MATH_PLACEHOLDER_0 and MATH_PLACEHOLDER_0", extracted.passages),
            R"(<span class="math-inline" data-math="x">x</span> and <span class="math-inline" data-math="x">x</span>)");
  // A placeholder with no matching passage, here 7 when only passage 0 exists, is left as written.
  EXPECT_EQ(restore_math("MATH_PLACEHOLDER_7", extracted.passages), "MATH_PLACEHOLDER_7");
}

TEST(RestoreMath, PlaceholderInsideALaterPassageExpandsLikePlainReplacement) {
  // Passage 1's TeX spells passage 0's placeholder; highest-first replacement expands it,
  // in the attribute as passage 0 was written, in the content as its markup.
  auto extracted = extract_math("$a$ $MATH_PLACEHOLDER_0$");
  ASSERT_EQ(extracted.passages.size(), 2u);
  const std::string inner = R"(<span class="math-inline" data-math="a">a</span>)";
  // Passage 1's attribute holds passage 0 as its source "$a$". Its content holds passage 0's span,
  // because restoring passage 1 first and then passage 0 expands the inner placeholder.
  EXPECT_EQ(restore_math(extracted.text, extracted.passages),
            inner + R"( <span class="math-inline" data-math="$a$">)" + inner + "</span>");
}

TEST(RestoreMath, PassageInsideATagGoesBackAsWritten) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // Passages: 0 is inline a"b, 1 is display x<y, 2 is inline z. Inside a tag, each is restored as
  // its source with its dollar signs and is attribute-escaped, so 0 becomes $a&quot;b$ and 1
  // becomes $$x&lt;y$$.
  auto extracted = extract_math("$a\"b$ $$x<y$$ $z$");
  ASSERT_EQ(extracted.passages.size(), 3u);
  const Case cases[] = {
      {"link_destination", R"(<a href="MATH_PLACEHOLDER_0">t</a>)", R"(<a href="$a&quot;b$">t</a>)"},
      {"display_in_attribute", R"(<img src="x" alt="MATH_PLACEHOLDER_1" />)", R"(<img src="x" alt="$$x&lt;y$$" />)"},
      {"encoded_digit_guard_dropped", R"(<a href="MATH_PLACEHOLDER_2%EE%80%809">)", R"(<a href="$z$9">)"},
      {"after_the_tag_markup_again", R"(<a href="MATH_PLACEHOLDER_2">MATH_PLACEHOLDER_2</a>)",
       R"(<a href="$z$"><span class="math-inline" data-math="z">z</span></a>)"},
      {"raw_html_comment", "<!-- MATH_PLACEHOLDER_2 -->", "<!-- $z$ -->"},
  };
  for (const auto& c : cases) EXPECT_EQ(restore_math(c.body, extracted.passages), c.expected) << c.name;
}

TEST(MathHostile, LinearShapesFinish) {
  // Each would be quadratic with a naive search or replace-per-passage loop.
  const std::string many_passages = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "$x$ ";
    return s;
  }();
  EXPECT_EQ(extract_math(many_passages).passages.size(), 200000u);
  // Each "$x$ " becomes one span plus its space, so the output is exactly 200000 times that piece.
  EXPECT_EQ(round_trip(many_passages).size(), 200000u * (std::string(R"(<span class="math-inline" data-math="x">x</span> )").size()));

  const std::string unclosed_doubles(2000000, '$');
  EXPECT_EQ(extract_math("$$" + std::string(1000000, 'a')).passages.size(), 0u);
  // The two million dollars split into "$$$$" groups, and each group is one empty display passage.
  EXPECT_EQ(extract_math(unclosed_doubles).passages.size(), 500000u);  // "$$$$" each

  std::string newline_dollars;
  for (int i = 0; i < 300000; ++i) newline_dollars += "$\n";
  // Inline math cannot cross a line feed, so none of these dollars pair.
  EXPECT_EQ(extract_math(newline_dollars).passages.size(), 0u);

  std::string code_spans;
  for (int i = 0; i < 100000; ++i) code_spans += "`$x$` ";
  EXPECT_EQ(extract_math(code_spans).passages.size(), 0u);

  // Unclosed backtick runs of every length up to 1500, each followed by a dollar sign:
  // each run looks for its closer once, by an index, not by searching ahead.
  std::string growing_runs;
  for (int i = 1; i <= 1500; ++i) growing_runs += std::string(static_cast<std::size_t>(i), '`') + " $a ";
  // No run of backticks finds a closer, because every later run is longer. The 1500 dollars
  // therefore pair into 750 passages, each taking a run into its TeX.
  EXPECT_EQ(extract_math(growing_runs).passages.size(), 750u);

  std::string escaped_backticks;
  for (int i = 0; i < 200000; ++i) escaped_backticks += "\\`$a$ ";
  EXPECT_EQ(extract_math(escaped_backticks).passages.size(), 200000u);

  std::string blocks_and_dollars;
  for (int i = 0; i < 30000; ++i) blocks_and_dollars += "$$ $\n```\n$$\n```\n";
  // The $$ inside each fence is not seen, so only the "$ $" outside it pairs.
  EXPECT_EQ(extract_math(blocks_and_dollars).passages.size(), 30000u);  // "$ $" before each block

  // A chain of passages each spelling the previous one's placeholder stays bounded.
  std::string chain = "$a$";
  for (int i = 0; i < 2000; ++i) chain += " $MATH_PLACEHOLDER_" + std::to_string(i) + " MATH_PLACEHOLDER_" + std::to_string(i) + "$";
  // Passage i+1 spells placeholder i twice, so expansion could double at each level. The test
  // checks the output stays under 64 MiB.
  EXPECT_LT(round_trip(chain).size(), 64u << 20);
}

}  // namespace
}  // namespace quillo::render
