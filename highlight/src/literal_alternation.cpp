#include "literal_alternation.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <cstddef>
#include <string>

#include "first_bytes.hpp"

namespace quillo::highlight::detail {
namespace {

// Bounds of what is read as a word list; anything larger stays with Oniguruma. The
// largest shipped lists (CSS property names, HTML's character references) expand to a
// few thousand words of a few dozen bytes.
constexpr std::size_t kMaxPatternBytes = 1 << 16;
constexpr std::size_t kMaxWords = 8192;
constexpr std::size_t kMaxWordBytes = 256;
constexpr std::size_t kMaxTrieNodes = 1 << 17;
constexpr int kMaxGroups = 4096;

enum class Tri { kNo, kYes, kUnsure };

Tri tri_and(Tri a, Tri b) {
  if (a == Tri::kNo || b == Tri::kNo) return Tri::kNo;
  return a == Tri::kYes && b == Tri::kYes ? Tri::kYes : Tri::kUnsure;
}
Tri tri_or(Tri a, Tri b) {
  if (a == Tri::kYes || b == Tri::kYes) return Tri::kYes;
  return a == Tri::kNo && b == Tri::kNo ? Tri::kNo : Tri::kUnsure;
}
Tri tri_not(Tri a) {
  if (a == Tri::kUnsure) return a;
  return a == Tri::kYes ? Tri::kNo : Tri::kYes;
}

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The characters one position accepts: the ASCII ones by byte, and whether the others are
// all in, all out, or depend on Unicode's classes (`\w`, `[[:alpha:]]`), which this
// reading does not hold and leaves to Oniguruma.
struct CharClass {
  ByteSet ascii;
  enum NonAscii : std::uint8_t { kNone, kAll, kDepends } non_ascii = kNone;
  bool ignore_case = false;

