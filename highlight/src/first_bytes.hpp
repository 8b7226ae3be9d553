#pragma once
// Which bytes a regex's match can start with, read from the pattern's text (Oniguruma's
// Ruby syntax) without compiling it. A scanner uses this to skip the patterns that cannot
// match a line at all, or cannot match before a match it already has: most patterns of a
// large grammar name a keyword or a punctuation mark that a given line never contains.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::highlight::detail {

/// A set of byte values.
class ByteSet {
 public:
  static ByteSet all() {
    ByteSet set;
    set.words_.fill(~std::uint64_t{0});
    return set;
  }
  /// The bytes of `text`.
  static ByteSet of(std::string_view text) {
    ByteSet set;
    for (unsigned char c : text) set.add(c);
    return set;
  }

  void add(unsigned char byte) { words_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  void add_range(unsigned char first, unsigned char last) {
    for (unsigned byte = first; byte <= last; ++byte) add(static_cast<unsigned char>(byte));
  }
  void remove_range(unsigned char first, unsigned char last) {
    for (unsigned byte = first; byte <= last; ++byte) words_[byte >> 6] &= ~(std::uint64_t{1} << (byte & 63));
  }
  void add(const ByteSet& other) {
    for (int i = 0; i < 4; ++i) words_[i] |= other.words_[i];
  }
  bool contains(unsigned char byte) const { return (words_[byte >> 6] >> (byte & 63)) & 1; }
  bool intersects(const ByteSet& other) const {
    return ((words_[0] & other.words_[0]) | (words_[1] & other.words_[1]) | (words_[2] & other.words_[2]) |
            (words_[3] & other.words_[3])) != 0;
  }
  bool is_all() const {
    return (words_[0] & words_[1] & words_[2] & words_[3]) == ~std::uint64_t{0};
  }
  bool empty() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
  /// No byte from 0x80 up: a text with these bytes is ASCII.
  bool ascii_only() const { return (words_[2] | words_[3]) == 0; }
  /// The ASCII bytes not in this set, and every byte from 0x80 up.
  ByteSet ascii_complement() const {
    ByteSet set;
    set.words_[0] = ~words_[0];
    set.words_[1] = ~words_[1];
    set.words_[2] = set.words_[3] = ~std::uint64_t{0};
    return set;
  }
  ByteSet operator|(const ByteSet& other) const {
    ByteSet set = *this;
    set.add(other);
    return set;
  }
  ByteSet operator&(const ByteSet& other) const {
    ByteSet set;
    for (int i = 0; i < 4; ++i) set.words_[i] = words_[i] & other.words_[i];
    return set;
  }
  /// Calls `visit(byte)` for each byte of the set, in increasing order.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (int word = 0; word < 4; ++word) {
      for (std::uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
        visit(static_cast<unsigned char>(word * 64 + std::countr_zero(bits)));
      }
    }
  }
  bool operator==(const ByteSet&) const = default;

  /// The set as four 64-bit words, bytes 0-63 first; `from_words` reads them back.
  const std::array<std::uint64_t, 4>& words() const { return words_; }
  static ByteSet from_words(const std::array<std::uint64_t, 4>& words) {
    ByteSet set;
    set.words_ = words;
    return set;
  }

 private:
  std::array<std::uint64_t, 4> words_{};
};

/// Texts one of which every match needs, starting at or after where the match starts
/// (consumed or looked ahead at). With `ignore_case` they compare in ASCII case only, and
/// hold only for a text without bytes from 0x80 up (where case folding may reach ASCII).
struct RequiredText {
  std::vector<std::string> alternatives;
  bool ignore_case = false;
  /// The first bytes of the alternatives (both cases with `ignore_case`).
  ByteSet first_bytes;
};

/// What a pattern's text tells of where its matches can be, read without compiling it.
/// Every part may say too little, never too much.
struct PatternFacts {
  /// `possible_first_bytes`.
  ByteSet first = ByteSet::all();
  /// Every match starts at the start of the text or just after an LF (`^`, `\A`).
  bool line_start_only = false;
  /// The byte just before a match's start, from lookbehinds and `\b` at the start.
  ByteSet before = ByteSet::all();
  /// Whether a match can start at the start of the text (no byte before it).
  bool may_start_text = true;
  std::vector<RequiredText> required;
};

/// Every byte a match of `pattern` can start at, in UTF-8 text: never a continuation byte.
/// All bytes when the pattern can match the empty string, or uses a construct this
/// reading does not follow (back-references, conditionals, Unicode properties): the answer
/// may be too large, never too small.
ByteSet possible_first_bytes(std::string_view pattern);

/// Everything this reading knows of `pattern`'s matches.
PatternFacts read_pattern_facts(std::string_view pattern);

/// Whether `facts` let a match start at byte `position` of `text`, judged by the bytes
/// around it (the first byte, the byte before, a line start).
inline bool may_start_at(const PatternFacts& facts, std::string_view text, std::size_t position) {
  if (position == 0) return facts.may_start_text;
  const auto before = static_cast<unsigned char>(text[position - 1]);
  if (facts.line_start_only && before != '\n') return false;
  return facts.before.contains(before);
}

/// Where each byte value occurs in a text, from the end: many patterns ask the same line
/// for their required texts, which this answers without reading the line again each time.
class TextIndex {
 public:
  void assign(std::string_view text);
  std::string_view text() const { return text_; }
  /// The last position of `byte`, below 0 when it does not occur.
  int last(unsigned char byte) const { return last_[byte]; }
  /// The position before `position` with the same byte, below 0 when there is none.
  int previous(int position) const { return previous_[position]; }

 private:
  std::string_view text_;
  std::array<int, 256> last_{};
  std::vector<int> previous_;
};

/// The last byte of `text` where a match could start by the required texts of `facts`;
/// `text.size()` when they do not limit it, below 0 when no match is possible.
int last_possible_start(const PatternFacts& facts, std::string_view text);
/// The same, with `index` built over `text`.
int last_possible_start(const PatternFacts& facts, const TextIndex& index);

}  // namespace quillo::highlight::detail
