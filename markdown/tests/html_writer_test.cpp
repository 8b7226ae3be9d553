// The HTML writer: markup of each event and the state it keeps across a document.
#include <gtest/gtest.h>

#include <ostream>

#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

// Every test runs with all extensions on unless it passes its own options, so the expected markup
// below includes tables, footnotes, math, alerts and the other extensions.
std::string html(std::string_view markdown, Options options = Options::everything()) {
  return to_html(markdown, options);
}

TEST(Escaping, TextEscapesAmpersandAndAngles) {
  std::string out;
  // Text escaping rewrites only &, < and >; both quote characters pass through unchanged, as the
  // expected string shows.
  escape_html_text(out, "a&b<c>d\"e'");
  EXPECT_EQ(out, "a&amp;b&lt;c&gt;d\"e'");
}

TEST(Escaping, AttributesAlsoEscapeQuotes) {
  std::string out;
  // Attribute escaping also rewrites both quotes, the single one as the numeric reference &#39;.
  escape_html_attribute(out, "a&\"'<>");
  EXPECT_EQ(out, "a&amp;&quot;&#39;&lt;&gt;");
}

// Long runs are searched 16 bytes at a time: every escaped byte at every offset of
// the first blocks and of the tail behind them, and runs around them kept whole.
TEST(Escaping, FindsEveryEscapedByteAtEveryOffset) {
  // Each escaped byte paired with its expected replacement in text and in attributes; for the
  // quotes the text replacement is the byte itself.
  struct Escape {
    char byte;
    std::string_view text;
    std::string_view attribute;
  };
  const Escape escapes[] = {{'&', "&amp;", "&amp;"}, {'<', "&lt;", "&lt;"}, {'>', "&gt;", "&gt;"},
                            {'"', "\"", "&quot;"}, {'\'', "'", "&#39;"}};
  // The lengths sit around the 16-byte block size: 15, 16 and 17, then 31 to 33 and 47 cover one,
  // two and almost three blocks with and without a tail.
  for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const Escape& e : escapes) {
        std::string input(length, 'x');
        input[at] = e.byte;
        // The byte is mirrored at length-1-at, so each pass puts it near both ends; where the two
        // positions meet (length 15, at 7) only one byte is placed.
        input[length - 1 - at] = e.byte;
        std::string expected_text;
        std::string expected_attribute;
        for (char c : input) {
          expected_text += c == e.byte ? std::string(e.text) : std::string(1, c);
          expected_attribute += c == e.byte ? std::string(e.attribute) : std::string(1, c);
        }
        // The output already holds "<", which checks that the escapers append rather than
        // overwrite and leave earlier output untouched.
        std::string text = "<";
        std::string attribute = "<";
        escape_html_text(text, input);
        escape_html_attribute(attribute, input);
        EXPECT_EQ(text, "<" + expected_text) << length << " at " << at << " " << e.byte;
        EXPECT_EQ(attribute, "<" + expected_attribute) << length << " at " << at << " " << e.byte;
      }
    }
  }
}

TEST(Escaping, HrefPercentEncodesOutsideTheSafeSet) {
  std::string out;
  // A space becomes %20, the two UTF-8 bytes of the accented letter become %C3%A9 and the brackets
  // %5B%5D; & is written as &amp; and ' as &#x27;, while /, ?, = and # stay as they are.
  escape_href(out, "/a b?x=1&y='2'#f\xC3\xA9[]");
  EXPECT_EQ(out, "/a%20b?x=1&amp;y=&#x27;2&#x27;#f%C3%A9%5B%5D");
}

struct Markup {
  std::string_view name;
  std::string_view markdown;
  std::string_view html;
  // Makes gtest print only the case name when it shows a parameter.
  friend void PrintTo(const Markup& m, std::ostream* os) { *os << m.name; }
};

class WriterMarkup : public testing::TestWithParam<Markup> {};

// Each case renders its markdown with every extension enabled and compares the whole output
// string.
TEST_P(WriterMarkup, WritesExpectedHtml) { EXPECT_EQ(html(GetParam().markdown), GetParam().html); }

