/*
 * Tests parse_document and the queries end to end on Markdown text, mostly by comparing tree_text
 * output. They pin which syntax becomes which node, what code blocks keep, that large and deeply
 * nested inputs come through whole, and that odd bytes are carried into the text.
 */
#include "quillo/core/ast.hpp"
#include "tree_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::core {
namespace {

using testing::TextRuns;
using testing::tree_text;

// Prints with TextRuns::Joined, the form every expected tree below is written in.
std::string tree_of(std::string_view markdown) { return tree_text(parse_document(markdown), TextRuns::Joined); }

TEST(ParseDocument, EmptyTextGivesAnEmptyDocument) {
  EXPECT_TRUE(parse_document("").roots().empty());
  // Blank lines and spaces alone produce no block.
  EXPECT_TRUE(parse_document("\n\n  \n").roots().empty());
}

TEST(ParseDocument, BuildsTheModelledNodes) {
  struct Case {
    const char* name;
    const char* markdown;
    const char* tree;
  };
  // Table cells, strikethrough and footnotes show up only as text in the enclosing node, while
  // task lists, math and heading attributes stay literal because those options are off; front
  // matter parses as a rule and a setext heading.
  const std::vector<Case> cases = {
      {"atx and setext headings", "# One\n\nTwo\n---\n", R"(Heading(1)["One"] Heading(2)["Two"])"},
      {"inline markup", "a *b* **c** `d`  \ne\nf",
       R"(Paragraph["a " Emphasis["b"] " " Strong["c"] " " Code("d") HardBreak "e" SoftBreak "f"])"},
      {"links", "[t](u.md \"T\") <https://x.org>",
       R"(Paragraph[Link("u.md","T")["t"] " " Link("https://x.org","")["https://x.org"]])"},
      {"reference link", "[r][k]\n\n[k]: /dest\n", R"(Paragraph[Link("/dest","")["r"]])"},
      {"lists", "1. a\n2. b\n\n- c\n", R"(List(ordered)[Item["a"] Item["b"]] List[Item["c"]])"},
      {"quote and rule", "> q\n\n***\n", R"(BlockQuote[Paragraph["q"]] Rule)"},
      {"raw html", "<div>\nx\n</div>\n\na <b>c</b>",
       R"(Html("<div>\n") Html("x\n") Html("</div>\n") Paragraph["a " Html("<b>") "c" Html("</b>")])"},
      {"image alt is plain text", "![a *b* `c`](p.png \"t\")", R"(Paragraph[Image("p.png","a b c","t")])"},
      {"table cells belong to the enclosing node", "| a | b |\n|---|---|\n| c | d |\n", R"("abcd")"},
      {"table in a quote", "> | h |\n> |---|\n> | *x* |\n", R"(BlockQuote["h" Emphasis["x"]])"},
      {"strikethrough lends its text", "~~gone~~ kept", R"(Paragraph["gone kept"])"},
      {"footnotes leave no node", "n[^1]\n\n[^1]: note\n", R"(Paragraph["n"] Paragraph["note"])"},
      {"task lists are off", "- [ ] milk\n", R"(List[Item["[ ] milk"]])"},
      {"math is off", "$x$ and $$y$$", R"(Paragraph["$x$ and $$y$$"])"},
      {"front matter is a rule and a setext heading", "---\ntitle: x\nlang: en\n---\n",
       R"(Rule Heading(2)["title: x" SoftBreak "lang: en"])"},
      {"heading attributes are off", "# T {#id}\n", R"(Heading(1)["T {#id}"])"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.markdown), c.tree) << c.name;
}

TEST(ParseDocument, CodeBlocksKeepInfoAndTextWithoutTrailingLineFeeds) {
  struct Case {
    const char* markdown;
    const char* tree;
  };
  // The info string is kept whole with escapes and entities resolved, so "a\_b &amp; c" becomes
  // "a_b & c"; blank lines before the closing fence go with the final LF.
  const std::vector<Case> cases = {
      {"```js title\nlet a;\n```\n", R"(CodeBlock("js title","let a;"))"},
      {"```\nx\n\n\n```\n", R"(CodeBlock("","x"))"},
      {"```py\n```\n", R"(CodeBlock("py",""))"},
      {"    indented\n", R"(CodeBlock("","indented"))"},
      {"```a\\_b &amp; c\nx\n```\n", R"(CodeBlock("a_b & c","x"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.markdown), c.tree) << c.markdown;
}

// Enough nodes to fill many chunks of the node arena; every node and the texts kept
// beside it must still read back right, also after the document has been moved.
TEST(ParseDocument, LargeDocumentsKeepEveryNodeAndItsTexts) {
  constexpr int kSections = 10'000;
  std::string markdown;
  for (int i = 0; i < kSections; ++i) {
    const std::string n = std::to_string(i);
    // Each section yields three roots: a heading, a paragraph with link, space and image, and a
    // code block, so 10,000 sections make 30,000 roots.
    markdown += "## H" + n + "\n\n[l" + n + "](u" + n + " \"t" + n + "\") ![a" + n + "](p" + n + ")\n\n```c" + n + "\nx\n```\n\n";
  }
  Document parsed = parse_document(markdown);
  // Reading back after a move checks that nodes, details and text blocks went with the document.
  const Document document = std::move(parsed);
  const auto roots = document.roots();
  ASSERT_EQ(roots.size(), 3u * kSections);
  for (int i = 0; i < kSections; ++i) {
    const std::string n = std::to_string(i);
    const Node& heading = document.node(roots[3 * i]);
    EXPECT_EQ(heading.level, 2);
    EXPECT_EQ(plain_text(document, document.children(heading)), "H" + n);
    const auto inlines = document.children(document.node(roots[3 * i + 1]));
    // The paragraph's inlines are the Link, the " " text run and the Image, so the image sits at
    // index 2.
    ASSERT_EQ(inlines.size(), 3u);
    const Node& link = document.node(inlines[0]);
    EXPECT_EQ(link.url(), "u" + n);
    EXPECT_EQ(link.title(), "t" + n);
    const Node& image = document.node(inlines[2]);
    EXPECT_EQ(image.url(), "p" + n);
    EXPECT_EQ(image.alt(), "a" + n);
    const Node& code = document.node(roots[3 * i + 2]);
    EXPECT_EQ(code.lang(), "c" + n);
    EXPECT_EQ(code.text, "x");
  }
}

TEST(MermaidSources, FirstWordOfTheInfoStringDecidesAtAnyDepth) {
  // Only A, B, C and D qualify: the capitalised and the prefixed info strings fail the first-word
  // test, the table gives no code block, and the indented block has no info string even though its
  // text is mermaid.
  const Document document = parse_document(
      "```mermaid\nA\n```\n\n"
      "```mermaid title\nB\n```\n\n"
      "```Mermaid\nno\n```\n\n"
      "```mermaidx\nno\n```\n\n"
      "> ```mermaid\n> C\n> ```\n\n"
      "- item\n\n  ```mermaid\n  D\n  ```\n\n"
      "| t |\n|---|\n| x |\n\n"
      "    mermaid\n");
  EXPECT_EQ(mermaid_sources(document), (std::vector<std::string_view>{"A", "B", "C", "D"}));
}

TEST(PlainText, JoinsTextAndCodeThroughInlineMarkupOnly) {
  const Document document = parse_document("a *b **c*** `d` [e](x) ![f](y) <i>g</i>\nh  \ni\n\n# not\n");
  // The image and the HTML give nothing, so the spaces on either side of the image end up side by
  // side, and the breaks add nothing, so g, h and i run together.
  EXPECT_EQ(plain_text(document, document.children(document.node(document.roots()[0]))), "a b c d e  ghi");
  // From the roots the Paragraph and the Heading are blocks and are not entered, so the result is
  // empty.
  EXPECT_EQ(plain_text(document, document.roots()), "");
}

// Nesting beyond any call stack: the parser, the builder, the walks and the
// destructor must all get through without recursing per level.
TEST(ParseDocument, HundredThousandNestedBlockQuotes) {
  // Each > opens a quote, and the fence opened in the innermost one is the single mermaid block.
  auto document = std::make_unique<Document>(parse_document(std::string(100'000, '>') + " ```mermaid\n"));
  std::size_t quotes = 0;
  walk_document(*document, [&](const Node& node) { quotes += node.kind == NodeKind::BlockQuote; });
  // All 100,000 markers became BlockQuote nodes.
  EXPECT_EQ(quotes, 100'000u);
  EXPECT_EQ(mermaid_sources(*document).size(), 1u);
  document.reset();
}

TEST(ParseDocument, HundredThousandNestedListItems) {
  std::string markdown;
  for (int i = 0; i < 100'000; ++i) markdown += "- ";
  auto document = std::make_unique<Document>(parse_document(markdown + "*deep*\n"));
  std::size_t items = 0;
  walk_document(*document, [&](const Node& node) { items += node.kind == NodeKind::Item; });
  // Each level is a list and an item; the parser stops opening containers at its
  // nesting limit and keeps the rest as text, so fewer levels than markers are built.
  EXPECT_GE(items, 50'000u);
  document.reset();
}

TEST(ParseDocument, InvalidUtf8AndNulBytesAreKept) {
  // The explicit length keeps the embedded NUL, where a C string would end.
  const Document document = parse_document(std::string("# \xFF\xC3 x\0y\n", 9));
  ASSERT_EQ(document.roots().size(), 1u);
  const std::string text = plain_text(document, document.children(document.node(document.roots()[0])));
  // The invalid bytes come through unchanged at the start of the heading text.
  EXPECT_EQ(text.substr(0, 4), "\xFF\xC3 x");
  EXPECT_EQ(text.size(), 8u);  // the NUL became U+FFFD
}

}  // namespace
}  // namespace quillo::core
