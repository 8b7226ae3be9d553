// The word list matcher against Oniguruma: every match span and group, from every start,
// on tricky cases, on random patterns, and on every word list of the shipped grammars.

#include "literal_alternation.hpp"
#include "grammar_patterns.hpp"
#include "random_pattern.hpp"
#include "regex_scanner.hpp"
#include "resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillo::highlight::detail {
namespace {

using Outcome = LiteralAlternation::Outcome;

std::string describe(const std::vector<CaptureSpan>& captures) {
  std::ostringstream out;
  for (const CaptureSpan& span : captures) out << "[" << span.start << "," << span.end << ")";
  return out.str();
}

bool character_starts_at(std::string_view text, int position) {
  return position >= static_cast<int>(text.size()) || (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

// Oniguruma's answer (the scanner with word lists sent to it) beside the matcher's, from
// every start of every text, searching and trying at one place. Counts the answers the
// matcher gave rather than leaving to Oniguruma.
::testing::AssertionResult matches_alike(const std::string& pattern, const LiteralAlternation& words,
                                         const std::vector<std::string>& texts, int* answered = nullptr) {
  RegexScanner reference({pattern}, Sharing::kPrivate);
  reference.match_word_lists_with_oniguruma();
  reference.use_only(RegexScanner::kSearchingAhead);
  ScanScratch scratch;
  for (const std::string& line : texts) {
    const ScanText text{line, scratch.next_text_id(), ByteSet::of(line)};
    const bool ascii = text.present.ascii_only();
    for (int from = 0; from <= static_cast<int>(line.size()); ++from) {
      if (!character_starts_at(line, from)) continue;
      auto context = [&] {
        return "/" + pattern.substr(0, 200) + "/ on \"" + line + "\" from " + std::to_string(from);
      };
      ScanMatch expected;
      const ScanStatus status = reference.find_next(text, from, scratch, expected);
      std::vector<CaptureSpan> found;
      const Outcome outcome = words.search(line, ascii, from, found);
      if (outcome != Outcome::kUnsure) {
        if (answered) ++*answered;
        if ((status == ScanStatus::kMatch) != (outcome == Outcome::kMatch)) {
          return ::testing::AssertionFailure() << context() << ": Oniguruma "
                                               << (status == ScanStatus::kMatch ? describe(expected.captures) : "none")
                                               << ", word list " << (outcome == Outcome::kMatch ? describe(found) : "none");
        }
        if (status == ScanStatus::kMatch && describe(found) != describe(expected.captures)) {
          return ::testing::AssertionFailure() << context() << ": Oniguruma " << describe(expected.captures)
                                               << ", word list " << describe(found);
        }
      }
      if (from == static_cast<int>(line.size())) continue;
      ScanMatch tried;
      const ScanStatus tried_status = reference.try_pattern_at(0, text, from, scratch, tried);
      const Outcome at = words.match_at(line, ascii, from, found);
      if (at == Outcome::kUnsure) continue;
      if ((tried_status == ScanStatus::kMatch) != (at == Outcome::kMatch) ||
          (at == Outcome::kMatch && describe(found) != describe(tried.captures))) {
        return ::testing::AssertionFailure() << context() << " (at that place): Oniguruma "
                                             << (tried_status == ScanStatus::kMatch ? describe(tried.captures) : "none")
                                             << ", word list " << (at == Outcome::kMatch ? describe(found) : "none");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct TrickyCase {
  const char* pattern;
  bool read;  // whether it reads as a word list at all
  std::vector<std::string> texts;
};

TEST(LiteralAlternation, TrickyCasesMatchAsOnigurumaDoes) {
  const std::vector<TrickyCase> cases = {
      // The alternative listed first wins at a place, not the longest.
      {"a|ab", true, {"ab\n", "b ab a\n"}},
      {"ab|a", true, {"ab\n", "aab\n"}},
      {"\\b(int|integer)\\b", true, {"integer int\n", "int_\n", "integers\n"}},
      // Guards of CSS's lists, with case folding.
      {"(?i)(?<![-\\w])(?:color|colour)(?![-\\w])", true,
       {"Color: x\n", "background-color\n", "color-x x COLOUR\n", "xcolor\n", "COLOR", "color\n"}},
      {"(?<![-:\\w])(?i:a|abbr|b)(?![-\\w])", true, {"a abbr:b\n", "A-b :b ABBR\n"}},
      // Optional parts: greedy and lazy, groups that take no part.
      {"(foo)?bar", true, {"bar foobar\n"}},
      {"a(b)??", true, {"ab\n"}},
      {"counters?|e[rt]x", true, {"counter counters etx erx ezx\n"}},
      {"(?i)ethiopic-halehame-e[rt]", true, {"Ethiopic-Halehame-ER ethiopic-halehame-et\n"}},
      {"(a(b(c)?)|ab)", true, {"abc ab a\n"}},
      {"(&)(?=[A-Za-z])((a(mp|acute)|lt);)", true, {"&amp; &aacute; &lt; &gt; &1;\n"}},
      // Lookaheads with runs and line ends, lookbehinds with line starts.
      {"\\b(?:if|in)(?=\\s*\\()", true, {"if (x)\n", "in  (\n", "if x\n", "in\t\t(\n", "if"}},
      {"(?<=^|[(\\s])(then|else)(?=[&;\\s]|$)", true, {"then\n", "x then\n", "(else;\n", "else", "xthen\n"}},
      {"\\bfoo$", true, {"foo\n", "foo bar\n", "a foo"}},
      {"^(?:#include|#define)", true, {"#include <x>\n", " #define\n"}},
      {"(?!\\s*:)\\b(public|private)\\b", true, {"public : x\n", "private x\n"}},
      {"(?<!\\.\\.)\\bnew\\b(?!\\s+[xy])", true, {"..new x\n", "a.new y\n", "new z\n"}},
      // An optional character in a lookahead, as HTML's tag names end.
      {"(?i)(<)(div|dl|dt)(?=\\s|/?>)", true, {"<div> <DL/> <dt x <div/ <dl\n", "<div"}},
      {"\\bab(?=c?d?e)", true, {"abe abce abde abcde abcd ab\n"}},
      // Class ranges from an escaped '-', and a bare '-' first and last.
      {"(?<![\\--:A-Z_a-z])(?:for|if)(?![-\\w])", true, {".for -if :if /for 5if x\n"}},
      {"[-a]b|[ac-]d", true, {"-b ab -d cd bd\n"}},
      {"(?-im:(?<!\\w)(?:size_t|ssize_t)(?!\\w))", true, {"size_t ssize_t xsize_t\n"}},
      // Non-ASCII text around the words: Unicode classes and case folding are left to
      // Oniguruma, so the answers must agree wherever the matcher gives one.
      {"\\bcolor\\b", true, {"écolor color é\n", "\xEF\xBD\x83olor\n", "colorä\n"}},
      {"(?i)\\b(?:keyframes|class)\\b", true, {"\u212Aeyframes\n", "cla\u017F\u017F claß CLASS\n"}},
      {"(?<![-\\w])(?:all|auto)(?![-\\w])", true, {"éall autoé all\u00A0auto\n"}},
      // Not word lists: these stay with Oniguruma.
      {"a+", false, {}},
      {"\\w+", false, {}},
      {"(?x) a | b", false, {}},
      {"a{2}", false, {}},
      {"(a)\\1", false, {}},
      {"(?<name>a)", false, {}},
      {"(?>a|ab)c", false, {}},
      {"a|", false, {}},
      {"(?i)abc(?-i:Def)", false, {}},
      {"\\Gfoo", false, {}},
      {"caf\u00e9", false, {}},
      {"a(?i)b|c", false, {}},
      {"\\bnew(?!\\s+(?:x|y))", false, {}},
      {"[a-c-e]x", false, {}},
      {"if(?=\\s*\\s*\\()", false, {}},
  };
  for (const TrickyCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto words = LiteralAlternation::recognise(c.pattern);
    ASSERT_EQ(words != nullptr, c.read);
    if (words) {
      EXPECT_TRUE(matches_alike(c.pattern, *words, c.texts));
    }
  }
}

TEST(LiteralAlternation, RandomPatternsThatReadAsWordListsMatchAsOnigurumaDoes) {
  RandomPattern random(2024);
  int read = 0;
  for (int round = 0; round < 60000; ++round) {
    const std::string pattern = random.make();
    const auto words = LiteralAlternation::recognise(pattern);
    if (!words) continue;
    ++read;
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) texts.push_back(random.text());
    ASSERT_TRUE(matches_alike(pattern, *words, texts));
  }
  EXPECT_GT(read, 500);
}

// The words of a list as its source spells them, a few of them, for texts made to hit
// the list and its guards.
std::vector<std::string> words_of(const std::string& pattern, std::size_t most) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    const char c = i < pattern.size() ? pattern[i] : '\0';
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
      word += c;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      ++i;  // an escape ends a word and is no word
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      if (!word.empty()) words.push_back(word);
      word.clear();
    }
  }
  std::vector<std::string> picked;
  const std::size_t step = std::max<std::size_t>(1, words.size() / most);
  for (std::size_t i = 0; i < words.size(); i += step) picked.push_back(words[i]);
  return picked;
}

std::vector<std::string> texts_for(const std::vector<std::string>& words) {
  std::vector<std::string> texts;
  for (const std::string& word : words) {
    std::string upper = word;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string kelvin;
    for (char c : word) kelvin += c == 'k' ? std::string("\u212A") : c == 's' ? std::string("\u017F") : std::string(1, c);
    for (const std::string& variant : {word, upper, word.substr(0, word.size() - 1), word + "s"}) {
      texts.push_back(variant + "\n");
      texts.push_back(variant);
      texts.push_back("-" + variant + "- x" + variant + "x ." + variant + "(\n");
      texts.push_back("$" + variant + " (" + variant + ": " + variant + "  (@" + variant + ";\n");
      texts.push_back("\t" + variant + "\u00A0" + variant + "é" + variant + "\n");
    }
    texts.push_back(kelvin + " " + word + "\n");
  }
  return texts;
}

// Lines of the golden sample of `syntax`, when there is one.
std::vector<std::string> golden_lines(const HighlightResources& resources, const Syntax& syntax) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLO_HIGHLIGHT_GOLDEN_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension.size() < 2 || extension == ".html" || entry.path().stem() == "regenerate") continue;
    if (resources.find_syntax_by_token(extension.substr(1)) != &syntax) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  }
  return lines;
}

