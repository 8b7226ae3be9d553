// Extended autolinks and the tag filter beyond the spec's own examples: where links
// start and end, where none may be made, and what the events carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

// Autolinks plus strikethrough and tables, which the cases with ~~ and with a table cell rely on.
Options autolinks() {
  Options options;
  options.autolink = true;
  options.strikethrough = options.tables = true;
  return options;
}

// The name also becomes the generated test's name, and PrintTo makes failure output show that name
// rather than the raw bytes.
struct Case {
  std::string_view name;
  std::string_view markdown;
  std::string_view html;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BareLinks : public testing::TestWithParam<Case> {};

// Compares the whole rendered document, trailing newline included.
TEST_P(BareLinks, RenderAsExpected) { EXPECT_EQ(to_html(GetParam().markdown, autolinks()), GetParam().html); }

// Each expected string is the full output, so a case also fixes what stays outside the link: the
// comma after a query, a closing quote, an unmatched bracket or a run of trailing punctuation.
const Case kCases[] = {
    {"url_before_comma", "see https://example.com/a?b=c, then",
     "<p>see <a href=\"https://example.com/a?b=c\">https://example.com/a?b=c</a>, then</p>\n"},
    {"scheme_in_any_case", "HTTPS://Example.com", "<p><a href=\"HTTPS://Example.com\">HTTPS://Example.com</a></p>\n"},
    {"scheme_glued_to_a_word_or_without_host", "xhttp://example.com and http:// x",
     "<p>xhttp://example.com and http:// x</p>\n"},
    {"url_host_needs_no_period", "http://localhost:8080/x",
     "<p><a href=\"http://localhost:8080/x\">http://localhost:8080/x</a></p>\n"},
    {"underscore_only_before_the_last_two_segments", "http://a.b_c.com http://a_b.c.com",
     "<p>http://a.b_c.com <a href=\"http://a_b.c.com\">http://a_b.c.com</a></p>\n"},
    {"www_only_after_space_delimiter_or_paren", "awww.example.com \"www.example.com\" (www.example.com)",
     "<p>awww.example.com \"www.example.com\" (<a href=\"http://www.example.com\">www.example.com</a>)</p>\n"},
    {"url_in_quotes_leaves_the_quote_out", "\"https://example.com\"",
     "<p>\"<a href=\"https://example.com\">https://example.com</a>\"</p>\n"},
    {"trailing_punctuation_run", "www.example.com/a?!.,:",
     "<p><a href=\"http://www.example.com/a\">www.example.com/a</a>?!.,:</p>\n"},
    {"entity_like_and_bare_semicolon", "www.example.com/a&b; www.example.com/a;",
     "<p><a href=\"http://www.example.com/a\">www.example.com/a</a>&amp;b; "
     "<a href=\"http://www.example.com/a\">www.example.com/a</a>;</p>\n"},
    {"decoded_entity_inside", "http://a.com/?x=1&amp;y=2",
     "<p><a href=\"http://a.com/?x=1&amp;y=2\">http://a.com/?x=1&amp;y=2</a></p>\n"},
    {"unmatched_bracket_and_paren_left_out", "[see www.example.com] (https://a.com/b_(c))",
     "<p>[see <a href=\"http://www.example.com\">www.example.com</a>] "
     "(<a href=\"https://a.com/b_(c)\">https://a.com/b_(c)</a>)</p>\n"},
    {"balanced_brackets_stay", "www.a.com/[1]", "<p><a href=\"http://www.a.com/%5B1%5D\">www.a.com/[1]</a></p>\n"},
    {"punctuation_then_paren", "www.example.com.) www.example.com)",
     "<p><a href=\"http://www.example.com\">www.example.com</a>.) "
     "<a href=\"http://www.example.com\">www.example.com</a>)</p>\n"},
    {"none_inside_links", "[www.example.com](/u) <https://example.com> [a@b.co](/v)",
     "<p><a href=\"/u\">www.example.com</a> <a href=\"https://example.com\">https://example.com</a> "
     "<a href=\"/v\">a@b.co</a></p>\n"},
    {"none_inside_code_or_image", "`www.example.com` ![www.example.com](i.png)",
     "<p><code>www.example.com</code> <img src=\"i.png\" alt=\"www.example.com\" /></p>\n"},
    {"none_inside_a_raw_html_anchor", "<a href=\"/u\">www.example.com</a> http://b.com",
     "<p><a href=\"/u\">www.example.com</a> <a href=\"http://b.com\">http://b.com</a></p>\n"},
    {"none_inside_raw_html_attributes", "<span title=\"www.example.com a@b.co\">x</span>",
     "<p><span title=\"www.example.com a@b.co\">x</span></p>\n"},
    {"inside_emphasis_and_strikethrough", "*www.example.com* **foo@bar.com** ~~http://a.com~~",
     "<p><em><a href=\"http://www.example.com\">www.example.com</a></em> "
     "<strong><a href=\"mailto:foo@bar.com\">foo@bar.com</a></strong> "
     "<del><a href=\"http://a.com\">http://a.com</a></del></p>\n"},
    {"www_right_after_code_is_glued", "`x`www.example.com", "<p><code>x</code>www.example.com</p>\n"},
    {"www_at_the_start_of_a_line", "a\nwww.example.com",
     "<p>a\n<a href=\"http://www.example.com\">www.example.com</a></p>\n"},
    {"second_at_starts_a_new_address", "a@b@c.com", "<p>a@<a href=\"mailto:b@c.com\">b@c.com</a></p>\n"},
    {"scheme_glued_to_a_word_is_no_protocol", "xmailto:a@b.co",
     "<p>xmailto:<a href=\"mailto:a@b.co\">a@b.co</a></p>\n"},
    {"address_inside_a_url", "http://user@example.com",
     "<p><a href=\"http://user@example.com\">http://user@example.com</a></p>\n"},
    {"underscores_in_local_part", "foo_bar@example.com",
     "<p><a href=\"mailto:foo_bar@example.com\">foo_bar@example.com</a></p>\n"},
    {"address_needs_a_period_after_the_at", "a@localhost a@b. a@.b",
     "<p>a@localhost a@b. a@.b</p>\n"},
    {"international_domain", "www.b\xC3\xBC" "cher.de www.a_b.example.com www.example_x.com",
     "<p><a href=\"http://www.b%C3%BCcher.de\">www.b\xC3\xBC" "cher.de</a> "
     "<a href=\"http://www.a_b.example.com\">www.a_b.example.com</a> www.example_x.com</p>\n"},
    {"in_headings_and_table_cells", "# www.example.com\n\n|a|\n|-|\n|foo@bar.com|",
     "<h1><a href=\"http://www.example.com\">www.example.com</a></h1>\n"
     "<table><thead><tr><th>a</th></tr></thead><tbody>\n"
     "<tr><td><a href=\"mailto:foo@bar.com\">foo@bar.com</a></td></tr>\n</tbody></table>\n"},
    {"none_in_code_blocks", "    www.example.com\n", "<pre><code>www.example.com\n</code></pre>\n"},
};

// The generator turns each case name into the test name; the names keep to letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Autolink, BareLinks, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain Options leave both extensions off and everything() does not turn them on, so a test built
// on everything() must set them itself, as the nesting test below does.
TEST(Autolink, OffByDefaultAndNotInTheRenderSet) {
  EXPECT_EQ(to_html("www.example.com a@b.co", Options{}), "<p>www.example.com a@b.co</p>\n");
  EXPECT_FALSE(Options::everything().autolink);
  EXPECT_FALSE(Options::everything().tagfilter);
}

// The indices assume ten events: paragraph start, text, link start, link text, link end, text,
// email start, its text, its end and paragraph end. The email destination holds the bare address,
// while the HTML output adds mailto:. The link text is expected to be borrowed rather than copied.
TEST(Autolink, EventsCarryKindDestinationAndBorrowedText) {
  Parser parser("x www.a.com y@b.co", autolinks());
  std::vector<Event> events = parser.collect();
  ASSERT_EQ(events.size(), 10u);
  EXPECT_TRUE(events[2].is_start(TagKind::Link));
  EXPECT_EQ(events[2].link().kind, LinkKind::Autolink);
  EXPECT_EQ(events[2].link().destination.view(), "http://www.a.com");
  EXPECT_EQ(events[3].text.view(), "www.a.com");
  EXPECT_TRUE(events[3].text.borrowed());
  EXPECT_EQ(events[6].link().kind, LinkKind::Email);
  EXPECT_EQ(events[6].link().destination.view(), "y@b.co");
  EXPECT_TRUE(events[8].is_end(TagKind::Link));
}

// Event 0 is the paragraph start, so the link starts at 1. The text events up to its end, joined,
// must match the decoded destination, and i > 3 requires more than one of them.
TEST(Autolink, LinkOverSeveralTextEventsKeepsTheirPieces) {
  // The escape and the entity make text events of their own inside the link.
  Parser parser("http://a.com/\\_x&amp;y", autolinks());
  std::vector<Event> events = parser.collect();
  ASSERT_TRUE(events[1].is_start(TagKind::Link));
  EXPECT_EQ(events[1].link().destination.view(), "http://a.com/_x&y");
  std::string text;
  std::size_t i = 2;
  for (; !events[i].is_end(TagKind::Link); ++i) text += events[i].text.view();
  EXPECT_EQ(text, "http://a.com/_x&y");
  EXPECT_GT(i, 3u);
}

// The curly apostrophe stays inside the link and is percent-encoded as UTF-8 in the destination.
// The closing curly quote and the ellipsis end the link just as a straight quote and "..." would.
TEST(Autolink, SmartQuotesAndEllipsisEndALinkAsTheirPlainFormsDo) {
  Options options = autolinks();
  options.smart_punctuation = true;
  EXPECT_EQ(to_html("\"see www.example.com/a's\" or (http://a.com...)", options),
            "<p>\u201Csee <a href=\"http://www.example.com/a%E2%80%99s\">www.example.com/a\u2019s</a>\u201D or "
            "(<a href=\"http://a.com\">http://a.com</a>\u2026)</p>\n");
}

// Texts made of the characters the link scanner looks at, with every other extension
// on: the stream stays properly nested and no link holds another.
TEST(Autolink, TextsOfLinkCharactersKeepTheStreamNested) {
  // Characters that start, end or break links, together with a newline and a few letters for
  // schemes and hosts.
  constexpr std::string_view kAlphabet = "w.@:/()[]_-~*&;<>`'\"\\ahtpsmoxi1 \n!?";
  Options options = Options::everything();
  options.autolink = options.tagfilter = true;
  // A fixed seed, so every run checks the same 2000 texts.
  std::uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
      // A linear congruential step; only bits 16 and up pick the character, because the low bits
      // of such a generator repeat in short cycles.
      state = state * 1103515245u + 12345u;
      text += kAlphabet[(state >> 16) % kAlphabet.size()];
    }
    // Each text ends with something that should become a link, alternating the www and scheme
    // forms, so link handling runs in every round.
    text += round % 2 ? " www.a.b" : " http://a.b";
    Parser parser(text, options);
    std::vector<TagKind> open;
    std::size_t links = 0;
    while (auto event = parser.next()) {
      if (event->kind == EventKind::Start) {
        // links counts the links that are open, so a link may start only while it is zero.
        if (event->tag == TagKind::Link) EXPECT_EQ(links++, 0u) << text;
        open.push_back(event->tag);
      } else if (event->kind == EventKind::End) {
        // ASSERT stops the test at the first end with nothing open, since back() on an empty stack
        // would be undefined.
        ASSERT_FALSE(open.empty()) << text;
        EXPECT_EQ(open.back(), event->tag) << text;
        if (event->tag == TagKind::Link) --links;
        open.pop_back();
      }
    }
    // Every start must be closed by the end of the stream.
    EXPECT_TRUE(open.empty()) << text;
  }
}

