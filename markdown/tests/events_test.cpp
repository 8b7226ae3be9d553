// The event stream: what the parser yields for each construct and option.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quillo/markdown/html.hpp"
#include "quillo/markdown/markdown.hpp"

namespace quillo::markdown {
namespace {

// Gives each TagKind the short label that describe() prints; a heading prints as "h" whatever its
// level, so levels never show in the stream pictures and are checked through heading() instead.
// The "?" after the switch is reached only for a value outside the listed enumerators.
std::string_view tag_name(TagKind tag) {
  switch (tag) {
    case TagKind::Paragraph: return "p";
    case TagKind::Heading: return "h";
    case TagKind::BlockQuote: return "quote";
    case TagKind::CodeBlock: return "code";
    case TagKind::HtmlBlock: return "html";
    case TagKind::List: return "list";
    case TagKind::Item: return "item";
    case TagKind::FootnoteDefinition: return "fndef";
    case TagKind::Table: return "table";
    case TagKind::TableHead: return "thead";
    case TagKind::TableRow: return "tr";
    case TagKind::TableCell: return "cell";
    case TagKind::Emphasis: return "em";
    case TagKind::Strong: return "strong";
    case TagKind::Strikethrough: return "del";
    case TagKind::Link: return "a";
    case TagKind::Image: return "img";
    case TagKind::DefinitionList: return "dl";
    case TagKind::DefinitionListTitle: return "dt";
    case TagKind::DefinitionListDefinition: return "dd";
    case TagKind::MetadataBlock: return "meta";
  }
  return "?";
}

// A compact picture of the stream: "<p>text</p>" with leaf kinds in brackets.
std::string describe(std::string_view markdown, const Options& options = {}) {
  // The picture is built in stream order, one piece per event, until next() yields an empty
  // result.
  std::string out;
  Parser parser(markdown, options);
  while (auto e = parser.next()) {
    switch (e->kind) {
      // Start and End print only the tag label and none of the event's data, such as link targets
      // or list starts; the separate TESTs below check that data.
      case EventKind::Start: out += "<" + std::string(tag_name(e->tag)) + ">"; break;
      case EventKind::End: out += "</" + std::string(tag_name(e->tag)) + ">"; break;
      // Text is appended bare, so two adjacent Text events look the same here as one;
      // AdjacentSourceTextIsOneEvent checks where text splits.
      case EventKind::Text: out += e->text.view(); break;
      case EventKind::Code: out += "[code:" + std::string(e->text.view()) + "]"; break;
      case EventKind::InlineHtml: out += "[ihtml:" + std::string(e->text.view()) + "]"; break;
      case EventKind::Html: out += "[html:" + std::string(e->text.view()) + "]"; break;
      case EventKind::SoftBreak: out += "[soft]"; break;
      case EventKind::HardBreak: out += "[hard]"; break;
      case EventKind::Rule: out += "[rule]"; break;
      case EventKind::FootnoteReference: out += "[fn:" + std::string(e->text.view()) + "]"; break;
      // A task marker prints as "[x]" or "[ ]" from checked. With tasklists off, the same
      // characters come through as plain text, which is why task_list_off still shows "[x] done".
      case EventKind::TaskListMarker: out += e->checked ? "[x]" : "[ ]"; break;
      case EventKind::InlineMath: out += "[math:" + std::string(e->text.view()) + "]"; break;
      case EventKind::DisplayMath: out += "[dmath:" + std::string(e->text.view()) + "]"; break;
    }
  }
  return out;
}

// Turns option names into Options through enable(). An unknown name records a non-fatal failure
// that names it, but the Options are still returned with that option off. An empty list gives
// default Options.
Options with(std::initializer_list<std::string_view> names) {
  Options o;
  for (auto n : names) EXPECT_TRUE(o.enable(n)) << n;
  return o;
}

// One row of the table-driven test: a test name, the input, the option names to enable and the
// describe() picture expected.
struct Case {
  std::string_view name;
  std::string_view markdown;
  std::initializer_list<std::string_view> options;
  std::string_view events;
  // Makes googletest print only the case name, not the whole struct, when it reports a parameter.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class EventStream : public testing::TestWithParam<Case> {};

TEST_P(EventStream, MatchesExpectedEvents) {
  const Case& c = GetParam();
  // The input is streamed into the failure message so a mismatch shows the markdown that caused
  // it.
  EXPECT_EQ(describe(c.markdown, with(c.options)), c.events) << c.markdown;
}

// Every name must be unique and usable as a test name, since the generator at
// INSTANTIATE_TEST_SUITE_P uses it as the test's name. Example: in "- a\n\n- b" the blank line
// between items makes the list loose, so each item holds a <p>; without it, as in "- a\n- b", the
// item text comes straight inside <item>.
const Case kCases[] = {
    {"empty_text_has_no_events", "", {}, ""},
    {"paragraph_with_soft_break", "a\nb", {}, "<p>a[soft]b</p>"},
    {"hard_break_from_two_spaces", "a  \nb", {}, "<p>a[hard]b</p>"},
    {"emphasis_nests", "*a **b***", {}, "<p><em>a <strong>b</strong></em></p>"},
    {"tight_list_items_have_no_paragraph", "- a\n- b", {}, "<list><item>a</item><item>b</item></list>"},
    {"loose_list_items_keep_paragraphs", "- a\n\n- b", {},
     "<list><item><p>a</p></item><item><p>b</p></item></list>"},
    {"fenced_code_text_per_line", "```rust\nx\ny\n```", {}, "<code>x\ny\n</code>"},
    {"code_lines_in_a_quote_lose_the_markers", "> ```\n> a\n>\n> b\n> ```\nc", {},
     "<quote><code>a\n\nb\n</code></quote><p>c</p>"},
    {"code_lines_in_an_item_keep_a_blank_line", "- ```\n  a\n\n  b\n  ```", {},
     "<list><item><code>a\n\nb\n</code></item></list>"},
    {"code_line_after_a_split_tab_keeps_its_spaces", "-\t\tx\n\n \t\ty", {},
     "<list><item><code>  x\n\n  y\n</code></item></list>"},
    {"code_lines_end_in_line_feeds_after_crlf", "```\r\na\r\nb\r\n```\r\n", {}, "<code>a\nb\n</code>"},
    {"code_block_unclosed_at_the_end", "```\na\nb", {}, "<code>a\nb\n</code>"},
    {"html_block_lines", "<div>\nhi\n</div>", {}, "<html>[html:<div>\n][html:hi\n][html:</div>\n]</html>"},
    {"inline_html_and_code", "a <b> `c`", {}, "<p>a [ihtml:<b>] [code:c]</p>"},
    {"thematic_break", "***", {}, "[rule]"},
    {"entity_decoded", "&amp;", {}, "<p>&</p>"},
    {"table_head_holds_cells_directly", "|a|b|\n|-|-|\n|c|d|", {"tables"},
     "<table><thead><cell>a</cell><cell>b</cell></thead><tr><cell>c</cell><cell>d</cell></tr></table>"},
    {"table_short_row_padded", "|a|b|\n|-|-|\n|c|", {"tables"},
     "<table><thead><cell>a</cell><cell>b</cell></thead><tr><cell>c</cell><cell></cell></tr></table>"},
    {"tables_off_keeps_pipes", "|a|\n|-|", {}, "<p>|a|[soft]|-|</p>"},
    {"footnote_reference_and_definition", "x[^n]\n\n[^n]: note", {"footnotes"},
     "<p>x[fn:n]</p><fndef><p>note</p></fndef>"},
    {"undefined_footnote_stays_text", "x[^n]", {"footnotes"}, "<p>x[^n]</p>"},
    {"strikethrough", "~~a~~", {"strikethrough"}, "<p><del>a</del></p>"},
    {"task_list_marker", "- [x] done\n- [ ] todo", {"tasklists"},
     "<list><item>[x]done</item><item>[ ]todo</item></list>"},
    {"task_list_off", "- [x] done", {}, "<list><item>[x] done</item></list>"},
    {"smart_quotes_and_dashes", "\"a\" -- b...", {"smart_punct"}, "<p>\u201Ca\u201D \u2013 b\u2026</p>"},
    {"heading_attributes_removed_from_text", "# T {#id .c}", {"heading_attributes"}, "<h>T</h>"},
    {"yaml_metadata_block", "---\nt: 1\n---\nx", {"yaml_metadata"}, "<meta>t: 1\n</meta><p>x</p>"},
    {"pluses_metadata_block", "+++\nt = 1\n+++\n", {"pluses_metadata"}, "<meta>t = 1\n</meta>"},
    {"metadata_off_is_rule_and_heading", "---\nt: 1\n---\n", {}, "[rule]<h>t: 1</h>"},
    {"inline_and_display_math", "$a$ $$b$$", {"math"}, "<p>[math:a] [dmath:b]</p>"},
    {"gfm_alert_line_removed", "> [!NOTE]\n> hi", {"gfm"}, "<quote><p>hi</p></quote>"},
    {"definition_list", "term\n: def", {"definition_list"}, "<dl><dt>term</dt><dd>def</dd></dl>"},
    {"image_description_events", "![a *b*](u)", {}, "<p><img>a <em>b</em></img></p>"},
};

// Names each generated test after its Case, e.g.
// Parser/EventStream.MatchesExpectedEvents/strikethrough.
INSTANTIATE_TEST_SUITE_P(Parser, EventStream, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parser, HeadingDataCarriesLevelIdClassesAndAttributes) {
  // The brace block holds an id, two classes and two attributes: k=v and flag, which has no value.
  // The block is removed from the heading text.
  Parser parser("## T {#top .a .b k=v flag}", with({"heading_attributes"}));
  auto start = parser.next();
  ASSERT_TRUE(start && start->is_start(TagKind::Heading));
  const Heading& h = start->heading();
  EXPECT_EQ(h.level, 2);
  // Asserted first because id is dereferenced on the next line.
  ASSERT_TRUE(h.id);
  EXPECT_EQ(h.id->view(), "top");
  ASSERT_EQ(h.classes.size(), 2u);
  EXPECT_EQ(h.classes[1].view(), "b");
  ASSERT_EQ(h.attributes.size(), 2u);
  EXPECT_EQ(h.attributes[0].key.view(), "k");
  // Only the first attribute's key and value are checked; the valueless flag counts only toward
  // the size of 2.
  EXPECT_EQ(h.attributes[0].value->view(), "v");
}

// For each input, the first event is the paragraph start and the second must be the link start.
// The autolink and email cases expect the destination without its angle brackets and an empty
// title.
TEST(Parser, LinkDataByKind) {
  struct LinkCase {
    std::string_view markdown;
    LinkKind kind;
    std::string_view destination;
    std::string_view title;
  };
  const LinkCase cases[] = {
      {"[a](/u \"t\")", LinkKind::Inline, "/u", "t"},
      {"[a]\n\n[a]: /r 'x'", LinkKind::Reference, "/r", "x"},
      {"<https://e.org>", LinkKind::Autolink, "https://e.org", ""},
      {"<me@e.org>", LinkKind::Email, "me@e.org", ""},
  };
  for (const auto& c : cases) {
    Parser parser(c.markdown, {});
    parser.next();  // paragraph
    auto link = parser.next();
    ASSERT_TRUE(link && link->is_start(TagKind::Link)) << c.markdown;
    EXPECT_EQ(link->link().kind, c.kind) << c.markdown;
    EXPECT_EQ(link->link().destination.view(), c.destination) << c.markdown;
    EXPECT_EQ(link->link().title.view(), c.title) << c.markdown;
  }
}

TEST(Parser, ListStartAndAlertAndAlignmentData) {
  // collect() returns every event in order, so events[0] is the outer block's start. An ordered
  // list carries its start number (3 here); a bullet list's start tests false.
  auto events = Parser("3. a", {}).collect();
  EXPECT_EQ(events[0].list().start, 3u);
  events = Parser("- a", {}).collect();
  EXPECT_FALSE(events[0].list().start);
  // The alert marker is written in lower case here and still gives AlertKind::Warning.
  events = Parser("> [!warning]\n> x", with({"gfm"})).collect();
  EXPECT_EQ(events[0].block_quote().alert, AlertKind::Warning);
  // Alignments come from the delimiter row: ":-" left, ":-:" centre, "-:" right, one per column.
  events = Parser("|a|b|c|\n|:-|:-:|-:|", with({"tables"})).collect();
  EXPECT_EQ(events[0].table().alignments,
            (std::vector<Alignment>{Alignment::Left, Alignment::Center, Alignment::Right}));
}

// Text split only at delimiters that matched nothing comes out as one event; text the
// parser changed, or that skips source bytes (an escape's backslash), stays apart.
TEST(Parser, AdjacentSourceTextIsOneEvent) {
  struct TextCase {
    std::string_view markdown;
    std::vector<std::string_view> texts;
  };
  // Worked splits: the escape drops its backslash, giving "a" and "_b"; the entity turns "&amp;"
  // into "&" between "a" and "b"; in "**a*" one star pairs with the closer and the leftover "*" is
  // a Text event before the emphasis start.
  const TextCase cases[] = {
      {"snake_case_name and *lone [bracket", {"snake_case_name and *lone [bracket"}},
      {"a\\_b", {"a", "_b"}},
      {"a&amp;b", {"a", "&", "b"}},
      {"x *y* z", {"x ", "y", " z"}},
      {"**a*", {"*", "a"}},
  };
  for (const TextCase& c : cases) {
    std::vector<std::string> texts;
    Parser parser(c.markdown, Options{});
    while (auto e = parser.next()) {
      // Only Text events are gathered; starts, ends and other leaves just separate them.
      if (e->kind == EventKind::Text) texts.emplace_back(e->text.view());
    }
    EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end())) << c.markdown;
  }
}

TEST(Parser, CodeBlockInfoIsWholeUnescapedString) {
  // The info string is everything after the fence with its escape resolved: "mermaid title\\!"
  // becomes "mermaid title!", keeping the word after the language.
  auto events = Parser("``` mermaid title\\!\nx\n```", {}).collect();
  EXPECT_EQ(events[0].code_block().kind, CodeBlockKind::Fenced);
  EXPECT_EQ(events[0].code_block().info.view(), "mermaid title!");
  // Four leading spaces make an indented block, which has no info string.
  events = Parser("    x", {}).collect();
  EXPECT_EQ(events[0].code_block().kind, CodeBlockKind::Indented);
  EXPECT_TRUE(events[0].code_block().info.empty());
}

// Thousands of blocks: the block tree spans many chunks of its arena, and the data
// kept beside it (info strings, footnote names, table alignments) must still match
// block for block. The events outlive the parser.
TEST(Parser, BlockDataStaysWithItsBlockInLargeDocuments) {
  constexpr int kSections = 3'000;
  std::string source;
  for (int i = 0; i < kSections; ++i) {
    const std::string n = std::to_string(i);
    // Each section adds one fenced block with info "lang<i>", one two-column table and one
    // footnote definition "n<i>". Odd sections also add an entity and an escape to the info, so,
    // e.g., section 1's info must decode to "lang1 a&b!".
    source += "```lang" + n + (i % 2 ? " a&amp;b\\!" : "") + "\nx\n```\n\n|a|b|\n|:-|-:|\n\n[^n" + n + "]: note\n\n";
  }
  // The Parser is a temporary, gone once collect() returns, so every view read below comes from
  // the collected events alone.
  const auto events = Parser(source, with({"tables", "footnotes"})).collect();
  int code_blocks = 0, tables = 0, footnotes = 0;
  for (const Event& event : events) {
    if (event.is_start(TagKind::CodeBlock)) {
      // The post-increment gives this block's zero-based index, whose parity decides whether the
      // decoded suffix is expected.
      const std::string n = std::to_string(code_blocks++);
      EXPECT_EQ(event.code_block().info.view(), "lang" + n + (std::stoi(n) % 2 ? " a&b!" : ""));
    } else if (event.is_start(TagKind::Table)) {
      ++tables;
      EXPECT_EQ(event.table().alignments, (std::vector<Alignment>{Alignment::Left, Alignment::Right}));
    } else if (event.is_start(TagKind::FootnoteDefinition)) {
      EXPECT_EQ(event.footnote().name.view(), "n" + std::to_string(footnotes++));
    }
  }
  EXPECT_EQ(code_blocks, kSections);
  EXPECT_EQ(tables, kSections);
  EXPECT_EQ(footnotes, kSections);
}

TEST(Parser, PlainTextIsBorrowedFromTheSource) {
  // source is a named string that stays alive, so the borrowed view can be compared against its
  // bytes. events[1] is the first Text, "hello ", after the paragraph start.
  std::string source = "hello *world*";
  auto events = Parser(source, {}).collect();
  ASSERT_EQ(events[1].kind, EventKind::Text);
  EXPECT_TRUE(events[1].text.borrowed());
  // Together with the next check, this requires the view's data to lie within [source.data(),
  // source.data() + size).
  EXPECT_GE(events[1].text.view().data(), source.data());
  EXPECT_LT(events[1].text.view().data(), source.data() + source.size());
}

TEST(Parser, ChangedTextIsOwned) {
  // The entity decodes to U+00A9, which is not a substring of the source, so the text must be
  // owned.
  auto events = Parser("&copy;", {}).collect();
  ASSERT_EQ(events[1].kind, EventKind::Text);
  EXPECT_FALSE(events[1].text.borrowed());
  EXPECT_EQ(events[1].text.view(), "\u00A9");
}

TEST(Parser, EventsAreProperlyNested) {
  // A stack of open tags: each End must close the most recent unmatched Start.
  std::vector<TagKind> open;
  // One input mixes a quote, a list, emphasis, a link, strikethrough, a table inside the quote and
  // a footnote definition, all under Options::everything().
  Parser parser("> - a *b [c](d) ~~e~~*\n>\n> |x|\n> |-|\n> |y|\n\n[^f]: g", Options::everything());
  while (auto e = parser.next()) {
    if (e->kind == EventKind::Start) open.push_back(e->tag);
    if (e->kind == EventKind::End) {
      // Asserted so that an End without a Start stops the test before back() on an empty vector.
      ASSERT_FALSE(open.empty());
      EXPECT_EQ(open.back(), e->tag);
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty());
}

TEST(Options, EnableKnowsTheRunnerNames) {
  Options o;
  // The runner's names; several map to fields with other names, e.g. "smart_punct" sets
  // smart_punctuation and "gfm" sets gfm_alerts.
  for (std::string_view name : {"tables", "footnotes", "old_footnotes", "strikethrough", "tasklists", "smart_punct",
                                "heading_attributes", "yaml_metadata", "pluses_metadata", "math", "gfm",
                                "definition_list"}) {
    EXPECT_TRUE(o.enable(name)) << name;
  }
  EXPECT_TRUE(o.tables && o.smart_punctuation && o.gfm_alerts && o.definition_lists);
  Options cmark_names;
  // cmark's names are accepted too: "table" and "tasklist" set the same fields as "tables" and
  // "tasklists".
  for (std::string_view name : {"table", "strikethrough", "tasklist", "autolink", "tagfilter"}) {
    EXPECT_TRUE(cmark_names.enable(name)) << name;
  }
  EXPECT_TRUE(cmark_names.tables && cmark_names.tasklists && cmark_names.autolink && cmark_names.tagfilter);
  // enable() returns false for an unknown name and for the empty string.
  EXPECT_FALSE(o.enable("highlight"));
  EXPECT_FALSE(o.enable(""));
}

TEST(Options, EverythingUsesTheOlderFootnoteRules) {
  Options o = Options::everything();
  // everything() turns on old_footnotes and leaves footnotes off.
  EXPECT_TRUE(o.old_footnotes);
  EXPECT_FALSE(o.footnotes);
  EXPECT_TRUE(o.tables && o.strikethrough && o.tasklists && o.math && o.yaml_metadata && o.pluses_metadata);
}

}  // namespace
}  // namespace quillo::markdown