  bool has_letter() const {
    static const ByteSet letters = [] {
      ByteSet set;
      set.add_range('A', 'Z');
      set.add_range('a', 'z');
      return set;
    }();
    return ascii.intersects(letters);
  }
  Tri accepts(unsigned char byte) const {
    if (byte < 0x80) return ascii.contains(byte) ? Tri::kYes : Tri::kNo;
    if (non_ascii == kNone) return Tri::kNo;
    return non_ascii == kAll ? Tri::kYes : Tri::kUnsure;
  }
};

// Byte length of the character starting at `position`; 0 for a byte no character starts with.
int character_length(std::string_view text, int position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) return 1;
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  return position + length <= static_cast<int>(text.size()) ? length : 0;
}

// Start of the character ending just before `position`; -1 when it is not a whole one.
int character_start_before(std::string_view text, int position) {
  int start = position - 1;
  while (start > 0 && position - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return character_length(text, start) == position - start ? start : -1;
}

// One element of a lookaround: a character, a run of them (`\s*`), or a line anchor.
struct Element {
  enum Kind : std::uint8_t { kChar, kRun, kLineStart, kLineEnd } kind = kChar;
  CharClass chars;
  int min_run = 0;
};

bool at_line_start(std::string_view text, int position) {
  // Oniguruma's `^` holds after a newline only where a character follows.
  return position == 0 || (text[position - 1] == '\n' && position != static_cast<int>(text.size()));
}
bool at_line_end(std::string_view text, int position) {
  return position == static_cast<int>(text.size()) || text[position] == '\n';
}

CharClass word_class() {
  CharClass word;
  word.ascii.add_range('0', '9');
  word.ascii.add_range('A', 'Z');
  word.ascii.add_range('a', 'z');
  word.ascii.add('_');
  word.non_ascii = CharClass::kDepends;
  return word;
}

// What a pattern checks without consuming: `\b`, `\B`, `^`, `$`, lookaheads and lookbehinds
// of characters, runs and anchors.
struct Guard {
  enum Kind : std::uint8_t { kWordBoundary, kNotWordBoundary, kLineStart, kLineEnd, kLookAhead, kLookBehind } kind = kLineStart;
  bool negative = false;
  std::vector<std::vector<Element>> alternatives;

  Tri holds(std::string_view text, int position) const {
    switch (kind) {
      case kLineStart:
        return at_line_start(text, position) ? Tri::kYes : Tri::kNo;
      case kLineEnd:
        return at_line_end(text, position) ? Tri::kYes : Tri::kNo;
      case kWordBoundary:
      case kNotWordBoundary: {
        static const CharClass word = word_class();
        Tri before = Tri::kNo;
        if (position > 0) {
          const int start = character_start_before(text, position);
          before = start < 0 ? Tri::kUnsure : word.accepts(static_cast<unsigned char>(text[start]));
        }
        Tri after = position < static_cast<int>(text.size()) ? word.accepts(static_cast<unsigned char>(text[position]))
                                                             : Tri::kNo;
        if (before == Tri::kUnsure || after == Tri::kUnsure) return Tri::kUnsure;
        const bool boundary = (before == Tri::kYes) != (after == Tri::kYes);
        return boundary == (kind == kWordBoundary) ? Tri::kYes : Tri::kNo;
      }
      case kLookAhead:
      case kLookBehind: {
        Tri any = Tri::kNo;
        for (const auto& elements : alternatives) {
          any = tri_or(any, kind == kLookAhead ? ahead(elements, 0, text, position) : behind(elements, elements.size(), text, position));
          if (any == Tri::kYes) break;
        }
        return negative ? tri_not(any) : any;
      }
    }
    return Tri::kUnsure;
  }

  static Tri char_at(const CharClass& chars, std::string_view text, int position, int& length) {
    if (position >= static_cast<int>(text.size())) return Tri::kNo;
    length = character_length(text, position);
    if (length == 0) return Tri::kUnsure;
    return chars.accepts(static_cast<unsigned char>(text[position]));
  }

  static Tri ahead(const std::vector<Element>& elements, std::size_t i, std::string_view text, int position) {
    if (i == elements.size()) return Tri::kYes;
    const Element& element = elements[i];
    switch (element.kind) {
      case Element::kLineStart:
        return at_line_start(text, position) ? ahead(elements, i + 1, text, position) : Tri::kNo;
      case Element::kLineEnd:
        return at_line_end(text, position) ? ahead(elements, i + 1, text, position) : Tri::kNo;
      case Element::kChar: {
        int length = 0;
        const Tri here = char_at(element.chars, text, position, length);
        if (here == Tri::kNo) return Tri::kNo;
        return tri_and(here, ahead(elements, i + 1, text, position + length));
      }
      case Element::kRun: {
        // Backtracking tries every length of the run; the lookaround holds when any does.
        Tri result = Tri::kNo;
        Tri reached = Tri::kYes;
        for (int count = 0;; ++count) {
          if (count >= element.min_run) {
            result = tri_or(result, tri_and(reached, ahead(elements, i + 1, text, position)));
            if (result == Tri::kYes) return result;
          }
          int length = 0;
          const Tri step = char_at(element.chars, text, position, length);
          if (step == Tri::kNo) break;
          reached = tri_and(reached, step);
          position += length;
        }
        return result;
      }
    }
    return Tri::kUnsure;
  }

  // Elements [0, end) matched backwards, ending at `position`.
  static Tri behind(const std::vector<Element>& elements, std::size_t end, std::string_view text, int position) {
    if (end == 0) return Tri::kYes;
    const Element& element = elements[end - 1];
    switch (element.kind) {
      case Element::kLineStart:
        return at_line_start(text, position) ? behind(elements, end - 1, text, position) : Tri::kNo;
      case Element::kLineEnd:
        return at_line_end(text, position) ? behind(elements, end - 1, text, position) : Tri::kNo;
      case Element::kChar: {
        if (position == 0) return Tri::kNo;
        const int start = character_start_before(text, position);
        if (start < 0) return Tri::kUnsure;
        const Tri here = element.chars.accepts(static_cast<unsigned char>(text[start]));
        if (here == Tri::kNo) return Tri::kNo;
        return tri_and(here, behind(elements, end - 1, text, start));
      }
      case Element::kRun:
        return Tri::kUnsure;  // not read in lookbehinds
    }
    return Tri::kUnsure;
  }
};

// One way through the pattern: the characters it consumes (indices of the parser's
// classes), the guards on the way and where its groups start and end, relative to the
// match start. A group missing from `groups` takes no part in the match.
struct Path {
  std::vector<int> chars;
  std::vector<std::pair<int, int>> guards;  // offset, guard index
  std::vector<std::pair<int, CaptureSpan>> groups;
};
// The ways through a part of the pattern in the order Oniguruma's backtracking tries them.
using Paths = std::vector<Path>;

Guard guard_of(Guard::Kind kind) {
  Guard guard;
  guard.kind = kind;
  return guard;
}

struct Flags {
  bool ignore_case = false;
  bool dot_all = false;  // Ruby's `m`
};

// A reader of the subset of Oniguruma's Ruby syntax that can spell a word list; `failed`
// at the first construct outside it.
class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  bool parse(Paths& paths) {
    paths = alternation(Flags{});
    return !failed_ && at_ == pattern_.size();
  }
  int groups() const { return groups_; }
  std::vector<Guard>& guards() { return guards_; }
  const std::vector<CharClass>& classes() const { return classes_; }

 private:
  bool more() const { return at_ < pattern_.size(); }
  char peek(std::size_t ahead = 0) const { return at_ + ahead < pattern_.size() ? pattern_[at_ + ahead] : '\0'; }
  void fail() {
    failed_ = true;
    at_ = pattern_.size();
  }

  // `(?flags)` as the first thing of a group (or the pattern) sets them for the whole
  // group; elsewhere Oniguruma and Perl disagree on its reach, so it is refused there.
  bool option_flags(Flags& flags, char terminator) {
    std::size_t k = at_ + 2;
    bool turn_off = false;
    Flags changed = flags;
    for (; k < pattern_.size() && pattern_[k] != terminator; ++k) {
      switch (pattern_[k]) {
        case '-':
          turn_off = true;
          break;
        case 'i':
          changed.ignore_case = !turn_off;
          break;
        case 'm':
          changed.dot_all = !turn_off;
          break;
        default:
          return false;
      }
    }
    if (k >= pattern_.size()) return false;
    flags = changed;
    at_ = k + 1;
    return true;
  }

  bool isolated_option_next() const {
    if (peek() != '(' || peek(1) != '?') return false;
    for (std::size_t k = at_ + 2; k < pattern_.size(); ++k) {
      const char c = pattern_[k];
      if (c == ')') return k > at_ + 2;
      if (c != '-' && c != 'i' && c != 'm' && c != 'x') return false;
    }
    return false;
  }

  Paths alternation(Flags flags) {
    if (isolated_option_next() && !option_flags(flags, ')')) fail();
    Paths paths = sequence(flags);
    while (!failed_ && peek() == '|') {
      ++at_;
      Paths more = sequence(flags);
      if (paths.size() + more.size() > kMaxWords) fail();
      if (failed_) break;
      std::move(more.begin(), more.end(), std::back_inserter(paths));
    }
    return paths;
  }

  // Each item multiplies the ways so far; a character or guard that is not optional
  // (nearly all of them) just extends every way.
  Paths sequence(const Flags& flags) {
    Paths done(1);
    while (!failed_ && more() && peek() != '|' && peek() != ')') {
      const char c = peek();
      int guard = -1;
      int chars = -1;
      Paths ways;
      if (c == '^' || c == '$') {
        ++at_;
        guard = add_guard(guard_of(c == '^' ? Guard::kLineStart : Guard::kLineEnd));
      } else if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
        const bool boundary = peek(1) == 'b';
        at_ += 2;
        guard = add_guard(guard_of(boundary ? Guard::kWordBoundary : Guard::kNotWordBoundary));
      } else if (c == '(' && peek(1) == '?' && (peek(2) == '=' || peek(2) == '!')) {
        guard = lookaround(flags, Guard::kLookAhead, peek(2) == '!', 3);
      } else if (c == '(' && peek(1) == '?' && peek(2) == '<' && (peek(3) == '=' || peek(3) == '!')) {
        guard = lookaround(flags, Guard::kLookBehind, peek(3) == '!', 4);
      } else if (c == '(') {
        ways = group(flags);
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
        // The bulk of a word list: plain letters, digits and dashes.
        ++at_;
        chars = literal_class(flags.ignore_case, static_cast<unsigned char>(c));
      } else {
        CharClass read;
        if (!character(flags, read)) fail();
        chars = intern(read);
      }
      if (failed_) break;
      if (peek() == '?') {
        if (guard >= 0) fail();
        ++at_;
        bool lazy = false;
        if (peek() == '?') {
          lazy = true;
          ++at_;
        }
        if (chars >= 0) {
          ways.emplace_back();
          ways.back().chars.push_back(chars);
          chars = -1;
        }
        if (lazy) {
          ways.insert(ways.begin(), Path{});
        } else {
          ways.emplace_back();
        }
      }
      if (peek() == '*' || peek() == '+' || peek() == '{' || peek() == '?') fail();
      if (failed_) break;
      if (guard >= 0) {
        for (Path& path : done) path.guards.emplace_back(static_cast<int>(path.chars.size()), guard);
      } else if (chars >= 0) {
        for (Path& path : done) {
          // Room for a word and the groups around it, which prefixes and outer groups add to.
          if (path.chars.capacity() == 0) {
            path.chars.reserve(24);
            path.groups.reserve(8);
          }
          path.chars.push_back(chars);
        }
        if (!done.empty() && done.front().chars.size() > kMaxWordBytes) fail();
      } else {
        done = product(done, ways);
      }
    }
    return done;
  }

