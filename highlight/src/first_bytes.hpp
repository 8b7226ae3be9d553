#pragma once
// Which bytes a regex's match can start with, read from the pattern's text (Oniguruma's
// Ruby syntax) without compiling it. A scanner uses this to skip the patterns that cannot
// match a line at all, or cannot match before a match it already has: most patterns of a
// large grammar name a keyword or a punctuation mark that a given line never contains.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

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

 private:
  std::array<std::uint64_t, 4> words_{};
};

/// Every byte a match of `pattern` can start at, in UTF-8 text: never a continuation byte.
/// All bytes when the pattern can match the empty string, or uses a construct this
/// reading does not follow (back-references, conditionals, Unicode properties): the answer
/// may be too large, never too small.
ByteSet possible_first_bytes(std::string_view pattern);

}  // namespace quillo::highlight::detail
