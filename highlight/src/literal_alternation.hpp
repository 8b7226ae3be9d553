#pragma once
// Patterns that are, once parsed, a finite list of words: keyword and name lists such as
// `(?i)(?<![-\w])(?:align-content|align-items|…)(?![-\w])`. Oniguruma compiles a long
// case-insensitive list of this kind slowly (it expands the case variants of every
// word), and CSS and HTML reach several of them on their first line; matched through a
// trie of the words plus checks of the guards around them, they need no compile at all.
//
// The reading is exact or refuses: a pattern with anything it does not follow stays with
// Oniguruma, and a search whose answer depends on what it cannot judge (the Unicode
// classes of a non-ASCII character, case folding in a non-ASCII text) says so, and the
// caller asks Oniguruma instead.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "regex_scanner.hpp"

namespace quillo::highlight::detail {

class LiteralAlternation {
 public:
  /// The matcher of `pattern` (Oniguruma's Ruby syntax) when it reads as a finite list of
  /// ASCII words with optional guards; nullptr for any other pattern.
  static std::unique_ptr<LiteralAlternation> recognise(std::string_view pattern);

  ~LiteralAlternation();
  LiteralAlternation(const LiteralAlternation&) = delete;
  LiteralAlternation& operator=(const LiteralAlternation&) = delete;

  enum class Outcome { kMatch, kNoMatch, kUnsure };

  /// The leftmost match starting at or after byte `from` of `text`, the alternative
  /// Oniguruma's backtracking order picks there, with its groups as Oniguruma reports them
  /// (a group that took no part is {0, 0}). `ascii_text`: `text` has no byte from 0x80 up.
  /// kUnsure when the answer depends on what this reading cannot judge.
  Outcome search(std::string_view text, bool ascii_text, int from, std::vector<CaptureSpan>& captures) const;
  /// The same for a match starting exactly at byte `position`.
  Outcome match_at(std::string_view text, bool ascii_text, int position, std::vector<CaptureSpan>& captures) const;

  struct Parsed;

 private:
  explicit LiteralAlternation(std::unique_ptr<Parsed> parsed);
  Outcome try_at(std::string_view text, int position, std::vector<CaptureSpan>& captures) const;

  std::unique_ptr<Parsed> parsed_;
};

}  // namespace quillo::highlight::detail
