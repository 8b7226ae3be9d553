// Every failure has a kind and, for a bad diagram, the parser's positions: a caller can tell a
// diagram it should fix from a type that is not drawn yet or a system that failed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "diagrams/diagram_type.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

// Builds a pie text with count slices of value 1; 1001 slices is one over the limit the case
// expects.
std::string numbered_slices(int count) {
  std::string text = "pie\n";
  for (int i = 0; i < count; ++i) text += "\"s" + std::to_string(i) + "\" : 1\n";
  return text;
}

// Appends links n0 --> n1, n1 --> n2, and so on, naming nodes + 1 distinct nodes; 2500 links name
// 2501 flowchart nodes.
std::string chain(const char* header, int nodes) {
  std::string text = header;
  for (int i = 0; i < nodes; ++i) text += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  return text;
}

std::string deep_tree(int depth) {
  std::string text = "treeView-beta\n";
  for (int i = 1; i <= depth; ++i) text += std::string(std::size_t(i), ' ') + "d\n";
  return text;
}

// Expected failure for one source: its kind, and the display() text matched whole or, when whole
// is false, as a substring.
struct KindCase {
  const char* name;
  std::string source;
  ErrorKind kind;
  std::string message;  // the whole message, or a part of it when `whole` is false
  bool whole = true;
};

// Covers unknown types, syntax errors across many diagram types, and exceeded limits; the last
// case appends 2 << 20 = 2097152 spaces to exceed the text size limit.
const KindCase kKindCases[] = {
    {"junk", "notADiagram\n  A --> B\n", ErrorKind::UnknownType, "line 1, column 1: unknown diagram type 'notADiagram'"},
    {"junk_after_front_matter", "---\ntitle: x\n---\n\ncomponent Name [0.1, 0.2]\n", ErrorKind::UnknownType,
     "line 5, column 1: unknown diagram type 'component'"},
    {"nothing", "%% only a comment\n\n", ErrorKind::UnknownType, "no diagram found: the text has no line naming a diagram type"},
    {"eventmodeling_frame_number", "eventmodeling\ntf one ui CartUI\n", ErrorKind::Syntax,
     "line 2, column 4: expected a frame number of 1 to 3 digits"},
    {"wardley_coordinates", "wardley-beta\ncomponent Tea [0.5]\n", ErrorKind::Syntax,
     "line 2, column 15: expected '[visibility, evolution]' after the component name"},
    {"zenuml_unclosed_block", "zenuml\nA.m() {\n  B.n()\n", ErrorKind::Syntax,
     "line 2, column 1: expected '}' to close the block opened here"},
    {"ishikawa_without_event", "ishikawa-beta\n", ErrorKind::Syntax,
     "line 1, column 1: expected the event (the problem) on the line after 'ishikawa-beta'"},
    {"cynefin_item_outside_domain", "cynefin-beta\n  \"item\"\n", ErrorKind::Syntax,
     "line 2, column 3: expected a domain (complex, complicated, clear, chaotic, confusion) before '\"item\"'"},
    {"railroad_unknown_function", "railroad-beta\n  e = twice(a) ;\n", ErrorKind::Syntax,
     "line 2, column 7: unknown railroad function 'twice'"},
    {"railroad_ebnf_unclosed_group", "railroad-ebnf-beta\n  e = ( a ;\n", ErrorKind::Syntax,
     "line 2, column 11: expected ')' at ';'"},
    {"railroad_abnf_stray_character", "railroad-abnf-beta\n  e = a $\n", ErrorKind::Syntax,
     "line 2, column 9: unexpected character '$'"},
    {"railroad_peg_without_rule", "railroad-peg-beta\n  Expression\n", ErrorKind::Syntax,
     "line 2, column 3: expected a rule 'name <- ...' at 'Expression'"},
    {"architecture_unknown_service", "architecture-beta\n  service a\n  a:R -- L:b\n", ErrorKind::Syntax,
     "line 3, column 12: unknown service or junction 'b' (declare it first)"},
    {"syntax", "flowchart LR\n  A -->\n", ErrorKind::Syntax, "line 2, column 8: expected a node after '-->'", false},
    {"not_utf8", std::string("flowchart TD\nA[caf\xC3] --> B\n"), ErrorKind::Syntax, "not valid UTF-8", false},
    {"unclosed_front_matter", "---\ntitle: x\nflowchart LR\n", ErrorKind::Syntax,
     "line 1, column 1: front matter opened with '---' is never closed"},
    {"too_many_slices", numbered_slices(1001), ErrorKind::LimitExceeded, "too many slices (at most 1000)", false},
    {"too_many_nodes", chain("flowchart TD\n", 2500), ErrorKind::LimitExceeded, "more than 2000 nodes", false},
    {"too_many_states", chain("stateDiagram-v2\n", 3000), ErrorKind::LimitExceeded, "too many states", false},
    {"tree_too_deep", deep_tree(70), ErrorKind::LimitExceeded, "line 66, column 66: rows nested too deeply (at most 64)", false},
    {"venn_union_of_unknown_sets", "venn-beta\n  set A\n  union A,B\n", ErrorKind::Syntax,
     "line 3, column 9: unknown set 'B' (declare it with 'set' first)"},
    {"journey_score_not_a_number", "journey\n  section Day\n  Wake up: NaN: Me\n", ErrorKind::Syntax,
     "line 3, column 12: expected a number as the task's score"},
    {"text_too_large", "flowchart TD\n" + std::string(2 << 20, ' '), ErrorKind::LimitExceeded, "bytes; at most", false},
};

