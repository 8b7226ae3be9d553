/*
 * Builds random regex patterns and short lines to match them from one seed, so a given seed always
 * yields the same sequence of patterns and lines. Every call to make or text advances one shared
 * generator state, so the order of calls decides what each returns. A pattern is built top-down:
 * alternatives joins sequences with bars, each sequence holds one to three quantified atoms, and
 * an atom may open a group that recurses one level deeper.
 */
#pragma once
// Random patterns built from the constructs the highlighter's regex code reads or relies
// on (and some it gives up on), with random short lines to match them on.

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace quillo::highlight::detail {

class RandomPattern {
 public:
  explicit RandomPattern(std::uint32_t seed) : state_(seed) {}

  std::string make() { return alternatives(0); }

  /// A short line ending with LF, with non-ASCII characters unless `ascii_only`.
  std::string text(bool ascii_only = false) {
    static constexpr std::string_view kPieces[] = {"a", "b", "A", "B", " ", "_", "-", "(", ")", "\n", "\t", "K",
                                                   "1", "x", ".", "{", "}", "\\", "\"", "ss", "s", "é", "\u212A"};
    // The two non-ASCII pieces sit last in kPieces, so dropping the last two leaves only ASCII.
    const unsigned pieces = std::size(kPieces) - (ascii_only ? 2 : 0);
    std::string out;
    // pick(12) gives 0 to 11 pieces, so a line may be just the LF.
    for (unsigned n = pick(12); n > 0; --n) out += kPieces[pick(pieces)];
    return out + "\n";
  }

 private:
  std::uint32_t state_;

  unsigned pick(unsigned n) {
    // Linear congruential step that wraps at 32 bits; the low 8 bits, the least random, are
    // dropped before the remainder.
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }

  std::string alternatives(int depth) {
    std::string out = sequence(depth);
    // Each further alternative is added with a chance of one in four.
    while (pick(4) == 0) {
      out += '|';
      out += sequence(depth);
    }
    return out;
  }

  std::string sequence(int depth) {
    std::string out;
    for (unsigned n = 1 + pick(3); n > 0; --n) out += quantified(depth);
    return out;
  }

  std::string quantified(int depth) {
    static constexpr std::string_view kQuantifiers[] = {"", "", "", "?", "*", "+", "{0,2}", "{1,}", "??", "*+", "{,1}", "{1,0}", "{3,1}"};
    return atom(depth) + std::string(kQuantifiers[pick(std::size(kQuantifiers))]);
  }

  std::string atom(int depth) {
    static constexpr std::string_view kAtoms[] = {
        "a", "b", "A", "é", "k", " ", "\\.", "-", "_", "x", "1", "[ab]", "[^a]", "[^\\s]", "[[:alpha:]]", "[[:upper:]_]",
        "\\w", "\\W", "\\s", "\\S", "\\d", "\\h", "\\t", "\\n", "\\x41", "[a-c&&b]", "\\p{L}", ".",
        "^", "$", "\\b", "\\B", "\\G", "\\A", "\\z", "(?<=a)", "(?<!b)", "\\1", "[\\w-]", "[]a]", "\\{",
        "[[:^alpha:]]", "[\\W_]", "\\P{Alpha}", "[[:punct:]]", "ß", "s", "\\x{212A}", "[^\\x{212A}]", "[\\x{100}-\\x{2200}]",
        "(?<![a_])", "(?<!\\.)", "(?<![[:alnum:]$])", "(?<!\\w)"};
    // Groups nest at most three deep, which bounds how long a pattern can grow.
    if (depth < 3 && pick(4) == 0) {
      static constexpr std::string_view kGroups[] = {"(", "(?:", "(?=", "(?!", "(?i:", "(?>", "(?<n>", "(?x: "};
      return std::string(kGroups[pick(std::size(kGroups))]) + alternatives(depth + 1) + ")";
    }
    if (pick(16) == 0) return "(?i)";
    return std::string(kAtoms[pick(std::size(kAtoms))]);
  }
};

}  // namespace quillo::highlight::detail