const Markup kMarkup[] = {
    {"empty", "", ""},
    {"paragraph", "a", "<p>a</p>\n"},
    {"heading_with_attributes", "# T {#i .a .b k=v f}", "<h1 id=\"i\" class=\"a b\" k=\"v\" f=\"\">T</h1>\n"},
    {"alert_quote", "> [!TIP]\n> x", "<blockquote class=\"markdown-alert-tip\">\n<p>x</p>\n</blockquote>\n"},
    {"ordered_list_start", "7. a", "<ol start=\"7\">\n<li>a</li>\n</ol>\n"},
    {"ordered_list_from_one", "1. a", "<ol>\n<li>a</li>\n</ol>\n"},
    {"rule_and_breaks", "a\\\nb\n\n---", "<p>a<br />\nb</p>\n<hr />\n"},
    {"link_with_title", "[x](/u \"t\")", "<p><a href=\"/u\" title=\"t\">x</a></p>\n"},
    {"email_autolink", "<a@b.c>", "<p><a href=\"mailto:a@b.c\">a@b.c</a></p>\n"},
    {"image_alt_is_flat_text", "![a *b* `c`\nd](p.png \"t\")",
     "<p><img src=\"p.png\" alt=\"a b c d\" title=\"t\" /></p>\n"},
    {"nested_image_alt", "![a ![b](x) c](y)", "<p><img src=\"y\" alt=\"a b c\" /></p>\n"},
    {"table_head_body_alignment", "|a|b|\n|:-|-:|\n|c|d|",
     "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: right\">b</th>"
     "</tr></thead><tbody>\n<tr><td style=\"text-align: left\">c</td><td style=\"text-align: right\">d</td>"
     "</tr>\n</tbody></table>\n"},
    {"task_markers", "- [ ] a\n- [x] b",
     "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\na</li>\n"
     "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nb</li>\n</ul>\n"},
    {"metadata_left_out", "---\ntitle: x\n---\nbody", "<p>body</p>\n"},
    {"math_spans", "$a<b$ $$c$$",
     "<p><span class=\"math math-inline\">a&lt;b</span> <span class=\"math math-display\">c</span></p>\n"},
    {"strikethrough", "~~x~~", "<p><del>x</del></p>\n"},
    {"definition_list", "t\n: d", "<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n"},
    {"code_block_first_info_word", "```c++ x\n<\n```", "<pre><code class=\"language-c++\">&lt;\n</code></pre>\n"},
    {"raw_html_unchanged", "<div>\n*x*\n</div>", "<div>\n*x*\n</div>\n"},
};

// Each case's name becomes the test-name suffix, so the names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(HtmlWriter, WriterMarkup, testing::ValuesIn(kMarkup),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlWriter, FootnotesNumberedInOrderOfFirstUse) {
  // Numbers follow first reference: b gets 1 and a gets 2 even though a is defined first, the
  // repeated b reuses 1, and the definitions come out in source order with their assigned labels.
  EXPECT_EQ(html("b[^b] a[^a] b[^b]\n\n[^a]: A\n[^b]: B"),
            "<p>b<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup> "
            "a<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup> "
            "b<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup></p>\n"
            "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">2</sup>\n"
            "<p>A</p>\n</div>\n"
            "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>B</p>\n</div>\n");
}

TEST(HtmlWriter, OneWriterKeepsStateAcrossSeparateWrites) {
  std::string out;
  HtmlWriter writer(out);
  // The table is parsed into a list of events first and then handed to the writer one event per
  // call.
  Parser parser("|a|\n|-|\n|b|", Options::everything());
  std::vector<Event> events = parser.collect();
  // Header cells must come out as th and body cells as td, which the writer can only do if it
  // remembers across calls whether it is inside the table head.
  for (const Event& e : events) writer.write(e);
  EXPECT_NE(out.find("<th>a</th>"), std::string::npos);
  EXPECT_NE(out.find("<td>b</td>"), std::string::npos);
}

}  // namespace
}  // namespace quillo::markdown
