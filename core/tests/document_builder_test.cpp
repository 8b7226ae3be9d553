/*
 * Tests DocumentBuilder directly by feeding it hand-made event lists and comparing the result
 * through tree_text, or through node counts and queries where the tree is too large to print. They
 * cover nesting, list ordering, code block text, containers without a node, image alt text, stray
 * ends, text ownership and depth far beyond the call stack.
 */
#include "document_builder.hpp"
#include "tree_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillo::core {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::TagKind;
using testing::tree_text;

// Feeds every event in order and finishes, as parse_document does with the parser's stream.
Document build(const std::vector<Event>& events) {
  DocumentBuilder builder;
  for (const Event& event : events) builder.add(event);
  return std::move(builder).finish();
}

Event text(std::string_view value) { return Event::leaf(EventKind::Text, std::string(value)); }
// Passes default tag data when none is given, for tags whose Start carries nothing.
Event start(TagKind tag, markdown::TagData data = {}) { return Event::start(tag, std::move(data)); }
Event end(TagKind tag) { return Event::end(tag); }
markdown::Link link_data(std::string_view url, std::string_view title = {}) {
  // An inline link with the given url and title; the last member is left default.
  return {markdown::LinkKind::Inline, std::string(url), std::string(title), {}};
}
markdown::Heading heading(std::uint8_t level) {
  markdown::Heading data;
  data.level = level;
  return data;
}
markdown::List list(std::optional<std::uint64_t> start_number) {
  markdown::List data;
  data.start = start_number;
  return data;
}
markdown::CodeBlock fence(std::string_view info) {
  return {markdown::CodeBlockKind::Fenced, std::string(info)};
}

TEST(DocumentBuilder, NoEventsGiveAnEmptyDocument) {
  const Document document = build({});
  // With nothing added, finish still sets an empty roots run and makes no nodes.
  EXPECT_TRUE(document.roots().empty());
  EXPECT_EQ(document.node_count(), 0u);
}

TEST(DocumentBuilder, ContainersNestAndLeavesLandInTheInnermostOpenNode) {
  const Document document = build({
      start(TagKind::Heading, heading(2)), text("Title"), end(TagKind::Heading),
      start(TagKind::Paragraph), text("a "), start(TagKind::Emphasis), text("b"), end(TagKind::Emphasis),
      Event::leaf(EventKind::SoftBreak), start(TagKind::Strong), Event::leaf(EventKind::Code, "c"),
      end(TagKind::Strong), Event::leaf(EventKind::HardBreak), Event::leaf(EventKind::InlineHtml, "<br>"),
      start(TagKind::Link, link_data("x.md", "T")), text("d"), end(TagKind::Link), end(TagKind::Paragraph),
      Event::leaf(EventKind::Rule),
  });
  // Leaves go to whichever node is innermost: the Code lands in Strong, the Html and the Link in
  // the Paragraph, and the Rule at the top level.
  EXPECT_EQ(tree_text(document),
            R"(Heading(2)["Title"] Paragraph["a " Emphasis["b"] SoftBreak Strong[Code("c")] HardBreak )"
            R"(Html("<br>") Link("x.md","T")["d"]] Rule)");
}

TEST(DocumentBuilder, ListsKeepWhetherTheyAreOrdered) {
  const Document document = build({
      start(TagKind::List, list(3)), start(TagKind::Item), text("a"), end(TagKind::Item),
      end(TagKind::List), start(TagKind::List, list(std::nullopt)), start(TagKind::Item), text("b"),
      end(TagKind::Item), end(TagKind::List),
  });
  // list(3) carries a start number and so prints as ordered; nullopt prints as a plain list.
  EXPECT_EQ(tree_text(document), R"(List(ordered)[Item["a"]] List[Item["b"]])");
}