// Every pattern of every shipped grammar that reads as a word list, on texts made of its
// own words (cases, neighbours that its guards look at, line ends, non-ASCII beside them)
// and on the golden sample of its language.
TEST(LiteralAlternation, ShippedWordListsMatchAsOnigurumaDoes) {
  const auto& resources = HighlightResources::get();
  std::vector<std::string> seen;
  int lists = 0;
  int answered = 0;
  for (const std::string& name : resources.syntax_names()) {
    const Syntax* syntax = resources.find_syntax_by_token(name);
    if (!syntax || !syntax->catalog) continue;
    const Json* grammar = syntax->catalog->raw_grammar(syntax->scope);
    if (!grammar) continue;
    std::vector<std::string> patterns;
    collect_patterns(*grammar, patterns);
    std::vector<std::string> sample;
    bool sample_read = false;
    for (const std::string& pattern : patterns) {
      if (std::find(seen.begin(), seen.end(), pattern) != seen.end()) continue;
      seen.push_back(pattern);
      const auto words = LiteralAlternation::recognise(pattern);
      if (!words) continue;
      ++lists;
      if (!sample_read) {
        sample = golden_lines(resources, *syntax);
        sample_read = true;
      }
      std::vector<std::string> texts = texts_for(words_of(pattern, 6));
      texts.insert(texts.end(), sample.begin(), sample.end());
      ASSERT_TRUE(matches_alike(pattern, *words, texts, &answered)) << "in " << name;
    }
  }
  EXPECT_GT(lists, 3000);
  EXPECT_GT(answered, 1000000);
}