  Paths product(const Paths& heads, Paths& tails) {
    if (heads.size() == 1 && heads.front().chars.empty() && heads.front().guards.empty() &&
        heads.front().groups.empty()) {
      return std::move(tails);
    }
    if (heads.size() == 1) {
      // A prefix before a group (nearly every product): the group's ways are extended in
      // place, which copies no way.
      const Path& head = heads.front();
      const int shift = static_cast<int>(head.chars.size());
      for (Path& tail : tails) {
        tail.chars.insert(tail.chars.begin(), head.chars.begin(), head.chars.end());
        for (auto& [offset, guard] : tail.guards) offset += shift;
        for (auto& [group, span] : tail.groups) span = {span.start + shift, span.end + shift};
        tail.guards.insert(tail.guards.begin(), head.guards.begin(), head.guards.end());
        tail.groups.insert(tail.groups.begin(), head.groups.begin(), head.groups.end());
        if (tail.chars.size() > kMaxWordBytes) fail();
      }
      return std::move(tails);
    }
    if (heads.size() * tails.size() > kMaxWords) {
      fail();
      return {};
    }
    Paths joined;
    joined.reserve(heads.size() * tails.size());
    for (const Path& head : heads) {
      for (const Path& tail : tails) {
        Path path = head;
        const int shift = static_cast<int>(head.chars.size());
        path.chars.insert(path.chars.end(), tail.chars.begin(), tail.chars.end());
        for (auto [offset, guard] : tail.guards) path.guards.emplace_back(offset + shift, guard);
        for (auto [group, span] : tail.groups) {
          path.groups.emplace_back(group, CaptureSpan{span.start + shift, span.end + shift});
        }
        if (path.chars.size() > kMaxWordBytes) fail();
        joined.push_back(std::move(path));
      }
    }
    return joined;
  }

