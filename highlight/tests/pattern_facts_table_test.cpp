// The facts table the build embeds stands in for reading patterns at run time, so what it
// gives back must equal that reading exactly; a damaged table must only ever miss.
#include "pattern_facts_table.hpp"
#include "resources.hpp"
#include "rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::highlight::detail {
namespace {

// Every field a scanner reads, so a difference names the field.
void expect_same(const KnownPatternFacts& known, std::string_view text) {
  const PatternFacts read = read_pattern_facts(text);
  EXPECT_EQ(known.first_bytes, possible_first_bytes(text)) << text;
  EXPECT_EQ(known.facts.first, read.first) << text;
  EXPECT_EQ(known.facts.line_start_only, read.line_start_only) << text;
  EXPECT_EQ(known.facts.before, read.before) << text;
  EXPECT_EQ(known.facts.may_start_text, read.may_start_text) << text;
  ASSERT_EQ(known.facts.required.size(), read.required.size()) << text;
  for (std::size_t i = 0; i < read.required.size(); ++i) {
    EXPECT_EQ(known.facts.required[i].alternatives, read.required[i].alternatives) << text;
    EXPECT_EQ(known.facts.required[i].ignore_case, read.required[i].ignore_case) << text;
    EXPECT_EQ(known.facts.required[i].first_bytes, read.required[i].first_bytes) << text;
  }
}

std::string table_of(const std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, KnownPatternFacts>> patterns;
  for (const std::string& text : texts) {
    patterns.emplace_back(text, KnownPatternFacts{possible_first_bytes(text), read_pattern_facts(text)});
  }
  return write_pattern_facts_table(std::move(patterns));
}

std::span<const std::uint8_t> bytes_of(const std::string& table) {
  return {reinterpret_cast<const std::uint8_t*>(table.data()), table.size()};
}

// Each kind of fact the reading gives: required texts with and without case, line starts,
// lookbehinds, word boundaries, patterns that may match empty, unreadable ones.
const std::vector<std::string> kPatterns = {
    R"(\b(class|struct)\b)",
    R"((?i)(?<![-\w])(?:color|margin|padding)(?![-\w]))",
    R"(^\s*(#)\s*(include)\b)",
    R"((?<=[;}])\s*+template\s*<)",
    R"(\s*)",
    R"(\A#!.*$)",
    R"(x\1(?(1)a|b))",
    "caf\xC3\xA9|na\xC3\xAFve",
    R"((?:abstract|async|await|break|case|catch|class|const|continue|debugger)\s+[$_[:alpha:]])",
};

TEST(PatternFactsTable, GivesBackWhatReadingThePatternGives) {
  const std::vector<std::string> texts = kPatterns;
  const std::string table = table_of(texts);
  const PatternFactsTable facts(bytes_of(table));
  EXPECT_EQ(facts.size(), texts.size());
  for (const std::string& text : texts) {
    auto known = facts.find(text);
    ASSERT_TRUE(known.has_value()) << text;
    expect_same(*known, text);
  }
}

TEST(PatternFactsTable, MissesTextsItDoesNotHold) {
  const std::string table = table_of({"abc", R"(\bfoo\b)"});
  const PatternFactsTable facts(bytes_of(table));
  for (const char* text : {"", "abd", "ab", "abcd", R"(\bfoo\B)"}) EXPECT_FALSE(facts.find(text).has_value()) << text;
  EXPECT_FALSE(PatternFactsTable().find("abc").has_value());
}

TEST(PatternFactsTable, KeepsATextListedTwiceOnce) {
  const std::string table = table_of({"abc", "abc", "def"});
  EXPECT_EQ(PatternFactsTable(bytes_of(table)).size(), 2u);
}

// Every cut and every single changed byte: a look-up misses or gives some facts, and never
// reads outside the table (the sanitizer build checks that).
TEST(PatternFactsTable, DamagedTableNeverReadsOutsideIt) {
  const std::string table = table_of(kPatterns);
  for (std::size_t cut = 0; cut < table.size(); ++cut) {
    const std::string shorter = table.substr(0, cut);
    const PatternFactsTable facts(bytes_of(shorter));
    for (const std::string& text : kPatterns) (void)facts.find(text);
  }
  for (std::size_t at = 0; at < table.size(); ++at) {
    std::string changed = table;
    changed[at] = static_cast<char>(changed[at] ^ 0xFF);
    const PatternFactsTable facts(bytes_of(changed));
    for (const std::string& text : kPatterns) (void)facts.find(text);
  }
}

void collect_regex_texts(const Json& node, std::vector<std::string>& out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      const bool regex = it.key() == "match" || it.key() == "begin" || it.key() == "end" || it.key() == "while";
      if (regex && it->is_string()) {
        out.push_back(it->get<std::string>());
      } else {
        collect_regex_texts(*it, out);
      }
    }
  } else if (node.is_array()) {
    for (const Json& item : node) collect_regex_texts(item, out);
  }
}

// The embedded table holds every pattern of the built-in grammars as the scanners see it
// (anchors made unmatchable each way; short ones aside), with the facts the reading gives.
TEST(PatternFactsTable, BuiltInTableHoldsTheGrammarsPatternsAsRead) {
  const auto& resources = HighlightResources::get();
  int checked = 0;
  for (const char* language : {"cpp", "javascript", "css", "html", "markdown"}) {
    const Syntax* syntax = resources.find_syntax_by_token(language);
    ASSERT_NE(syntax, nullptr) << language;
    const Json* grammar = syntax->catalog->raw_grammar(syntax->scope);
    ASSERT_NE(grammar, nullptr) << language;
    std::vector<std::string> texts;
    collect_regex_texts(*grammar, texts);
    for (const std::string& text : texts) {
      const RegexSource source(text, 0);
      for (bool allow_a : {false, true}) {
        for (bool allow_g : {false, true}) {
          const std::string variant = source.with_anchors(allow_a, allow_g);
          if (variant.size() < kShortestTabledPattern) continue;
          auto known = built_in_pattern_facts().find(variant);
          ASSERT_TRUE(known.has_value()) << language << ": " << variant;
          expect_same(*known, variant);
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 2000);
}

}  // namespace
}  // namespace quillo::highlight::detail
