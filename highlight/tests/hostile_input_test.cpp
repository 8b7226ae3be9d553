// Inputs built to make a highlighter hang or blow up: each must finish, and in time that
// grows with its size (a quadratic blow-up shows as a CTest timeout).
#include "quillo/highlight/highlight.hpp"
#include "tokenizer.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quillo::highlight {
namespace {

class OneGrammar : public detail::GrammarCatalog {
 public:
  explicit OneGrammar(const char* text) : grammar_(detail::parse_grammar(text)) {}
  const detail::Json* raw_grammar(std::string_view scope) const override {
    return scope == grammar_["scopeName"].get<std::string>() ? &grammar_ : nullptr;
  }
  std::vector<std::string> embedded_scopes(std::string_view) const override { return {}; }
  std::vector<std::string> inject_to(std::string_view) const override { return {}; }

 private:
  detail::Json grammar_;
};

const Theme& plain_theme() {
  static const Theme theme = *Theme::parse("plain", R"j({"tokenColors": [{"settings": {"foreground": "#000000"}}]})j");
  return theme;
}

TEST(HostileInput, CatastrophicBacktrackingIsCutOffAndTheRestIsPlain) {
  OneGrammar catalog(R"j({"scopeName": "source.t", "patterns": [
    {"match": "^start", "name": "keyword"}, {"match": "(\\w+\\s?)+$", "name": "evil"}]})j");
  detail::Grammar grammar(catalog, "source.t");
  Tokenizer tokenizer(grammar, plain_theme());
  std::string line = "start " + std::string(3000, 'a') + "!";
  auto begin = std::chrono::steady_clock::now();
  std::vector<LineToken> tokens = tokenizer.tokenize(line);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 30.0);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(Tokenizer::scope_names(tokens[0].scopes).back(), "keyword");
  EXPECT_EQ(tokens[1].end, static_cast<int>(line.size()));
  EXPECT_EQ(Tokenizer::scope_names(tokens[1].scopes), std::vector<std::string>{"source.t"});
  // The next line is highlighted again.
  EXPECT_EQ(Tokenizer::scope_names(tokenizer.tokenize("start").front().scopes).back(), "keyword");
}

TEST(HostileInput, DeepNestingStopsAtTheDepthLimit) {
  OneGrammar catalog(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "\\(", "end": "\\)", "name": "paren", "patterns": [{"include": "$self"}]}]})j");
  detail::Grammar grammar(catalog, "source.t");
  Tokenizer tokenizer(grammar, plain_theme());
  for (int i = 0; i < 50; ++i) tokenizer.tokenize(std::string(10000, '('));
  auto tokens = tokenizer.tokenize("x");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_LE(Tokenizer::scope_names(tokens[0].scopes).size(), 1001u);
}

TEST(HostileInput, MegabyteLinesAndLargeBlocksFinish) {
  std::string line(1 << 20, 'x');
  for (const char* language : {"python", "json", "cpp", "markdown", "html"}) {
    std::string html = highlight_code_block(language, line + "\n" + "ok\n");
    EXPECT_NE(html.find("ok\n"), std::string::npos) << language;
  }
  std::string code;
  while (code.size() < (512 << 10)) code += "def f(a, b):\n    return [x * 2 for x in range(10)]  # \"text\"\n";
  std::string html = highlight_code_block("python", code);
  EXPECT_GT(html.size(), code.size());
}

TEST(HostileInput, LongLinesBelowTheCutAreTokenizedInFull) {
  // 100 KB of list items on one line: searched pattern by pattern with results kept for
  // the line, every item still gets its colours.
  std::string line = "x = [";
  while (line.size() < 100'000) line += "a1, \"s\", 2.5, ";
  line += "]\n";
  std::string html = highlight_code_block("python", line);
  std::size_t strings = 0;
  for (std::size_t at = html.find("&quot;s&quot;"); at != std::string::npos; at = html.find("&quot;s&quot;", at + 1)) {
    ++strings;
  }
  EXPECT_GT(strings, 7000u);
  EXPECT_TRUE(html.ends_with("</code></pre>\n"));
}

TEST(HostileInput, ShortLinesOfOneRepeatedCharacterFinish) {
  // Lines just short enough to be tried position by position, made of what many patterns
  // start by consuming (C++'s start with runs of spaces): a pattern tried at every position
  // of such a line costs the square of its length unless it is soon searched ahead.
  for (const char* language : {"cpp", "latex", "typescript", "python"}) {
    for (char c : {' ', '(', 'a', '<', '"'}) {
      std::string line(990, c);
      line += "x\n";
      std::string code;
      for (int i = 0; i < 20; ++i) code += line;
      std::string html = highlight_code_block(language, code + "ok\n");
      EXPECT_NE(html.find("ok\n"), std::string::npos) << language << " '" << c << "'";
    }
  }
}

TEST(HostileInput, TenMegabyteBlockFinishes) {
  std::string code;
  code.reserve(10'100'000);
  while (code.size() < 10'000'000) code += "@@ -1,2 +1,2 @@\n-old line\n+new line\n context\n";
  code += "+last\n";
  std::string html = highlight_code_block("diff", code);
  EXPECT_TRUE(html.ends_with("last\n</span></code></pre>\n"));
}

TEST(HostileInput, NulBytesAndLongTokensStayInTheOutput) {
  std::string code("a\0b = \"\0\"\n", 10);
  std::string html = highlight_code_block("python", code);
  EXPECT_NE(html.find(std::string("\0", 1)), std::string::npos);
  std::string json_line = "[" + std::string(200000, '[') + "\n";
  EXPECT_NE(highlight_code_block("json", json_line).find("</code></pre>"), std::string::npos);
}

}  // namespace
}  // namespace quillo::highlight
