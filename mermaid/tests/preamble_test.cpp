/*
 * Tests read_preamble, which skips front matter, comments and %%{…}%% directives to find the
 * diagram keyword and its header line. It merges config from front matter and then from
 * directives, so a directive overrides front matter. Settings are also kept by dotted path for
 * diagram types that read their own. The tests also cover directives that span or never close
 * lines, keyword forms, and the error messages for empty, unclosed, non-UTF-8 and oversized input.
 */
#include <gtest/gtest.h>

#include "diagrams/source/preamble.hpp"

namespace quillo::mermaid {
namespace {

TEST(Preamble, FindsTheTypeAfterFrontMatterCommentsAndDirectives) {
  const std::string source =
      "\n---\ntitle: Shop\nconfig:\n  theme: forest\n  look: handDrawn\n  flowchart:\n    curve: basis\n---\n"
      "%% a comment\n%%{init: {\"theme\": \"dark\"}}%%\n\nflowchart LR\n  A --> B\n";
  auto preamble = read_preamble(source);
  ASSERT_TRUE(preamble) << preamble.error().display();
  EXPECT_EQ(preamble->keyword, "flowchart");
  EXPECT_EQ(preamble->header_line, 12u);
  EXPECT_EQ(preamble->config.title, "Shop");
  EXPECT_EQ(preamble->config.theme, "dark");  // the directive is read after the front matter
  EXPECT_EQ(preamble->config.look, "handDrawn");
  EXPECT_EQ(preamble->config.curve, "basis");
  // A directive on its own can set a nested key such as flowchart.curve.
  auto directive = read_preamble("%%{init: {\"flowchart\": {\"curve\": \"stepAfter\"}}}%%\nflowchart LR\n  A --> B\n");
  ASSERT_TRUE(directive);
  EXPECT_EQ(directive->config.curve, "stepAfter");
}

TEST(Preamble, DirectiveForms) {
  // Directives may use single quotes or the "initialize" spelling. A directive without a theme
  // leaves the theme at "default".
  const std::pair<const char*, const char*> cases[] = {
      {"%%{init: {'theme':'forest'}}%%\ngraph TD\nA", "forest"},
      {"%%{ initialize: { \"theme\": \"neutral\", \"themeVariables\": {} } }%%\ngraph TD\nA", "neutral"},
      {"%%{init: {\"themeVariables\": {\"primaryColor\": \"#fff\"}}}%%\ngraph TD\nA", "default"},
  };
  for (const auto& [text, theme] : cases) {
    auto preamble = read_preamble(text);
    ASSERT_TRUE(preamble) << text;
    EXPECT_EQ(preamble->config.theme, theme) << text;
  }
}

// Mermaid reads a directive across lines, as its documentation writes the longer ones.
TEST(Preamble, DirectivesSpanLines) {
  struct Case {
    const char* text;
    std::size_t header_line;
    const char* theme;
    const char* cscale0;
  };
  const Case cases[] = {
      {"%%{init: { 'theme': 'forest', 'themeVariables': {\n     'cScale0': '#ff0000',\n     'cScale1': '#00ff00'\n} } }%%\n"
       "timeline\n  a : b\n",
       4, "forest", "#ff0000"},
      {"  %%{\n  init: {\n    \"theme\": \"dark\"\n  }\n}%%\n%% note\ntimeline\n", 6, "dark", ""},
      {"%%{init: {'theme': 'neutral'}}%%\n%%{init: {'themeVariables': {\n'cScale0': 'red'}}}%%\ntimeline\n", 3, "neutral", "red"},
      // Never closed: the line is a comment, and the text after it still names the type.
      {"%%{init: {'theme': 'dark'\ntimeline\n", 1, "default", ""},
  };
  for (const Case& c : cases) {
    auto preamble = read_preamble(c.text);
    ASSERT_TRUE(preamble) << c.text << ": " << preamble.error().display();
    EXPECT_EQ(preamble->keyword, "timeline") << c.text;
    EXPECT_EQ(preamble->header_line, c.header_line) << c.text;
    EXPECT_EQ(preamble->config.theme, c.theme) << c.text;
    // A themeVariables key that is absent reads as the "" fallback given to setting_or.
    EXPECT_EQ(setting_or(preamble->config, "themeVariables.cScale0", ""), c.cscale0) << c.text;
  }
}

TEST(Preamble, SequenceAndGanttSettings) {
  struct Case {
    const char* text;
    bool mirror_actors, show_numbers, compact;
  } cases[] = {
      {"sequenceDiagram\nA->>B: x", true, false, false},
      {"---\nconfig:\n  sequence:\n    mirrorActors: false\n    showSequenceNumbers: true\n---\nsequenceDiagram\n", false, true, false},
      {"%%{init: {'sequence': {'mirrorActors': false, 'showSequenceNumbers': true}}}%%\nsequenceDiagram\n", false, true, false},
      {"---\ndisplayMode: compact     # a YAML comment\n---\ngantt\n", true, false, true},
      {"---\nconfig:\n  gantt:\n    displayMode: compact\n---\ngantt\n", true, false, true},
      {"%%{init: {\"gantt\": {\"displayMode\": \"compact\"}}}%%\ngantt\n", true, false, true},
      // Keys elsewhere in the front matter are not these settings.
      {"---\nconfig:\n  flowchart:\n    mirrorActors: false\n---\nsequenceDiagram\n", true, false, false},
  };
  for (const Case& c : cases) {
    auto preamble = read_preamble(c.text);
    ASSERT_TRUE(preamble) << c.text;
    EXPECT_EQ(preamble->config.mirror_actors, c.mirror_actors) << c.text;
    EXPECT_EQ(preamble->config.show_sequence_numbers, c.show_numbers) << c.text;
    EXPECT_EQ(preamble->config.compact, c.compact) << c.text;
  }
}

TEST(Preamble, SettingsKeptByPathForTypesThatReadTheirOwn) {
  auto front = read_preamble(
      "---\nconfig:\n  gitGraph:\n    showBranches: false\n  themeVariables:\n    'git0': '#ffffff' # white\n---\n"
      "gitGraph\n");
  ASSERT_TRUE(front) << front.error().display();
  // Front-matter keys are flattened to dotted paths. The quotes and the trailing "# white" comment
  // are not part of the value.
  EXPECT_EQ(front->config.settings.at("gitGraph.showBranches"), "false");
  EXPECT_EQ(front->config.settings.at("themeVariables.git0"), "#ffffff");

  auto directive = read_preamble(
      "%%{init: { 'theme': 'base', 'gitGraph': {'mainBranchName': \"trunk\", 'x': [1, {'y': 2}]}, "
      "\"themeVariables\": {\"commitLabelFontSize\": \"16px\"} } }%%\ngitGraph\n");
  ASSERT_TRUE(directive) << directive.error().display();
  EXPECT_EQ(directive->config.settings.at("theme"), "base");
  EXPECT_EQ(directive->config.settings.at("gitGraph.mainBranchName"), "trunk");
  EXPECT_EQ(directive->config.settings.at("themeVariables.commitLabelFontSize"), "16px");
  // Only scalar values are kept, so the array under "x" gives no "gitGraph.x" entry.
  EXPECT_FALSE(directive->config.settings.contains("gitGraph.x"));

  // Nesting far deeper than any setting is read without the paths growing with it.
  auto deep = read_preamble("%%{" + std::string(100000, '{') + "a: b" + std::string(100000, '}') + "}%%\ngitGraph\n");
  ASSERT_TRUE(deep);
  // None of the deeply nested keys becomes a setting.
  EXPECT_TRUE(deep->config.settings.empty());
}

TEST(Preamble, DirectivesRunOverLines) {
  // Mermaid lets a directive's body span lines; the type is found on the line after it.
  auto spread = read_preamble(
      "%%{init: { 'theme': 'forest', 'themeVariables': {\r\n    'git0': '#ff0000',\r\n    'git1':\n 'blue'\n  } } }%%\n"
      "  gitGraph\n    commit\n");
  ASSERT_TRUE(spread) << spread.error().display();
  EXPECT_EQ(spread->keyword, "gitGraph");
  EXPECT_EQ(spread->header_line, 5u);
  EXPECT_EQ(spread->config.theme, "forest");
  EXPECT_EQ(spread->config.settings.at("themeVariables.git0"), "#ff0000");
  EXPECT_EQ(spread->config.settings.at("themeVariables.git1"), "blue");

  // A directive never closed ends on its own line, and the next line is the diagram's.
  auto open = read_preamble("%%{init: {'theme': 'dark'\npie\n\"a\": 1\n");
  ASSERT_TRUE(open) << open.error().display();
  EXPECT_EQ(open->keyword, "pie");

  // Thousands of unclosed directives are each searched only up to the next one.
  std::string many;
  // 20000 lines that each open a directive and never close it, followed by the real keyword.
  for (int i = 0; i < 20000; ++i) many += "%%{init: {\n";
  many += "pie\n";
  auto hostile = read_preamble(many);
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->keyword, "pie");
}

TEST(Preamble, KeywordsWithSuffixesAndCarriageReturns) {
  // A version suffix such as "-v2" stays in the keyword, ';' ends it, leading blanks are skipped,
  // and so is a UTF-8 byte-order mark.
  const std::pair<const char*, const char*> cases[] = {
      {"stateDiagram-v2\r\n  [*] --> A\r\n", "stateDiagram-v2"},
      {"graph;A-->B", "graph"},
      {"  \t flowchart TD", "flowchart"},
      {"\xEF\xBB\xBFgraph LR\nA", "graph"},
  };
  for (const auto& [text, keyword] : cases) {
    auto preamble = read_preamble(text);
    ASSERT_TRUE(preamble) << text;
    EXPECT_EQ(preamble->keyword, keyword) << text;
  }
}

TEST(Preamble, Failures) {
  // Error positions here are one-based. The bad byte's offset is zero-based: "graph TD\nA[" is 11
  // bytes long, so \xFF sits at offset 11. The size case is one byte over kMaxSourceBytes.
  const std::pair<std::string, const char*> cases[] = {
      {"", "no diagram found: the text has no line naming a diagram type"},
      {"%% only\n\n   \n", "no diagram found: the text has no line naming a diagram type"},
      {"---\ntitle: x\ngraph TD\n", "line 1, column 1: front matter opened with '---' is never closed"},
      {"graph TD\nA[\xFF]", "diagram text is not valid UTF-8 (byte offset 11)"},
      {std::string(kMaxSourceBytes + 1, 'a'), "diagram text is 1048577 bytes; at most 1048576 are supported"},
  };
  for (const auto& [text, message] : cases) {
    auto preamble = read_preamble(text);
    ASSERT_FALSE(preamble) << text.substr(0, 40);
    EXPECT_EQ(preamble.error().display(), message);
  }
}

}  // namespace
}  // namespace quillo::mermaid