// Kinds are compared through error_kind_name so a mismatch prints readable names instead of enum
// values.
TEST(ErrorKinds, EachFailureNamesWhatWentWrong) {
  for (const KindCase& c : kKindCases) {
    auto svg = render_svg(c.source);
    ASSERT_FALSE(svg) << c.name;
    EXPECT_EQ(error_kind_name(svg.error().kind()), error_kind_name(c.kind)) << c.name << ": " << svg.error().message();
    // The whole display() must equal the message, including its line and column prefix.
    if (c.whole) {
      EXPECT_EQ(svg.error().display(), c.message) << c.name;
    } else {
      EXPECT_NE(svg.error().display().find(c.message), std::string::npos) << c.name << ": " << svg.error().display();
    }
    // render_png fails the same way, before any raster work.
    auto png = render_png(c.source);
    ASSERT_FALSE(png) << c.name;
    // The PNG path must report the same kind as the SVG path.
    EXPECT_EQ(png.error().kind(), c.kind) << c.name;
  }
}

TEST(ErrorKinds, SyntaxErrorsListTheirPositions) {
  auto svg = render_svg("sequenceDiagram\n  Alice->>Bob: Hi\n  Alice-x\n  loop\n");
  ASSERT_FALSE(svg);
  EXPECT_EQ(svg.error().kind(), ErrorKind::Syntax);
  // diagnostics() holds the parser's structured findings; the first must agree with the text
  // display() starts with.
  const auto& found = svg.error().diagnostics();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().line, 3);
  EXPECT_GE(found.front().column, 1);
  EXPECT_FALSE(found.front().message.empty());
  // The message shows the same findings.
  EXPECT_TRUE(svg.error().display().starts_with("line 3, column " + std::to_string(found.front().column) + ": " +
                                                found.front().message));
}

