// The scanner answers "earliest match of any pattern from here" in two ways: trying the
// patterns position by position, and searching each ahead with its result remembered for
// the rest of the text (always so on long texts). Both must give the same answer, with or
// without skipping the patterns that start with no byte of the text, so every case runs
// through each.
#include "regex_scanner.hpp"

#include "random_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::highlight::detail {
namespace {

struct Expected {
  ScanStatus status;
  int pattern = -1;
  int start = 0;
  int end = 0;
};

// Searches `text` from each of `froms` in turn, a few times over, each way and with the
// first scanner choosing its own; and once more with the text padded past the long-text
// size, which is always searched ahead.
void expect_results(const std::vector<std::string>& patterns, const std::string& text, const std::vector<int>& froms,
                    const std::vector<Expected>& expected) {
  const std::string padded = text + std::string(2000, ' ');
  for (auto way : {RegexScanner::kTrying, RegexScanner::kAtPositions, RegexScanner::kSearchingAhead,
                   RegexScanner::kAllAtOnce}) {
    for (bool skip_absent : {false, true}) {
      RegexScanner scanner(patterns, Sharing::kPrivate);
      if (way != RegexScanner::kTrying) scanner.use_only(way);
      ScanScratch scratch;
      for (int round = 0; round < 60; ++round) {
        const bool long_text = round == 59;
        const std::string& bytes = long_text ? padded : text;
        ScanText scan{bytes, scratch.next_text_id(), skip_absent ? ByteSet::of(bytes) : ByteSet::all()};
        for (std::size_t i = 0; i < froms.size(); ++i) {
          SCOPED_TRACE("way " + std::to_string(way) + (skip_absent ? ", skipping" : "") + ", round " +
                       std::to_string(round) + ", from " + std::to_string(froms[i]));
          ScanMatch match;
          ScanStatus status = scanner.find_next(scan, froms[i], scratch, match);
          ASSERT_EQ(status, expected[i].status);
          if (status != ScanStatus::kMatch) continue;
          EXPECT_EQ(match.pattern_index, expected[i].pattern);
          EXPECT_EQ(match.captures[0].start, expected[i].start);
          EXPECT_EQ(match.captures[0].end, expected[i].end);
        }
      }
    }
  }
}

TEST(RegexScanner, EarliestMatchWinsAndTiesGoToTheFirstListed) {
  expect_results({"b", "a", "ab"}, "xxab", {0}, {{ScanStatus::kMatch, 1, 2, 3}});
  expect_results({"ab", "a"}, "xxab", {0}, {{ScanStatus::kMatch, 0, 2, 4}});
}

TEST(RegexScanner, AMatchMayRunPastWhereALaterListedPatternMatches) {
  // The second pattern starts first and ends after the first pattern's match.
  expect_results({"x", "a+x"}, "aaaaax", {0}, {{ScanStatus::kMatch, 1, 0, 6}});
  expect_results({"c", "a(?=bc)"}, "abc", {0}, {{ScanStatus::kMatch, 1, 0, 1}});
}

TEST(RegexScanner, LaterSearchesOfTheSameTextReuseNothingStale) {
  // From 0 the earliest is "a" at 0; from 1 the remembered "b" at 3 still stands but "a"
  // at 4 does not come first; past the last match nothing is found.
  expect_results({"a", "b"}, "axxba", {0, 1, 4, 5},
                 {{ScanStatus::kMatch, 0, 0, 1}, {ScanStatus::kMatch, 1, 3, 4}, {ScanStatus::kMatch, 0, 4, 5},
                  {ScanStatus::kNoMatch}});
}

TEST(RegexScanner, SearchStartAnchorFollowsEachSearch) {
  // \G matches only where the search starts, so its results are never reused.
  expect_results({"\\Gb", "c"}, "abbc", {1, 2, 3},
                 {{ScanStatus::kMatch, 0, 1, 2}, {ScanStatus::kMatch, 0, 2, 3}, {ScanStatus::kMatch, 1, 3, 4}});
  expect_results({"\\Gb|c", "b"}, "abbc", {0, 1},
                 {{ScanStatus::kMatch, 1, 1, 2}, {ScanStatus::kMatch, 0, 1, 2}});
}

TEST(RegexScanner, PatternsThatCanMatchEmptyOrOnlyAtTheEnd) {
  expect_results({"x", "$"}, "ab\n", {0, 2}, {{ScanStatus::kMatch, 1, 2, 2}, {ScanStatus::kMatch, 1, 2, 2}});
  expect_results({"(?=b)", "a"}, "ab", {0, 1}, {{ScanStatus::kMatch, 1, 0, 1}, {ScanStatus::kMatch, 0, 1, 1}});
  expect_results({"(?i)k", "x"}, "x\u212A", {0, 1}, {{ScanStatus::kMatch, 1, 0, 1}, {ScanStatus::kMatch, 0, 1, 4}});
}

// A match starts where a character starts: never at a continuation byte of UTF-8, though
// a pattern's first bytes may hold them (here: a no-break space is a space, and `\S` can
// start with any byte from 0x80 up).
TEST(RegexScanner, MatchesStartOnlyWhereCharactersStart) {
  expect_results({"\\S"}, "\xC2\xA0x", {0}, {{ScanStatus::kMatch, 0, 2, 3}});
  expect_results({"[^a\\s]+"}, " \xC2\xA0\xE6\x97\xA5", {0}, {{ScanStatus::kMatch, 0, 3, 6}});
}

TEST(RegexScanner, LookBehindSeesTextBeforeTheSearchStart) {
  expect_results({"(?<=a)b"}, "ab", {1}, {{ScanStatus::kMatch, 0, 1, 2}});
  expect_results({"(?<=a)b", "\\bb"}, "ab b", {1}, {{ScanStatus::kMatch, 0, 1, 2}});
  // Leading negative look-behinds and boundaries rule a place out by the byte before it,
  // also at the search start and at the start of the text.
  expect_results({"(?<![a-z])b", "\\bc", "b"}, "ab bcb c", {0, 2, 4, 5},
                 {{ScanStatus::kMatch, 2, 1, 2}, {ScanStatus::kMatch, 0, 3, 4}, {ScanStatus::kMatch, 2, 5, 6},
                  {ScanStatus::kMatch, 2, 5, 6}});
  expect_results({"(?<![a-z])b", "\\bc"}, "b c", {0, 1}, {{ScanStatus::kMatch, 0, 0, 1}, {ScanStatus::kMatch, 1, 2, 3}});
}

TEST(RegexScanner, APatternThatDoesNotCompileNeverMatches) {
  expect_results({"(unclosed", "b"}, "ab", {0}, {{ScanStatus::kMatch, 1, 1, 2}});
  expect_results({"[z-a]"}, "ab", {0}, {{ScanStatus::kNoMatch}});
}

TEST(RegexScanner, CapturesReportGroupsThatTookNoPart) {
  RegexScanner scanner({"(a)|(b)"}, Sharing::kPrivate);
  ScanScratch scratch;
  ScanMatch match;
  ASSERT_EQ(scanner.find_next({"b", scratch.next_text_id()}, 0, scratch, match), ScanStatus::kMatch);
  ASSERT_EQ(match.captures.size(), 3u);
  EXPECT_EQ(match.captures[1].length(), 0);
  EXPECT_EQ(match.captures[2].start, 0);
  EXPECT_EQ(match.captures[2].end, 1);
}

TEST(RegexScanner, CatastrophicBacktrackingGivesUpInBothWays) {
  const std::vector<std::string> patterns{"x", "(\\w+\\s?)+$"};
  const std::string text = std::string(900, 'a') + "!";
  RegexScanner scanner(patterns, Sharing::kPrivate);
  ScanScratch scratch;
  for (int round = 0; round < 20; ++round) {
    ScanMatch match;
    EXPECT_EQ(scanner.find_next({text, scratch.next_text_id()}, 0, scratch, match), ScanStatus::kGaveUp);
  }
  const std::string long_text = std::string(5000, 'a') + "!";
  ScanMatch match;
  EXPECT_EQ(scanner.find_next({long_text, scratch.next_text_id()}, 0, scratch, match), ScanStatus::kGaveUp);
}

TEST(RegexScanner, SharedAndRecentPatternsBehaveAsPrivateOnes) {
  RegexScanner scanner(std::vector<PatternSource>{{"b", Sharing::kShareCompiled}, {"a", Sharing::kShareRecent}});
  ScanScratch scratch;
  for (int round = 0; round < 20; ++round) {
    ScanMatch match;
    ASSERT_EQ(scanner.find_next({"xab", scratch.next_text_id()}, 0, scratch, match), ScanStatus::kMatch);
    EXPECT_EQ(match.pattern_index, 1);
  }
}

// A pattern tried at a position of a text of ASCII bytes runs as a regex whose classes and
// case folding hold only ASCII, which is much cheaper to build; on such a text every class,
// anchor and case-insensitive match must behave as under the full Unicode reading.
TEST(RegexScanner, AsciiTextsMatchAsUnderUnicodeClasses) {
  std::string every_ascii_byte;
  for (int c = 1; c < 128; ++c) every_ascii_byte += static_cast<char>(c);
  const std::vector<std::string> texts{every_ascii_byte, "a_b 9.Z-k\tK  x$y Ss ff fi st ffl", "\x7f\x1f\x0b\x0c end"};
  const std::vector<std::string> patterns{
      "[[:alpha:]]", "[[:alnum:]]", "[[:punct:]]", "[[:graph:]]", "[[:print:]]", "[[:space:]]",
      "[[:blank:]]", "[[:cntrl:]]", "[[:upper:]]", "[[:lower:]]", "[[:digit:]]", "[[:xdigit:]]",
      "[[:word:]]", "[[:ascii:]]", "[^[:alpha:]]", "[[:^punct:]]", "[_$[:alpha:]][_$[:alnum:]]*",
      "\\w", "\\W", "\\s", "\\S", "\\d", "\\D", "\\h", "\\H", "\\p{Alpha}", "\\p{Punct}",
      "\\P{Word}", "\\b.", "\\B.", "\\b\\w+\\b", "(?i)[[:upper:]]", "(?i)[[:lower:]]+", "(?i)k",
      "(?i)ss", "(?i)[^[:upper:]]", "[\\w&&[^[:digit:]]]", "\\X", "\\R", "(?<![[:alnum:]])[[:alpha:]]",
      "(?i)[\\W]", "(?i)\\W", "(?i)[[:alpha:]]", "(?i)[[:lower:]]", "(?i)\\p{Alpha}", "(?i)\\w", "(?i)[\\w]",
      "(?i)[[:word:]]", "(?i)[_$[:alpha:]]", "(?i)\\x{212A}", "(?i)[^\\x{212A}]", "(?i)ß", "(?i)[ß]",
      "(?i)[\\x{17F}]", "(?i)\\p{L}", "(?i)(^|\uFFFF|\\s)k", "(?i)[[:^alpha:]]", "(?i)[[:^alnum:]]", "(?i)\\S", "(?i)[\\D]",
  };
  for (const std::string& pattern : patterns) {
    bool matched_somewhere = false;
    for (const std::string& text : texts) {
      SCOPED_TRACE(pattern + " on " + text);
      // The match at each position, as {start, end}, under one reading.
      auto matches = [&](ByteSet present) {
        RegexScanner scanner({pattern}, Sharing::kPrivate);
        ScanScratch scratch;
        ScanText scan{text, scratch.next_text_id(), present};
        std::vector<std::pair<int, int>> found;
        for (int position = 0; position <= static_cast<int>(text.size()); ++position) {
          ScanMatch match;
          if (scanner.try_pattern_at(0, scan, position, scratch, match) == ScanStatus::kMatch) {
            found.emplace_back(match.captures[0].start, match.captures[0].end);
          }
        }
        return found;
      };
      const auto under_unicode = matches(ByteSet::all());
      matched_somewhere = matched_somewhere || !under_unicode.empty();
      EXPECT_EQ(matches(ByteSet::of(text)), under_unicode);
    }
    EXPECT_TRUE(matched_somewhere) << pattern;
  }
}

TEST(RegexScanner, RandomPatternsMatchAsciiTextsAsUnderUnicodeClasses) {
  RandomPattern random(2024);
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string pattern = random.make();
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) texts.push_back(random.text(/*ascii_only=*/true));
    RegexScanner scanner({pattern}, Sharing::kPrivate);
    ScanScratch scratch;
    for (const std::string& line : texts) {
      const ScanText as_ascii{line, scratch.next_text_id(), ByteSet::of(line)};
      const ScanText as_unicode{line, scratch.next_text_id(), ByteSet::all()};
      for (int position = 0; position <= static_cast<int>(line.size()); ++position) {
        ScanMatch ascii_match;
        ScanMatch unicode_match;
        const ScanStatus ascii_status = scanner.try_pattern_at(0, as_ascii, position, scratch, ascii_match);
        ASSERT_EQ(ascii_status, scanner.try_pattern_at(0, as_unicode, position, scratch, unicode_match))
            << "/" << pattern << "/ at " << position << " of \"" << line << "\"";
        if (ascii_status != ScanStatus::kMatch) continue;
        ++compared;
        ASSERT_EQ(ascii_match.captures[0].start, unicode_match.captures[0].start) << "/" << pattern << "/ on \"" << line << "\"";
        ASSERT_EQ(ascii_match.captures[0].end, unicode_match.captures[0].end) << "/" << pattern << "/ on \"" << line << "\"";
      }
    }
  }
  EXPECT_GT(compared, 20000);
}

}  // namespace
}  // namespace quillo::highlight::detail