  // Words repeat the same few characters; each distinct one is kept once.
  int intern(const CharClass& read) {
    int first = -1;
    int last = -1;
    int count = 0;
    read.ascii.for_each([&](unsigned char b) {
      if (first < 0) first = b;
      last = b;
      ++count;
    });
    // One byte, or a letter in both cases: the class a literal character reads as.
    const bool keyable = read.non_ascii == CharClass::kNone &&
                         (count == 1 || (count == 2 && first >= 'A' && first <= 'Z' && last == first + 32));
    int* slot = keyable ? &interned_[read.ignore_case][last] : nullptr;
    if (slot && *slot >= 0) return *slot;
    classes_.push_back(read);
    const int index = static_cast<int>(classes_.size() - 1);
    if (slot) *slot = index;
    return index;
  }

  int literal_class(bool ignore_case, unsigned char byte) {
    const unsigned char key = ignore_case ? lower(byte) : byte;
    int& slot = interned_[ignore_case][key];
    if (slot < 0) {
      CharClass read;
      read.ignore_case = ignore_case;
      read.ascii.add(byte);
      if (ignore_case && key >= 'a' && key <= 'z') {
        read.ascii.add(key);
        read.ascii.add(key - 32);
      }
      slot = static_cast<int>(classes_.size());
      classes_.push_back(read);
    }
    return slot;
  }

  int add_guard(Guard guard) {
    guards_.push_back(std::move(guard));
    return static_cast<int>(guards_.size() - 1);
  }

  Paths group(const Flags& outer) {
    Flags flags = outer;
    int number = -1;
    if (peek(1) != '?') {
      ++at_;
      if (++groups_ > kMaxGroups) fail();
      number = groups_;
    } else if (peek(2) == ':') {
      at_ += 3;
    } else if (!option_flags(flags, ':')) {
      fail();
      return {};
    }
    Paths paths = alternation(flags);
    if (peek() != ')') fail();
    ++at_;
    if (number >= 0) {
      for (Path& path : paths) path.groups.emplace_back(number, CaptureSpan{0, static_cast<int>(path.chars.size())});
    }
    return paths;
  }