TEST(DocumentBuilder, CodeBlocksCollectTheirTextAndDropTrailingLineFeedsOnly) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    const char* expected;
  };
  // The cases show joined pieces, every trailing LF removed, a CR kept, an empty block, and an
  // indented block whose info is ignored.
  const std::vector<Case> cases = {
      {"pieces join", {start(TagKind::CodeBlock, fence("js")), text("a\n"), text("b\n"), end(TagKind::CodeBlock)},
       R"(CodeBlock("js","a\nb"))"},
      {"every trailing LF goes", {start(TagKind::CodeBlock, fence("")), text("a\n\n\n"), end(TagKind::CodeBlock)},
       R"(CodeBlock("","a"))"},
      {"CR stays", {start(TagKind::CodeBlock, fence("")), text("a\r\n"), end(TagKind::CodeBlock)},
       R"(CodeBlock("","a\r"))"},
      {"empty", {start(TagKind::CodeBlock, fence("mermaid")), end(TagKind::CodeBlock)},
       R"(CodeBlock("mermaid",""))"},
      {"indented has no language",
       {start(TagKind::CodeBlock, markdown::CodeBlock{markdown::CodeBlockKind::Indented, "x"}), text("k\n"),
        end(TagKind::CodeBlock)},
       R"(CodeBlock("","k"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_text(build(c.events)), c.expected) << c.name;
}

TEST(DocumentBuilder, ContainersWithoutANodeLendTheirContentToTheEnclosingNode) {
  // Tables, strikethrough, HTML blocks and footnote definitions open no node, so their content
  // attaches to whatever is open outside them, here the top level or the BlockQuote; the footnote
  // reference leaves nothing at all.
  const Document document = build({
      start(TagKind::Table, markdown::Table{}), start(TagKind::TableHead), start(TagKind::TableCell), text("h"),
      end(TagKind::TableCell), end(TagKind::TableHead), start(TagKind::TableRow), start(TagKind::TableCell),
      start(TagKind::Strikethrough), text("c"), end(TagKind::Strikethrough), end(TagKind::TableCell),
      end(TagKind::TableRow), end(TagKind::Table),
      start(TagKind::BlockQuote, markdown::BlockQuote{}), start(TagKind::HtmlBlock),
      Event::leaf(EventKind::Html, "<div>\n"), end(TagKind::HtmlBlock), end(TagKind::BlockQuote),
      start(TagKind::Paragraph), text("n"), Event::leaf(EventKind::FootnoteReference, "1"), end(TagKind::Paragraph),
      start(TagKind::FootnoteDefinition, markdown::FootnoteDefinition{"1"}), start(TagKind::Paragraph), text("f"),
      end(TagKind::Paragraph), end(TagKind::FootnoteDefinition),
  });
  EXPECT_EQ(tree_text(document), R"("h" "c" BlockQuote[Html("<div>\n")] Paragraph["n"] Paragraph["f"])");
}

TEST(DocumentBuilder, ImagesKeepThePlainTextOfTheirDescriptionAndDropItsNodes) {
  // The description holds Text, Emphasis, SoftBreak and Code; only Text and Code reach the alt,
  // and the SoftBreak adds no space.
  const Document document = build({
      start(TagKind::Paragraph), start(TagKind::Image, link_data("p.png", "t")), text("a "),
      start(TagKind::Emphasis), text("b"), end(TagKind::Emphasis), Event::leaf(EventKind::SoftBreak),
      Event::leaf(EventKind::Code, " c"), end(TagKind::Image), text("z"), end(TagKind::Paragraph),
  });
  EXPECT_EQ(tree_text(document), R"(Paragraph[Image("p.png","a b c","t") "z"])");
  // Three nodes survive: the Paragraph, the Image and "z", which takes the arena slot freed when
  // the description's nodes were truncated.
  EXPECT_EQ(document.node_count(), 3u);
}

TEST(DocumentBuilder, AnImageWithoutLinkDataStillGetsItsAltText) {
  // Without data the Image has null details, so close creates an entry just for the alt while url
  // and title stay empty.
  const Document document = build({start(TagKind::Image), text("a"), end(TagKind::Image)});
  EXPECT_EQ(tree_text(document), R"(Image("","a",""))");
}

TEST(DocumentBuilder, StrayEndsAreIgnoredAndOpenNodesCloseAtTheEnd) {
  // The leading End Paragraph finds nothing open and End Emphasis does not match the open
  // Paragraph, so both are skipped; finish then closes the Paragraph and the BlockQuote.
  const Document document = build({
      end(TagKind::Paragraph), start(TagKind::BlockQuote, markdown::BlockQuote{}), start(TagKind::Paragraph),
      text("a"), end(TagKind::Emphasis),
  });
  EXPECT_EQ(tree_text(document), R"(BlockQuote[Paragraph["a"]])");
}

TEST(DocumentBuilder, TextsAreOwnedCopies) {
  std::string source = "original";
  DocumentBuilder builder;
  builder.add(Event::leaf(EventKind::Text, markdown::CowStr(std::string_view(source))));
  Document document = std::move(builder).finish();
  // The source is overwritten after finish and the document moved, yet the text must still read
  // "original".
  source.assign(source.size(), 'x');
  const Document moved = std::move(document);
  EXPECT_EQ(moved.node(moved.roots()[0]).text, "original");
}

// 100,000 levels would overflow the call stack of any recursive builder, walk or
// destructor; every one of them must cope with it.
constexpr int kDeepNesting = 100'000;

TEST(DocumentBuilder, HundredThousandNestedBlockQuotesAreBuiltWalkedAndFreed) {
  DocumentBuilder builder;
  for (int i = 0; i < kDeepNesting; ++i) builder.add(start(TagKind::BlockQuote, markdown::BlockQuote{}));
  builder.add(start(TagKind::CodeBlock, fence("mermaid")));
  builder.add(text("graph TD\n"));
  builder.add(end(TagKind::CodeBlock));
  for (int i = 0; i < kDeepNesting; ++i) builder.add(end(TagKind::BlockQuote));
  auto document = std::make_unique<Document>(std::move(builder).finish());
  // One node per quote plus the code block; the buffered code text makes no node of its own.
  EXPECT_EQ(document->node_count(), kDeepNesting + 1u);
  std::size_t visited = 0;
  // walk_document enters every BlockQuote, so it reaches the code block at the bottom.
  walk_document(*document, [&](const Node&) { ++visited; });
  EXPECT_EQ(visited, kDeepNesting + 1u);
  EXPECT_EQ(mermaid_sources(*document), std::vector<std::string_view>{"graph TD"});
  document.reset();
}

TEST(DocumentBuilder, HundredThousandNestedListsAndEmphasisGiveTheirPlainText) {
  DocumentBuilder builder;
  for (int i = 0; i < kDeepNesting; ++i) {
    builder.add(start(TagKind::List, list(std::nullopt)));
    builder.add(start(TagKind::Item));
  }
  for (int i = 0; i < kDeepNesting; ++i) builder.add(start(TagKind::Emphasis));
  builder.add(text("deep"));
  // Left open on purpose: finish() closes all of them.
  const Document document = std::move(builder).finish();
  // Each level adds a List and an Item, each Emphasis adds one more, plus the final text: 3 ×
  // 100,000 + 1.
  EXPECT_EQ(document.node_count(), 3u * kDeepNesting + 1);
  // From the roots plain_text enters only inline markup, so it stops at the outer List and finds
  // nothing.
  EXPECT_EQ(plain_text(document, document.roots()), "");
  const Node* node = &document.node(document.roots()[0]);
  while (node->kind != NodeKind::Emphasis) node = &document.node(document.children(*node)[0]);
  // From there the walk enters all 100,000 Emphasis levels and finds the text.
  EXPECT_EQ(plain_text(document, document.children(*node)), "deep");
}

}  // namespace
}  // namespace quillo::core