// Types whose header line is the keyword alone name what follows it, where it starts; a
// comment after the keyword is no such text.
TEST(ErrorKinds, TextAfterAHeaderKeywordIsNamedWhereItStarts) {
  // Columns point at the first byte after the whitespace: 'journey  extra' has two spaces so
  // 'extra' starts at column 10, and the tab in 'venn-beta\textra' counts as one column, giving
  // 11.
  const std::pair<const char*, const char*> cases[] = {
      {"journey  extra\n", "line 1, column 10: expected the end of the line after 'journey'"},
      {"kanban extra\n", "line 1, column 8: expected the end of the line after 'kanban'"},
      {"radar-beta extra %% note\n", "line 1, column 12: expected the end of the line after 'radar-beta'"},
      {"venn-beta\textra\n", "line 1, column 11: expected the end of the line after 'venn-beta'"},
      {"packet-beta extra\n", "line 1, column 13: expected nothing after the keyword"},
      {"quadrantChart extra\n", "line 1, column 15: expected nothing after the keyword"},
      {"sankey-beta extra\n", "line 1, column 13: expected nothing after the keyword"},
      {"treemap extra\n", "line 1, column 9: expected nothing after the keyword"},
      {"wardley-beta extra\n", "line 1, column 14: unexpected text after 'wardley-beta'"},
      {"eventmodeling extra\n", "line 1, column 15: unexpected text after 'eventmodeling'"},
      {"ishikawa-beta extra\n", "line 1, column 15: expected the event on the line after 'ishikawa-beta'"},
      {"architecture-beta extra\n", "line 1, column 19: expected a line end after 'architecture-beta'"},
  };
  for (const auto& [text, message] : cases) {
    auto svg = render_svg(text);
    ASSERT_FALSE(svg) << text;
    EXPECT_EQ(svg.error().kind(), ErrorKind::Syntax) << text;
    EXPECT_TRUE(svg.error().display().starts_with(message)) << text << ": " << svg.error().display();
  }
  // A '%%' comment after the keyword is not extra text, so these headers still render.
  for (const char* text : {"journey %% note\ntitle T\nA: 3: Me\n", "venn-beta %% note\nset A\n"}) {
    EXPECT_TRUE(render_svg(text)) << text;
  }
}

TEST(ErrorKinds, AWrappingErrorKeepsTheKindAndDiagnosticsOfItsCause) {
  const ChainedError cause(ErrorKind::Syntax, "line 2, column 1: bad", {{2, 1, "bad"}});
  // Wrapping with a context message keeps the cause's kind and diagnostics.
  const ChainedError outer("render figure", cause);
  EXPECT_EQ(outer.kind(), ErrorKind::Syntax);
  ASSERT_EQ(outer.diagnostics().size(), 1u);
  EXPECT_EQ(outer.diagnostics()[0].line, 2);
  // A ChainedError built from a message alone has kind Io and no diagnostics.
  EXPECT_EQ(ChainedError("a file error").kind(), ErrorKind::Io);
  EXPECT_TRUE(ChainedError("a file error").diagnostics().empty());
}

TEST(ErrorKinds, EveryKindHasADistinctName) {
  // Only the listed kinds are checked; a name shared by two of them makes the set smaller than the
  // array.
  const ErrorKind kinds[] = {ErrorKind::UnknownType, ErrorKind::UnsupportedType, ErrorKind::Syntax, ErrorKind::LimitExceeded,
                             ErrorKind::Layout,      ErrorKind::Rasterize,       ErrorKind::Io};
  std::set<std::string_view> names;
  for (ErrorKind kind : kinds) names.insert(error_kind_name(kind));
  EXPECT_EQ(names.size(), std::size(kinds));
}

TEST(Registry, EachKeywordNamesOneTypeAndEachTypeIsFoundByItsKeywords) {
  std::set<std::string_view> keywords, ids;
  // One pass over the registry checks that ids are unique, that no keyword belongs to two types,
  // and that looking up each keyword returns this very entry by pointer.
  for (const DiagramType& type : diagram_types()) {
    EXPECT_TRUE(ids.insert(type.id).second) << "two types named " << type.id;
    // The first keyword must be non-empty; later empty entries are skipped.
    ASSERT_FALSE(type.keywords[0].empty()) << type.id << " has no keyword";
    for (std::string_view keyword : type.keywords) {
      if (keyword.empty()) continue;
      EXPECT_TRUE(keywords.insert(keyword).second) << "keyword " << keyword << " claimed twice";
      EXPECT_EQ(find_diagram_type(keyword), &type) << keyword;
    }
  }
  // Lookup matches whole keywords only: a longer word and the empty string both give nullptr.
  EXPECT_EQ(find_diagram_type("flowchartx"), nullptr);
  EXPECT_EQ(find_diagram_type(""), nullptr);
}

}  // namespace
}  // namespace quillo::mermaid