  // A lookaround holds when any way through it does, in whatever order they are tried,
  // so an optional character splits its alternative in two.
  int lookaround(const Flags& flags, Guard::Kind kind, bool negative, std::size_t opener) {
    constexpr std::size_t kMaxLookaroundWays = 64;
    at_ += opener;
    Guard guard = guard_of(kind);
    guard.negative = negative;
    guard.alternatives.emplace_back();
    std::size_t first_way = 0;  // the ways of the alternative being read
    while (!failed_ && more() && peek() != ')') {
      const char c = peek();
      if (c == '|') {
        ++at_;
        first_way = guard.alternatives.size();
        guard.alternatives.emplace_back();
        continue;
      }
      Element element;
      if (c == '^' || c == '$') {
        ++at_;
        element.kind = c == '^' ? Element::kLineStart : Element::kLineEnd;
      } else if (c == '(' || (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) || !character(flags, element.chars)) {
        fail();
        break;
      }
      const auto& elements = guard.alternatives[first_way];
      bool optional = false;
      if (peek() == '*' || peek() == '+') {
        // One run per alternative keeps a check linear in the text: each length of a run
        // tries the rest, which must not hold another run.
        const bool has_run = std::any_of(elements.begin(), elements.end(),
                                         [](const Element& e) { return e.kind == Element::kRun; });
        if (element.kind != Element::kChar || kind == Guard::kLookBehind || has_run) {
          fail();
          break;
        }
        element.kind = Element::kRun;
        element.min_run = peek() == '+' ? 1 : 0;
        ++at_;
      } else if (peek() == '?' && element.kind == Element::kChar) {
        optional = true;
        ++at_;
      }
      if (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{') {
        fail();
        break;
      }
      const std::size_t last_way = guard.alternatives.size();
      if (optional) {
        if (guard.alternatives.size() + (last_way - first_way) > kMaxLookaroundWays) {
          fail();
          break;
        }
        for (std::size_t way = first_way; way < last_way; ++way) guard.alternatives.push_back(guard.alternatives[way]);
      }
      for (std::size_t way = first_way; way < last_way; ++way) guard.alternatives[way].push_back(element);
    }
    if (peek() != ')') fail();
    ++at_;
    return add_guard(std::move(guard));
  }

  static void close_case(CharClass& chars) {
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
      const auto u = static_cast<unsigned char>(c);
      if (chars.ascii.contains(u) || chars.ascii.contains(lower(u))) {
        chars.ascii.add(u);
        chars.ascii.add(lower(u));
      }
    }
  }