struct FilterCase {
  std::string_view name;
  std::string_view html;
  std::string_view filtered;
  friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

class TagFilter : public testing::TestWithParam<FilterCase> {};

// The filter appends to an empty string, so out must equal the expected text exactly.
TEST_P(TagFilter, EscapesOnlyDisallowedTags) {
  std::string out;
  append_filtered_html(out, GetParam().html);
  EXPECT_EQ(out, GetParam().filtered);
}

// Only the '<' of a disallowed tag changes; '>' and everything else are left as given. A name
// followed by more letters passes, and so does a '<' not directly followed by a name.
const FilterCase kFilterCases[] = {
    {"opening_and_closing_any_case", "<script>x</SCRIPT >", "&lt;script>x&lt;/SCRIPT >"},
    {"every_disallowed_tag",
     "<title><textarea><style><xmp><iframe><noembed><noframes><script><plaintext>",
     "&lt;title>&lt;textarea>&lt;style>&lt;xmp>&lt;iframe>&lt;noembed>&lt;noframes>&lt;script>&lt;plaintext>"},
    {"attributes_and_self_closing", "<iframe src=x><title/>", "&lt;iframe src=x>&lt;title/>"},
    {"slash_ends_the_name_as_in_browsers", "<script/src=x>", "&lt;script/src=x>"},
    {"name_cut_off_at_the_end", "a <textarea", "a &lt;textarea"},
    {"longer_names_and_others_pass", "<scripts><stylesheet><em><a href=x>", "<scripts><stylesheet><em><a href=x>"},
    {"lone_angles_pass", "< script> <", "< script> <"},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Tagfilter, TagFilter, testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same source is rendered twice. With tagfilter, both the HTML block and the inline raw tags
// lose their '<', while the code span comes out the same in both outputs.
TEST(Tagfilter, WriterFiltersRawHtmlOnlyWhenAsked) {
  const std::string_view markdown = "<style>\np {}\n</style>\n\na <script>b</script> `<script>`";
  Options options;
  EXPECT_EQ(to_html(markdown, options),
            "<style>\np {}\n</style>\n<p>a <script>b</script> <code>&lt;script&gt;</code></p>\n");
  options.tagfilter = true;
  EXPECT_EQ(to_html(markdown, options),
            "&lt;style>\np {}\n&lt;/style>\n<p>a &lt;script>b&lt;/script> <code>&lt;script&gt;</code></p>\n");
}

}  // namespace
}  // namespace quillo::markdown