namespace quillo::markdown {
namespace {

// A parser's code block ranges are those of the standalone block pass, in every container.
TEST(CodeBlockRanges, ParserGivesTheRangesOfTheBlockPass) {
  // Inputs cover the empty text, code in quotes, lists and footnotes, an unclosed fence and a
  // table with a code span. The last one holds an empty fence, then a four-tilde fence that the
  // shorter "~~~" line does not close.
  const std::string texts[] = {
      "",
      "```\n$x$\n```\n",
      "```js\na\n\nb\n```\ntext $y$",
      "    indented\n    code\n\npara",
      "> ```\n> quoted\n> ```\n- item\n\n  ```\n  in list\n  ```\n",
      "```\nunclosed $x$",
      "[^n]: note\n\n    ```\n    code in a footnote\n    ```\n",
      "```\n```\n~~~~\n~~~\n~~~~\n",
      "| a |\n|---|\n| `$b$` |\n\n```\nc\n```",
  };
  for (const std::string& text : texts) {
    // The free function runs only the block pass; the parser's method must report the same number
    // of ranges with equal begin and end offsets.
    const auto expected = code_block_ranges(text, Options::everything());
    const auto actual = Parser(text, Options::everything()).code_block_ranges();
    ASSERT_EQ(actual.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].begin, expected[i].begin) << text;
      EXPECT_EQ(actual[i].end, expected[i].end) << text;
    }
  }
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  // Appends unit times times; zero times gives an empty string.
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The walk frees the blocks of a long text as it passes them. Each unit stands alone,
// so the whole text writes as its units do, and the constructs whose blocks are read
// out of order (a definition list takes in a term written before it) or after their
// children (tight lists, task items) must come out the same far into the text.
TEST(LongDocuments, FreedBlocksLeaveTheOutputAsItWas) {
  const std::string units[] = {
      "Term\n: definition\n: another\n\n***\n\n",
      "- [x] done\n- [ ] open\n  - nested\n\n***\n\n",
      "1. a\n\n2. b\n\n***\n\n",
      "> quote\n> > deeper\n>\n> [!NOTE]\n\n***\n\n",
      "> [!TIP]\n> alert\n\n",
      "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\n\n",
      "```c\nint x;\n```\n\n    indented\n\n<div>\nhtml\n</div>\n\n",
      "Setext\n======\n\n# ATX #\n\n[ref]: /url\n[ref]\n\n",
  };
  for (const std::string& unit : units) {
    // One rendering of a unit alone is the reference; 3000 copies must render to exactly 3000
    // copies of it.
    const std::string one = to_html(unit, Options::everything());
    const std::size_t times = 3000;
    EXPECT_EQ(to_html(repeated(unit, times), Options::everything()), repeated(one, times)) << unit;
  }
}

// Emphasis reuses the nodes of used-up delimiter runs, so a long paragraph of emphasis,
// nested, partly used and inside links, must write each unit as it writes alone.
TEST(LongDocuments, ReusedEmphasisNodesLeaveTheOutputAsItWas) {
  const std::string units[] = {
      "*a* **b** _c_ ***d*** ~~e~~ ",
      "*a **b** c* _x __y__ z_ ",
      "***a* b** **a *b*** ",
      "[*a* **b**](u) *[c](v)* ",
      "*a **b* c** \"q\" 'r' ",
  };
  for (const std::string& unit : units) {
    const std::string one = to_html(unit, Options::everything());
    const std::size_t times = 2000;
    const std::string many = to_html(repeated(unit, times), Options::everything());
    // One paragraph: the units' inline HTML repeated, inside a single <p>.
    const std::string inner = one.substr(3, one.size() - 3 - 5);
    EXPECT_EQ(many, "<p>" + repeated(inner + " ", times - 1) + inner + "</p>\n") << unit;
  }
}

// The code block ranges of a parser stay what the block pass found after the walk has
// freed the blocks.
TEST(LongDocuments, CodeBlockRangesOutliveTheWalk) {
  // Each unit holds two code blocks: a fenced one in the quote and an indented one inside the list
  // item (six spaces: two for the item, four for the code), so 2000 units give 4000 ranges.
  const std::string text = repeated("para\n\n> ```\n> code\n> ```\n\n- item\n\n      code\n", 2000);
  const auto expected = code_block_ranges(text, Options::everything());
  Parser parser(text, Options::everything());
  // Drains the stream so the walk has passed, and freed, every block before the ranges are read.
  while (parser.next()) {
  }
  const auto actual = parser.code_block_ranges();
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.size(), 4000u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].begin, expected[i].begin);
    EXPECT_EQ(actual[i].end, expected[i].end);
  }
}

}  // namespace
}  // namespace quillo::markdown