  // One character of the pattern (a literal, an escape, a class or `.`).
  bool character(const Flags& flags, CharClass& chars) {
    chars = CharClass{};
    chars.ignore_case = flags.ignore_case;
    const char c = peek();
    if (c == '[') {
      if (!bracket(chars)) return false;
    } else if (c == '.') {
      ++at_;
      chars.ascii.add_range(0, 0x7F);
      if (!flags.dot_all) chars.ascii.remove_range('\n', '\n');
      chars.non_ascii = CharClass::kAll;
    } else if (c == '\\') {
      if (!escape(chars)) return false;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || std::string_view("()[]{}|?*+.^$").find(c) != std::string_view::npos) return false;
      ++at_;
      chars.ascii.add(byte);
      if (flags.ignore_case && lower(byte) >= 'a' && lower(byte) <= 'z') chars.ascii.add(lower(byte) - 32);
      if (flags.ignore_case) chars.ascii.add(lower(byte));
    }
    return true;
  }

  // An escape at `at_`, added to `chars`. Shorthand classes carry their Unicode members as
  // undecided; `\W` and the like hold every character that is not a member.
  bool escape(CharClass& chars) {
    if (at_ + 1 >= pattern_.size()) return false;
    const char e = pattern_[at_ + 1];
    at_ += 2;
    auto add_class = [&](ByteSet members, bool negated) {
      if (negated) members = members.ascii_complement();
      chars.ascii.add(members);
      chars.ascii.remove_range(0x80, 0xFF);
      chars.non_ascii = CharClass::kDepends;
    };
    switch (e) {
      case 'w':
      case 'W':
        add_class(word_class().ascii, e == 'W');
        return true;
      case 'd':
      case 'D': {
        ByteSet digits;
        digits.add_range('0', '9');
        add_class(digits, e == 'D');
        return true;
      }
      case 's':
      case 'S': {
        ByteSet spaces;
        spaces.add_range('\t', '\r');
        spaces.add(' ');
        add_class(spaces, e == 'S');
        return true;
      }
      case 'h':
      case 'H': {
        ByteSet hex;
        hex.add_range('0', '9');
        hex.add_range('a', 'f');
        hex.add_range('A', 'F');
        add_class(hex, e == 'H');
        return true;
      }
      case 't':
        chars.ascii.add('\t');
        return true;
      case 'n':
        chars.ascii.add('\n');
        return true;
      case 'r':
        chars.ascii.add('\r');
        return true;
      case 'f':
        chars.ascii.add('\f');
        return true;
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(e);
    // Escaped punctuation stands for itself; letters and digits name other things (anchors,
    // back-references, code points), and a few marks do in some syntaxes.
    if (std::string_view(".-/\\$()[]{}|?*+^#&~!@%:;,=\"_ ").find(e) == std::string_view::npos) return false;
    chars.ascii.add(byte);
    return true;
  }

  // A bracket class of ASCII members, ranges, shorthands and a few POSIX names.
  bool bracket(CharClass& chars) {
    ++at_;
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++at_;
    }
    if (peek() == ']') return false;
    CharClass members;
    bool first = true;
    while (more() && peek() != ']') {
      const char c = peek();
      if (c == '[') {
        if (peek(1) != ':' || !posix(members)) return false;
        first = false;
        continue;
      }
      if (c == '&' && peek(1) == '&') return false;
      unsigned char low = 0;
      if (c == '\\') {
        CharClass escaped;
        if (!escape(escaped)) return false;
        if (escaped.non_ascii != CharClass::kNone) {
          members.ascii.add(escaped.ascii);
          members.non_ascii = CharClass::kDepends;
          first = false;
          continue;
        }
        low = single_byte(escaped.ascii);
        if (low == 0) return false;
      } else {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        // A bare '-' is itself first or last; anywhere else (after a range, before
        // another '-') Oniguruma has readings of its own that this does not follow.
        if (c == '-' && (first ? peek(1) == '-' : peek(1) != ']')) return false;
        low = static_cast<unsigned char>(c);
        ++at_;
      }
      // A '-' after a character (escaped ones too: `[\--:]` runs from '-' to ':') and
      // before another is a range.
      if (peek() == '-' && peek(1) != ']') {
        ++at_;
        unsigned char high = 0;
        if (peek() == '\\') {
          CharClass escaped;
          if (!escape(escaped) || escaped.non_ascii != CharClass::kNone) return false;
          high = single_byte(escaped.ascii);
        } else {
          high = static_cast<unsigned char>(peek());
          if (high >= 0x80 || high == '[' || high == ']') return false;
          ++at_;
        }
        if (high == 0 || high < low) return false;
        members.ascii.add_range(low, high);
      } else {
        members.ascii.add(low);
      }
      first = false;
    }
    if (peek() != ']') return false;
    ++at_;
    if (chars.ignore_case) close_case(members);
    if (negated) {
      ByteSet ascii = members.ascii.ascii_complement();
      ascii.remove_range(0x80, 0xFF);
      chars.ascii = ascii;
      chars.non_ascii = members.non_ascii == CharClass::kNone ? CharClass::kAll : CharClass::kDepends;
    } else {
      chars.ascii = members.ascii;
      chars.non_ascii = members.non_ascii;
    }
    return true;
  }

  static unsigned char single_byte(const ByteSet& set) {
    unsigned char only = 0;
    int count = 0;
    set.for_each([&](unsigned char b) {
      only = b;
      ++count;
    });
    return count == 1 ? only : 0;
  }

  bool posix(CharClass& members) {
    const std::size_t close = pattern_.find(":]", at_ + 2);
    if (close == std::string_view::npos) return false;
    std::string_view name = pattern_.substr(at_ + 2, close - at_ - 2);
    const bool negated = !name.empty() && name.front() == '^';
    if (negated) name.remove_prefix(1);
    ByteSet set;
    if (name == "alpha" || name == "alnum" || name == "upper" || name == "word") set.add_range('A', 'Z');
    if (name == "alpha" || name == "alnum" || name == "lower" || name == "word") set.add_range('a', 'z');
    if (name == "digit" || name == "alnum" || name == "xdigit" || name == "word") set.add_range('0', '9');
    if (name == "xdigit") {
      set.add_range('a', 'f');
      set.add_range('A', 'F');
    }
    if (name == "word") set.add('_');
    if (name == "space") {
      set.add_range('\t', '\r');
      set.add(' ');
    }
    if (set.empty()) return false;
    if (negated) {
      set = set.ascii_complement();
      set.remove_range(0x80, 0xFF);
    }
    members.ascii.add(set);
    members.non_ascii = CharClass::kDepends;
    at_ = close + 2;
    return true;
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
  bool failed_ = false;
  int groups_ = 0;
  std::vector<Guard> guards_;
  std::vector<CharClass> classes_;
  std::array<std::array<int, 128>, 2> interned_ = [] {
    std::array<std::array<int, 128>, 2> none;
    for (auto& row : none) row.fill(-1);
    return none;
  }();
};

}  // namespace