// Whole scanners of a grammar's patterns, word lists matched by their own matcher or by
// Oniguruma, must find the same matches whichever way they search.
TEST(LiteralAlternation, ScannersFindTheSameWithWordListsOnTheirOwn) {
  const auto& resources = HighlightResources::get();
  for (const char* language : {"css", "html", "python", "c", "java", "shellscript"}) {
    SCOPED_TRACE(language);
    const Syntax* syntax = resources.find_syntax_by_token(language);
    ASSERT_NE(syntax, nullptr);
    std::vector<std::string> patterns;
    collect_patterns(*syntax->catalog->raw_grammar(syntax->scope), patterns);
    std::vector<std::string> lines = golden_lines(resources, *syntax);
    lines.push_back("Color: RED; \u212Aeyframes é-color\n");
    constexpr std::size_t kPerScanner = 24;
    for (std::size_t first = 0; first < patterns.size(); first += kPerScanner) {
      const std::vector<std::string> some(patterns.begin() + first,
                                          patterns.begin() + std::min(patterns.size(), first + kPerScanner));
      for (auto way : {RegexScanner::kAtPositions, RegexScanner::kSearchingAhead, RegexScanner::kAllAtOnce}) {
        RegexScanner ours(some, Sharing::kPrivate);
        RegexScanner reference(some, Sharing::kPrivate);
        reference.match_word_lists_with_oniguruma();
        ours.use_only(way);
        reference.use_only(way);
        ScanScratch scratch;
        for (const std::string& line : lines) {
          const ScanText text{line, scratch.next_text_id(), ByteSet::of(line)};
          for (int from = 0; from <= static_cast<int>(line.size()); ++from) {
            if (!character_starts_at(line, from)) continue;
            ScanMatch expected;
            ScanMatch found;
            const ScanStatus expected_status = reference.find_next(text, from, scratch, expected);
            const ScanStatus status = ours.find_next(text, from, scratch, found);
            ASSERT_EQ(status, expected_status) << "\"" << line << "\" from " << from << ", way " << way;
            if (status != ScanStatus::kMatch) continue;
            ASSERT_EQ(found.pattern_index, expected.pattern_index) << "\"" << line << "\" from " << from;
            ASSERT_EQ(describe(found.captures), describe(expected.captures)) << "\"" << line << "\" from " << from;
          }
        }
        scratch.forget_results();
      }
    }
  }
}

}  // namespace
}  // namespace quillo::highlight::detail
