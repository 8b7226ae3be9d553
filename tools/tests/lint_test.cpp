/*
 * Tests count_words and lint_markdown. Words are runs of bytes between Unicode White_Space code
 * points, and invalid or truncated UTF-8 bytes count as word characters. The lint report counts
 * headings and their depth and counts code blocks with their info strings. It flags any dollar
 * sign as math and an exact mermaid fence as mermaid, and it lists links whose target is empty or
 * just "#" together with their plain text. The last test feeds deeply nested and malformed input
 * and still expects a report.
 */
#include "quillo/tools/lint.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillo::tools {

// Lets gtest print BrokenLink values as {"text", "url"} when a vector comparison fails; it sits in
// the type's namespace so that lookup finds it.
void PrintTo(const BrokenLink& link, std::ostream* out) { *out << "{\"" << link.text << "\", \"" << link.url << "\"}"; }

namespace {

using Langs = std::vector<std::string>;
using Links = std::vector<BrokenLink>;

// Worked: "| a | b |" has five words because each pipe is its own run. U+00A0 and U+0085 separate
// words, but U+200B does not, and a NUL byte is a word character. A stray lead byte before a full
// three-byte space still leaves that space as a separator.
TEST(CountWords, RunsBetweenUnicodeWhiteSpaceAreWords) {
  struct Case {
    std::string text;
    std::uint64_t words;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {" \t\n\v\f\r ", 0},
      {"one", 1},
      {"  a\t\nb  ", 2},
      {"# Title", 2},
      {"| a | b |", 5},
      {"```js", 1},
      {"see https://example.com/a?b=c now", 3},
      {"a\u00A0b\u0085c", 3},
      {"a\u1680b\u2000c\u200Ad\u2028e\u2029f\u202Fg\u205Fh\u3000i", 9},
      {"a\u200Bb", 1},      // zero width space is not White_Space
      {"a\u2001\u2002b", 2},
      {std::string("a\0b", 3), 1},
      {"\xC2 \xE2\x80", 2},  // truncated sequences are word characters
      {"a\xE2\x80", 1},
      {"\xFF\xFE", 1},
      {"\xF0\xE2\x80\x80x", 2},  // a stray lead byte does not swallow the space after it
  };
  for (const Case& c : cases) EXPECT_EQ(count_words(c.text), c.words) << '"' << c.text << '"';
}

TEST(LintMarkdown, EmptySourceGivesAnEmptyReport) {
  const LintReport report = lint_markdown("");
  EXPECT_EQ(report.word_count, 0u);
  EXPECT_EQ(report.heading_count, 0u);
  EXPECT_EQ(report.max_heading_depth, 0);
  EXPECT_EQ(report.code_block_count, 0u);
  EXPECT_TRUE(report.code_block_langs.empty());
  EXPECT_FALSE(report.has_math);
  EXPECT_FALSE(report.has_mermaid);
  EXPECT_TRUE(report.broken_links.empty());
}

// Setext underlines count ("=====" is depth 1, "---" depth 2). The closing "---" of front matter
// turns the line above it into a depth-2 heading. Seven hashes and four-space indented lines are
// not headings.
TEST(LintMarkdown, HeadingsAreCountedAtEveryDepth) {
  struct Case {
    const char* source;
    std::uint64_t headings;
    int max_depth;
  };
  const std::vector<Case> cases = {
      {"# Title", 1, 1},
      {"Title\n=====\n\nSub\n---\n", 2, 2},
      {"> ### In a quote\n\n- ## In a list\n- #### Deeper\n", 3, 4},
      {"---\ntitle: Notes\ntags: [a]\n---\n\nBody\n", 1, 2},  // front matter is not special here
      {"####### seven is text\n", 0, 0},
      {"    # indented code\n", 0, 0},
  };
  for (const Case& c : cases) {
    const LintReport report = lint_markdown(c.source);
    EXPECT_EQ(report.heading_count, c.headings) << c.source;
    EXPECT_EQ(report.max_heading_depth, c.max_depth) << c.source;
  }
  EXPECT_EQ(lint_markdown("# Title").word_count, 2u);
}

// A dollar sign anywhere sets has_math, even inside inline code, link targets and fenced code.
TEST(LintMarkdown, AnyDollarSignMeansMath) {
  for (const char* source : {"It costs $5.", "`$x`", "[a]($b)", "```\n$\n```"}) {
    EXPECT_TRUE(lint_markdown(source).has_math) << source;
  }
  EXPECT_FALSE(lint_markdown("No money here.").has_math);
}

// code_block_langs holds the distinct full info strings, compared case-sensitively and sorted by
// byte ("B" before "a"). Empty info strings and a bare "mermaid" are left out. has_mermaid needs
// the info string to be exactly "mermaid", so "mermaid title" counts only as a language.
TEST(LintMarkdown, CodeBlocksAndTheirLanguages) {
  struct Case {
    const char* source;
    std::uint64_t blocks;
    Langs langs;
    bool mermaid;
  };
  const std::vector<Case> cases = {
      {"```mermaid\ngraph TD\n```\n", 1, {}, true},
      {"```mermaid title\ngraph TD\n```\n", 1, {"mermaid title"}, false},
      {"```json\n{}\n```\n\n```JSON\n{}\n```\n\n```json\n[]\n```\n", 3, {"JSON", "json"}, false},
      {"    indented\n\n```\nbare\n```\n", 2, {}, false},
      {"> ```mermaid\n> graph LR\n> ```\n\n- ```py\n  x\n  ```\n", 2, {"py"}, true},
      {"~~~ c++ {.numbers}\nint x;\n~~~\n", 1, {"c++ {.numbers}"}, false},
      {"```b\n```\n```a\n```\n```B\n```\n", 3, {"B", "a", "b"}, false},
  };
  for (const Case& c : cases) {
    const LintReport report = lint_markdown(c.source);
    EXPECT_EQ(report.code_block_count, c.blocks) << c.source;
    EXPECT_EQ(report.code_block_langs, c.langs) << c.source;
    EXPECT_EQ(report.has_mermaid, c.mermaid) << c.source;
  }
}

// Only empty and "#" targets are broken; "#top", relative files and autolinks are not. Reference
// links resolve through their definition, undefined references are not links, and images are never
// reported. The text is the inline text without markup, with image alt text dropped, giving "
// caption".
TEST(LintMarkdown, LinksToNothingOrToHashAreBroken) {
  struct Case {
    const char* source;
    Links broken;
  };
  const std::vector<Case> cases = {
      {"[a](#) and [b]()", {{"a", "#"}, {"b", ""}}},
      {"[c](#top) [d](x.md) <https://e.org>", {}},
      {"[**bold** and `code`](#)", {{"bold and code", "#"}}},
      {"[x][nope]", {}},
      {"[r][ref]\n\n[ref]: #\n", {{"r", "#"}}},
      {"# Heading with [h](#)\n\n> - [q]()\n", {{"h", "#"}, {"q", ""}}},
      {"![image]() is not a link", {}},
      {"[![pic](p.png) *caption*](#)", {{" caption", "#"}}},  // images give no text
      {"| col |\n|-----|\n| [cell](#) |\n", {{"cell", "#"}}},
      {"Note[^1].\n\n[^1]: See [there]().\n", {{"there", ""}}},
      {"~~[struck](#)~~", {{"struck", "#"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(lint_markdown(c.source).broken_links, c.broken) << c.source;
}

// Worked: the 100,000 '>' run leaves "# deep" as a heading and counts 3 words. The bracket run is
// a single word, and invalid bytes inside a heading still leave that heading counted.
TEST(LintMarkdown, HostileInputsStillGiveAReport) {
  const std::string deep_quotes = std::string(100'000, '>') + " # deep\n";
  const LintReport quotes = lint_markdown(deep_quotes);
  EXPECT_EQ(quotes.word_count, 3u);
  EXPECT_EQ(quotes.heading_count, 1u);

  const std::string brackets = std::string(50'000, '[') + "x" + std::string(50'000, ']') + "(#)";
  EXPECT_EQ(lint_markdown(brackets).word_count, 1u);

  const std::string invalid = "# \xFF\xFE title\n\n[\xC3](#)\n";
  EXPECT_EQ(lint_markdown(invalid).heading_count, 1u);
}

}  // namespace
}  // namespace quillo::tools