struct LiteralAlternation::Parsed {
  // Nodes keep their children as a list of siblings and the words ending at them as a
  // list of entries, so a trie of thousands of words takes two allocations.
  struct TrieNode {
    int first_child = 0;
    int next_sibling = 0;
    int first_word = -1;  // entry index
    unsigned char byte = 0;
  };
  struct WordEntry {
    int word = 0;
    int next = -1;
  };
  struct Word {
    int length = 0;
    std::vector<std::pair<int, int>> guards;
    std::vector<std::pair<int, CaptureSpan>> groups;
  };
  std::vector<Guard> guards;
  std::vector<Word> words;
  std::vector<TrieNode> trie{1};
  std::vector<WordEntry> entries;
  std::array<int, 128> first{};  // root child by byte, 0 for none
  int groups = 0;
  bool fold_case = false;    // the words' letters compare in either case (the trie holds lower case)
  bool needs_ascii = false;  // case folding somewhere: a non-ASCII text may fold to ASCII

  int child(int node, unsigned char byte) const {
    if (node == 0) return first[byte];
    for (int next = trie[node].first_child; next != 0; next = trie[next].next_sibling) {
      if (trie[next].byte == byte) return next;
    }
    return 0;
  }

  int add_child(int node, unsigned char byte) {
    if (int next = child(node, byte)) return next;
    if (trie.size() >= kMaxTrieNodes) return 0;
    const int next = static_cast<int>(trie.size());
    trie.emplace_back();
    trie[next].byte = byte;
    trie[next].next_sibling = trie[node].first_child;
    trie[node].first_child = next;
    if (node == 0) first[byte] = next;
    return next;
  }

  void add_word(int node, int word) {
    const int entry = static_cast<int>(entries.size());
    entries.push_back({word, -1});
    int* link = &trie[node].first_word;
    while (*link >= 0) link = &entries[*link].next;
    *link = entry;
  }

  // `single[c]`: the one byte class `c` compares as, or -1 when it has several.
  bool insert(const std::vector<CharClass>& classes, const std::vector<int>& single, const std::vector<int>& chars,
              std::size_t i, int node, int word) {
    for (; i < chars.size() && single[chars[i]] >= 0; ++i) {
      node = add_child(node, static_cast<unsigned char>(single[chars[i]]));
      if (node == 0) return false;
    }
    if (i == chars.size()) {
      add_word(node, word);
      return true;
    }
    ByteSet bytes;
    classes[chars[i]].ascii.for_each([&](unsigned char b) { bytes.add(fold_case ? lower(b) : b); });
    bool ok = true;
    bytes.for_each([&](unsigned char b) {
      if (!ok) return;
      const int next = add_child(node, b);
      ok = next != 0 && insert(classes, single, chars, i + 1, next, word);
    });
    return ok;
  }
};

