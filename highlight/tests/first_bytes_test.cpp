// The first bytes read from a pattern may be too many, never too few: a byte left out makes
// the scanner skip a pattern that would have matched. The table shows what the reading
// follows; the grammar test holds it to Oniguruma's own matches on real code.
#include "first_bytes.hpp"
#include "grammar_patterns.hpp"
#include "random_pattern.hpp"
#include "regex_scanner.hpp"
#include "resources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillo::highlight::detail {
namespace {

std::string describe(const ByteSet& set) {
  if (set.is_all()) return "ALL";
  std::string out;
  bool high = true;  // every lead byte of a non-ASCII character
  for (unsigned b = 0xC0; b < 0x100; ++b) high = high && set.contains(static_cast<unsigned char>(b));
  for (unsigned b = 0; b < 0x80; ++b) {
    if (!set.contains(static_cast<unsigned char>(b))) continue;
    if (b > 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      out += '<';
      out += std::to_string(b);
      out += '>';
    }
  }
  if (high) return out + "+high";
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (!set.contains(static_cast<unsigned char>(b))) continue;
    out += '<';
    out += std::to_string(b);
    out += '>';
  }
  return out;
}

// Where the character after the one at `at` starts: searches, like the tokenizer's, start
// only where characters start.
int next_character(const std::string& text, int at) {
  int next = at + 1;
  while (next < static_cast<int>(text.size()) && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
  return next;
}

TEST(FirstBytes, ReadsWhatAMatchCanStartWith) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {R"(\b(class|struct)\b)", "cs"},
      {R"((?<![\w$])(?:let|var)\s)", "lv"},
      {R"(a?b*c)", "abc"},
      {R"(a{0,2}b|d{1}e)", "abd"},
      {R"(x{,3}y)", "xy"},
      {R"(\s+{1,0}/)", "<9><10><11><12><13><32>/+high"},  // read as a possessive {0,1}
      {R"([0-9a-f])", "0123456789abcdef"},
      {R"([]x])", "]x"},
      {R"([^\x00-\x7F])", "+high"},
      {R"(\d)", "0123456789+high"},
      {R"(\t|\x41|\x{42}|\u0043|\012)", "<9><10>ABC"},
      {R"((?i)k)", "Kk+high"},
      {R"((?i:a)b)", "Aa+high"},
      // Non-ASCII members fold to ASCII letters: the Kelvin sign to `k`, the long s to `s`.
      {R"((?i)[\x{17F}])", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+high"},
      {R"((?i)[[:upper:]])", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+high"},
      {R"(é)", "<195>"},
      {R"(\p{L}x)", "ALL"},
      {"(?x) # a comment\n  foo  # another\n", "f"},
      {R"((?x) \  a)", "<32>"},
      {R"((?=\{)|(?=\[))", "[{"},
      {R"((?=a)\w+)", "a"},
      {R"((?!a)b)", "b"},
      {R"((?<=})\s*;)", "<9><10><11><12><13><32>;+high"},
      {R"((?#note)q)", "q"},
      // Matches empty anywhere, or at the end of the text, or cannot be followed: every byte.
      {R"(a*)", "ALL"},
      {R"((?<=a))", "ALL"},
      {R"($)", "ALL"},
      {R"((?=$|;))", "ALL"},
      {R"(\1x)", "ALL"},
      {R"((?(1)a|b))", "ALL"},
      {R"([a-z&&[^q]])", "ALL"},
      {R"([[:^alpha:]])", "ALL"},
      {R"([^[:alpha:]])", "ALL"},
      {R"((ab)", "ALL"},
      {R"(\q)", "ALL"},
  };
  for (const Case& c : cases) {
    const ByteSet first = possible_first_bytes(c.pattern);
    EXPECT_EQ(describe(first), c.expected) << c.pattern;
    // No match starts inside a UTF-8 character.
    for (unsigned b = 0x80; b < 0xC0 && !first.is_all(); ++b) EXPECT_FALSE(first.contains(static_cast<unsigned char>(b))) << c.pattern;
  }
}

// ASCII members with runs written first..last.
std::string describe_ascii_runs(const ByteSet& set) {
  std::string out;
  auto name = [](unsigned b) {
    return b > 0x20 && b < 0x7F ? std::string(1, static_cast<char>(b)) : "<" + std::to_string(b) + ">";
  };
  for (unsigned b = 0; b < 0x80; ++b) {
    if (!set.contains(static_cast<unsigned char>(b))) continue;
    unsigned last = b;
    while (last + 1 < 0x80 && set.contains(static_cast<unsigned char>(last + 1))) ++last;
    out += last >= b + 2 ? name(b) + ".." + name(last) : last == b + 1 ? name(b) + name(last) : name(b);
    b = last;
  }
  return out;
}

std::string describe(const PatternFacts& facts) {
  std::string out;
  if (facts.line_start_only) out += "line-start ";
  ByteSet high;
  high.add_range(0x80, 0xFF);
  if (!facts.before.is_all() && (facts.before & high) == high) {
    out += "not after " + describe_ascii_runs(facts.before.ascii_complement()) + " ";
  } else if (!facts.before.is_all()) {
    out += "after " + describe_ascii_runs(facts.before) + ((facts.before & high).empty() ? " " : "+some-high ");
  }
  if (!facts.may_start_text) out += "not-first ";
  for (const RequiredText& required : facts.required) {
    out += required.ignore_case ? "needs-i" : "needs";
    for (const std::string& text : required.alternatives) out += " \"" + text + "\"";
    out += "; ";
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

// Where else a match can be: at a line start, after which bytes, needing which texts.
TEST(PatternFacts, ReadsWhereAMatchCanBe) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {R"(^\s*(#)\s*if\b)", R"(line-start needs "if"; needs "#")"},
      {R"(\A(?:foo|bar))", R"(line-start needs "foo" "bar")"},
      {R"(^a|b)", R"(needs "a" "b")"},
      {R"(\s*^a)", R"(needs "a")"},
      {R"((?<=[(,])\s*x)", R"(after (, not-first needs "x")"},
      {R"((?<=^|[(,])\s*)", R"(after <10>(,)"},
      {R"((?<=é)x)", R"(after +some-high not-first needs "x")"},
      {R"((?<=a|b*)x)", R"(needs "x")"},
      {R"((?<!\.)\bdef\b)", R"(not after .0..9A..Z_a..z needs "def")"},
      {R"(\b(?:if|else)\b)", R"(not after 0..9A..Z_a..z needs "if" "else")"},
      {R"(\b[(;])", R"(not after <0>../:..@[..^`{..<127> not-first needs "(" ";")"},
      {R"((?<!\w)x)", R"(not after 0..9A..Z_a..z needs "x")"},
      {R"((?<![a_]))", R"(not after _a)"},
      {R"((?i)\bselect\s)", R"(needs-i "select")"},
      {R"((?i)ß)", ""},
      {R"((\()|(\[))", R"(needs "(" "[")"},
      {R"(foo(?=\s*\{))", R"(needs "foo"; needs "{")"},
      {R"(foo(?!\{))", R"(needs "foo")"},
      {R"((?:ab)+c)", R"(needs "ab"; needs "c")"},
      {R"((?:ab)?c)", R"(needs "c")"},
      {R"([Rr]?('''|"""))", R"(needs "'''" """"")"},
      {R"(x\Ky)", ""},
      {R"(\1x)", R"(needs "x")"},
      {R"(a.b)", R"(needs "a"; needs "b")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(read_pattern_facts(c.pattern)), c.expected) << c.pattern;
  }
}

TEST(PatternFacts, RequiredTextsBoundWhereAMatchCanStart) {
  const PatternFacts facts = read_pattern_facts(R"(\s*(?:\b(async)\s+)?\b(def)\s+)");
  EXPECT_EQ(last_possible_start(facts, "x = 1\n"), -1);
  EXPECT_EQ(last_possible_start(facts, "def f(): pass  # def\n"), 17);
  const PatternFacts folded = read_pattern_facts(R"((?i)select)");
  EXPECT_EQ(last_possible_start(folded, "SeLeCt 1\n"), 0);
  EXPECT_EQ(last_possible_start(folded, "x\n"), -1);
  // Outside ASCII, case folding may reach ASCII letters (the long s folds to `s`).
  EXPECT_EQ(last_possible_start(folded, "\u017Felect\n"), 8);

  // Through an index of the line: every place of a first byte, the last one first.
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {R"(\b(def)\s+)", "def f(): pass  # def\n", 17},
      {R"(\b(def)\s+)", "de\n", -1},
      {R"((?i)select)", "SeLeCt 1 sElEcT\n", 9},
      {R"((?i)select)", "selec\n", -1},
      {R"((?:while|for|if|int|in)\b)", "fo if inx fox\n", 6},
      {R"((?:while|for|if|int|in)\b)", "i\n", -1},
      {R"(x;)", "x;x;x\n", 2},
  };
  for (const Case& c : cases) {
    TextIndex index;
    index.assign(c.text);
    EXPECT_EQ(last_possible_start(read_pattern_facts(c.pattern), index), c.expected) << c.pattern << " in " << c.text;
  }
}

TEST(FirstBytes, MalformedAndDeepPatternsReadAsEveryByte) {
  EXPECT_TRUE(possible_first_bytes(std::string(100'000, '(') + "a" + std::string(100'000, ')')).is_all());
  EXPECT_TRUE(possible_first_bytes(std::string(100'000, '[')).is_all());
  // Bytes of every kind in every order: the reading must end, whatever it answers.
  std::uint32_t state = 7;
  for (int round = 0; round < 20'000; ++round) {
    std::string pattern;
    for (int n = 0; n < 24; ++n) {
      state = state * 1664525u + 1013904223u;
      static constexpr std::string_view kBytes = "()[]{}^$|?*+\\-:=!<>#&'axXpPkgu019{},\xC3\xA9\x80 \n";
      pattern += kBytes[(state >> 8) % kBytes.size()];
    }
    (void)possible_first_bytes(pattern);
    (void)read_pattern_facts(pattern);
  }
}

TEST(FirstBytes, NegatedClassesKeepEveryByteTheyDoNotName) {
  ByteSet set = possible_first_bytes(R"([^"\\])");
  EXPECT_FALSE(set.contains('"'));
  EXPECT_FALSE(set.contains('\\'));
  EXPECT_TRUE(set.contains('a'));
  EXPECT_TRUE(set.contains('\n'));
  EXPECT_TRUE(set.contains(0xC3));
  // Case-insensitive: `A` may still be in (too many is safe), but never too few.
  EXPECT_TRUE(possible_first_bytes(R"((?i)[^a])").contains('b'));
}

// Whether the facts read from a pattern allow a match Oniguruma found at `start` of `line`.
::testing::AssertionResult facts_allow(const std::string& pattern, const PatternFacts& facts, const std::string& line,
                                       int start) {
  if (!may_start_at(facts, line, static_cast<std::size_t>(start))) {
    return ::testing::AssertionFailure() << "/" << pattern << "/ matched at " << start << " of \"" << line
                                         << "\" but reads as " << describe(facts) << " (the byte before)";
  }
  if (start > last_possible_start(facts, line)) {
    return ::testing::AssertionFailure() << "/" << pattern << "/ matched at " << start << " of \"" << line
                                         << "\" but reads as " << describe(facts) << " (the texts it needs)";
  }
  return ::testing::AssertionSuccess();
}

// Random patterns matched by Oniguruma on random texts: every match must start with a
// byte of the reading. The scanner searches as one regex set here, which leaves all
// skipping to Oniguruma: the other ways would skip by the reading under test.
TEST(FirstBytes, RandomPatternsNeverMatchOutsideTheirFirstBytes) {
  RandomPattern random(12345);
  ScanScratch scratch;
  int checked = 0;
  int read = 0;
  for (int round = 0; round < 10000; ++round) {
    const std::string pattern = random.make();
    const ByteSet first = possible_first_bytes(pattern);
    const PatternFacts facts = read_pattern_facts(pattern);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back(random.text());
    if (!first.is_all()) ++read;
    scratch.forget_results();
    RegexScanner scanner({pattern}, Sharing::kPrivate);
    scanner.use_only(RegexScanner::kAllAtOnce);
    for (const std::string& line : texts) {
      TextIndex index;
      index.assign(line);
      ASSERT_EQ(last_possible_start(facts, index), last_possible_start(facts, line))
          << "/" << pattern << "/ in \"" << line << "\", indexed and read through";
      ScanText text{line, scratch.next_text_id()};
      for (int from = 0; from <= static_cast<int>(line.size());) {
        ScanMatch match;
        if (scanner.find_next(text, from, scratch, match) != ScanStatus::kMatch) break;
        const int start = match.captures[0].start;
        ++checked;
        ASSERT_TRUE(facts_allow(pattern, facts, line, start));
        if (first.is_all()) {
          from = next_character(line, start);
          continue;
        }
        ASSERT_TRUE(start < static_cast<int>(line.size()) && first.contains(static_cast<unsigned char>(line[start])))
            << "/" << pattern << "/ matched at " << start << " of \"" << line << "\" but reads as " << describe(first);
        from = next_character(line, start);
      }
    }
  }
  EXPECT_GT(read, 2000);
  EXPECT_GT(checked, 10000);
}

// Every match Oniguruma finds of every pattern of a grammar, from every start, on the golden
// sample of that language and on a few lines of other scripts and cases.
TEST(FirstBytes, NoBuiltInPatternMatchesStartingOutsideItsFirstBytes) {
  const auto& resources = HighlightResources::get();
  std::vector<std::string> extra = {"SELECT Ünïcödé ſtraße KELVIN \u212A\n", "\t\f\v x\r\n", "\xEF\xBB\xBF// bom\n", "\n"};
  int checked_matches = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLO_HIGHLIGHT_GOLDEN_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".html" || entry.path().stem() == "regenerate") continue;
    const Syntax* syntax = resources.find_syntax_by_token(extension.substr(1));
    ASSERT_NE(syntax, nullptr) << entry.path();
    const Json* grammar = syntax->catalog->raw_grammar(syntax->scope);
    ASSERT_NE(grammar, nullptr) << syntax->scope;
    std::vector<std::string> patterns;
    collect_patterns(*grammar, patterns);

    std::ifstream in(entry.path());
    std::vector<std::string> lines = extra;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");

    ScanScratch scratch;
    for (const std::string& pattern : patterns) {
      const ByteSet first = possible_first_bytes(pattern);
      const PatternFacts facts = read_pattern_facts(pattern);
      scratch.forget_results();
      RegexScanner scanner({pattern}, Sharing::kPrivate);
      scanner.use_only(RegexScanner::kAllAtOnce);  // no skipping of our own
      for (const std::string& line : lines) {
        ScanText text{line, scratch.next_text_id()};
        for (int from = 0; from <= static_cast<int>(line.size());) {
          ScanMatch match;
          if (scanner.find_next(text, from, scratch, match) != ScanStatus::kMatch) break;
          int start = match.captures[0].start;
          ++checked_matches;
          ASSERT_TRUE(facts_allow(pattern, facts, line, start));
          if (first.is_all()) {
            from = next_character(line, start);
            continue;
          }
          ASSERT_LT(start, static_cast<int>(line.size())) << pattern << " on " << line;
          ASSERT_TRUE(first.contains(static_cast<unsigned char>(line[start])))
              << pattern << " matched at " << start << " of " << line << " but reads as " << describe(first);
          from = next_character(line, start);
        }
      }
    }
    scratch.forget_results();
  }
  EXPECT_GT(checked_matches, 10000);
}

}  // namespace
}  // namespace quillo::highlight::detail
