/*
 * Tests render_markdown end to end: the theme style sheets, and the page built as a style element
 * followed by the body. It also covers body markup for the supported Markdown features, code-block
 * highlighting chosen by info string, and math inside code staying with the code while math
 * outside it is rendered.
 */
#include "quillo/render/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillo::render {
namespace {

// The body HTML alone, rendered with the default theme.
std::string body(std::string_view source) { return render_markdown(source, Theme::Default).body_html; }

TEST(Themes, SheetsHaveTheirPublishedLengthsAndCrLfEnds) {
  EXPECT_EQ(theme_style_sheet(Theme::Default).size(), 492u);
  EXPECT_EQ(theme_style_sheet(Theme::Dark).size(), 466u);
  EXPECT_EQ(theme_style_sheet(Theme::Solarized).size(), 487u);
  for (Theme theme : {Theme::Default, Theme::Dark, Theme::Solarized}) {
    const std::string_view sheet = theme_style_sheet(theme);
    EXPECT_TRUE(sheet.ends_with("}\r\n"));
    // The first LF sits right after the first CR. Only the first line ending is checked this way;
    // the check above covers the final one.
    EXPECT_EQ(sheet.find("\n"), sheet.find("\r\n") + 1);
  }
  EXPECT_EQ(theme_name(Theme::Solarized), "solarized");
}

TEST(RenderMarkdown, EmptySourceIsTheStyleElementAlone) {
  const auto page = render_markdown("", Theme::Dark);
  EXPECT_EQ(page.body_html, "");
  // Empty source gives an empty body, and the page is just the style element and a line feed.
  EXPECT_EQ(page.html, "<style>" + std::string(theme_style_sheet(Theme::Dark)) + "</style>\n");
}

TEST(RenderMarkdown, ThemeOnlyChangesTheSheet) {
  const std::string source = "# T\n\n```rust\nfn main() {}\n```\n";
  const auto light = render_markdown(source, Theme::Default);
  const auto dark = render_markdown(source, Theme::Solarized);
  // Default and Solarized give the same body. The dark theme does change code colours, as a later
  // test shows.
  EXPECT_EQ(light.body_html, dark.body_html);
  EXPECT_TRUE(light.html.ends_with(light.body_html));
}

struct BodyCase {
  const char* name;
  std::string source;
  std::string expected;
};

TEST(RenderMarkdown, Markup) {
  const BodyCase cases[] = {
      {"non_ascii_paragraph", "\u00e9", "<p>\u00e9</p>\n"},
      {"inline_math", "$x$", "<p><span class=\"math-inline\" data-math=\"x\">x</span></p>\n"},
      {"mermaid_block", "```mermaid\nA --> B\n```\n",
       "<div class=\"mermaid\" data-source=\"A --&amp;gt; B\n\">A --&gt; B\n</div>"},
      {"image_alt_without_markup", "![a *b* `c`](x.png \"t\")",
       "<p><img src=\"x.png\" alt=\"a b c\" title=\"t\" /></p>\n"},
      {"table_body_cells_and_alignment", "| a | b |\n|:-|-:|\n| 1 | 2 |\n",
       "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: right\">b</th></tr></thead>"
       "<tbody>\n<tr><td style=\"text-align: left\">1</td><td style=\"text-align: right\">2</td></tr>\n"
       "</tbody></table>\n"},
      {"front_matter_left_out", "---\ntitle: x\n---\n\nhi\n", "<p>hi</p>\n"},
      {"task_list", "- [x] done\n", "<ul>\n<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\ndone</li>\n</ul>\n"},
      {"alert", "> [!NOTE]\n> n\n", "<blockquote class=\"markdown-alert-note\">\n<p>n</p>\n</blockquote>\n"},
      {"smart_quotes", "\"a\" -- b...", "<p>\u201ca\u201d \u2013 b\u2026</p>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.source), c.expected) << c.name;
}

TEST(RenderMarkdown, FootnotesAreNumberedInOrderOfFirstUse) {
  const std::string html = body("b[^b] a[^a]\n\n[^a]: A\n[^b]: B\n");
  // Numbers follow first reference, not definition order: b is used first, so it gets 1 and a gets
  // 2.
  EXPECT_NE(html.find("<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup>"), std::string::npos) << html;
  EXPECT_NE(html.find("<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup>"), std::string::npos) << html;
}

TEST(RenderMarkdown, CodeBlocksNameTheirInfoStringAndFallBackToItsFirstWord) {
  // "rust title=..." names no grammar as a whole; its first word does. The class keeps the
  // whole info string, escaped as an attribute value.
  const std::string html = body("```rust title=\"x\"\nfn main() {}\n```\n\n    indented\n");
  EXPECT_TRUE(html.starts_with("<pre class=\"code-block\"><code class=\"language-rust title=&quot;x&quot;\">")) << html;
  EXPECT_NE(html.find("</code></pre>\n<pre class=\"code-block\"><code><span style=\"color:#323232;\">indented\n"
                      "</span></code></pre>\n"),
            std::string::npos)
      << html;
  const std::string rust = body("```rust\nfn main() {}\n```\n");
  // Highlighting a Rust line wraps its tokens in spans, so the block holds more than eight tags.
  EXPECT_GT(std::count(rust.begin(), rust.end(), '<'), 8) << rust;
  // Returns the text between the end of the first <code …> tag and the first </pre>, which is the
  // highlighted lines of the first block.
  auto lines = [](const std::string& page) {
    const std::size_t start = page.find('>', page.find("<code")) + 1;
    return page.substr(start, page.find("</pre>") - start);
  };
  // The info string "rust title=…" highlights as its first word does, so both blocks give the same
  // lines.
  EXPECT_EQ(lines(html), lines(rust));
}

TEST(RenderMarkdown, DarkPageDrawsCodeInDarkColours) {
  const std::string source = "```\nx\n```\n\n`y`\n";
  const auto dark = render_markdown(source, Theme::Dark);
  EXPECT_NE(dark.body_html.find("<span style=\"color:#e6edf3;\">x\n</span>"), std::string::npos) << dark.body_html;
  EXPECT_EQ(dark.html, "<style>" + std::string(theme_style_sheet(Theme::Dark)) + "</style>\n" + dark.body_html);
  // The default theme draws the same code line in a different colour from the dark theme.
  EXPECT_NE(body(source).find("<span style=\"color:#323232;\">x\n</span>"), std::string::npos);
}

TEST(RenderMarkdown, MathInsideCodeStaysWithTheCode) {
  EXPECT_EQ(body("`$x$`"), "<p><code>$x$</code></p>\n");
  // Code blocks in containers, with and without NUL bytes (which the parser replaces, so
  // its offsets no longer match the source), and with math outside that forces a re-parse.
  const std::string sources[] = {
      "```\n$x$\n```\n",
      "> ```\n> $x$\n> ```\n",
      "- item\n\n      $x$\n",
      std::string("\0\n```\n$x$\n```\n", 12),
      "```\n$x$\n```\n\n$y$\n",
  };
  for (const std::string& source : sources) {
    const std::string html = body(source);
    // The literal $x$ survives in code blocks inside quotes and lists, after NUL bytes, and next
    // to math that is extracted.
    EXPECT_NE(html.find("$x$"), std::string::npos) << html;
    EXPECT_EQ(html.find("data-math=\"x\""), std::string::npos) << html;
  }
  // Math outside the code block is still rendered next to the code block.
  EXPECT_NE(body("```\n$x$\n```\n\n$y$\n").find("data-math=\"y\""), std::string::npos);
}

}  // namespace
}  // namespace quillo::render