std::unique_ptr<LiteralAlternation> LiteralAlternation::recognise(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return nullptr;
  Paths paths;
  Parser parser(pattern);
  if (!parser.parse(paths) || paths.empty()) return nullptr;
  const std::vector<CharClass>& classes = parser.classes();

  // The trie compares either bytes or lower-case bytes, so every letter of the words must
  // be read the same way.
  auto parsed = std::make_unique<Parsed>();
  bool case_known = false;
  for (const CharClass& chars : classes) {
    if (chars.non_ascii != CharClass::kNone || chars.ascii.empty()) return nullptr;
    if (chars.ignore_case) parsed->needs_ascii = true;
    if (!chars.has_letter()) continue;
    if (!case_known) {
      parsed->fold_case = chars.ignore_case;
      case_known = true;
    } else if (parsed->fold_case != chars.ignore_case) {
      return nullptr;
    }
  }
  for (const Guard& guard : parser.guards()) {
    for (const auto& elements : guard.alternatives) {
      for (const Element& element : elements) {
        if (element.chars.ignore_case) parsed->needs_ascii = true;
      }
    }
  }
  std::vector<int> single;
  for (const CharClass& chars : classes) {
    ByteSet compared;
    chars.ascii.for_each([&](unsigned char b) { compared.add(parsed->fold_case ? lower(b) : b); });
    int only = -1;
    int count = 0;
    compared.for_each([&](unsigned char b) {
      only = b;
      ++count;
    });
    single.push_back(count == 1 ? only : -1);
  }
  std::size_t total_bytes = 0;
  for (const Path& path : paths) total_bytes += path.chars.size();
  parsed->trie.reserve(total_bytes + 1);
  parsed->entries.reserve(paths.size());
  parsed->words.reserve(paths.size());
  for (std::size_t w = 0; w < paths.size(); ++w) {
    if (paths[w].chars.empty()) return nullptr;  // an empty match: not a word list
    if (!parsed->insert(classes, single, paths[w].chars, 0, 0, static_cast<int>(w))) return nullptr;
    Parsed::Word word;
    word.length = static_cast<int>(paths[w].chars.size());
    word.guards = std::move(paths[w].guards);
    word.groups = std::move(paths[w].groups);
    parsed->words.push_back(std::move(word));
  }
  parsed->guards = std::move(parser.guards());
  parsed->groups = parser.groups();
  return std::unique_ptr<LiteralAlternation>(new LiteralAlternation(std::move(parsed)));
}

LiteralAlternation::LiteralAlternation(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}
LiteralAlternation::~LiteralAlternation() = default;

LiteralAlternation::Outcome LiteralAlternation::try_at(std::string_view text, int position,
                                                       std::vector<CaptureSpan>& captures) const {
  const Parsed& p = *parsed_;
  // The words that spell the text here; the one tried first whose guards hold wins.
  std::array<int, 64> found;
  std::size_t count = 0;
  bool overflow = false;
  int node = 0;
  for (int at = position; at < static_cast<int>(text.size()); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) break;
    if (p.fold_case) byte = lower(byte);
    node = p.child(node, byte);
    if (node == 0) break;
    for (int entry = p.trie[node].first_word; entry >= 0; entry = p.entries[entry].next) {
      if (count < found.size()) {
        found[count++] = p.entries[entry].word;
      } else {
        overflow = true;
      }
    }
  }
  if (overflow) return Outcome::kUnsure;
  std::sort(found.begin(), found.begin() + count);
  for (std::size_t k = 0; k < count; ++k) {
    const Parsed::Word& word = p.words[found[k]];
    Tri holds = Tri::kYes;
    for (auto [offset, guard] : word.guards) {
      holds = tri_and(holds, p.guards[guard].holds(text, position + offset));
      if (holds == Tri::kNo) break;
    }
    if (holds == Tri::kUnsure) return Outcome::kUnsure;
    if (holds == Tri::kNo) continue;
    captures.assign(p.groups + 1, CaptureSpan{});
    captures[0] = {position, position + word.length};
    for (auto [group, span] : word.groups) captures[group] = {position + span.start, position + span.end};
    return Outcome::kMatch;
  }
  return Outcome::kNoMatch;
}

LiteralAlternation::Outcome LiteralAlternation::match_at(std::string_view text, bool ascii_text, int position,
                                                         std::vector<CaptureSpan>& captures) const {
  if (parsed_->needs_ascii && !ascii_text) return Outcome::kUnsure;
  if (position < 0 || position >= static_cast<int>(text.size())) return Outcome::kNoMatch;
  return try_at(text, position, captures);
}

LiteralAlternation::Outcome LiteralAlternation::search(std::string_view text, bool ascii_text, int from,
                                                       std::vector<CaptureSpan>& captures) const {
  if (parsed_->needs_ascii && !ascii_text) return Outcome::kUnsure;
  const Parsed& p = *parsed_;
  for (int position = std::max(from, 0); position < static_cast<int>(text.size()); ++position) {
    auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 0x80) continue;
    if (p.fold_case) byte = lower(byte);
    if (p.first[byte] == 0) continue;
    const Outcome outcome = try_at(text, position, captures);
    if (outcome != Outcome::kNoMatch) return outcome;
  }
  return Outcome::kNoMatch;
}

}  // namespace quillo::highlight::detail
