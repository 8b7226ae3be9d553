#include "first_bytes.hpp"

#include <cstddef>

namespace quillo::highlight::detail {
namespace {

// Deeper group nesting than this is not followed (the answer is then every byte).
constexpr int kMaxDepth = 64;

// Every byte from 0x80 up: what a Unicode-aware class or a case-insensitive letter may also
// start with (UTF-8 lead bytes of letters, digits, spaces and case variants such as U+212A
// KELVIN SIGN for `k`).
const ByteSet& high_bytes() {
  static const ByteSet set = [] {
    ByteSet high;
    high.add_range(0x80, 0xFF);
    return high;
  }();
  return set;
}

bool is_ascii_letter(unsigned cp) { return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z'; }

// What a case-insensitive non-ASCII member of a class may also match in ASCII: U+212A
// KELVIN SIGN folds to `k`, U+017F LONG S to `s`, and U+00DF SHARP S and the ligatures to
// strings such as "ss" and "ff".
const ByteSet& ascii_letters() {
  static const ByteSet set = [] {
    ByteSet letters;
    letters.add_range('a', 'z');
    letters.add_range('A', 'Z');
    return letters;
  }();
  return set;
}

// The ASCII members of a class escape (\w \d \s \h); the upper-case forms are their
// complements, built by the caller.
ByteSet ascii_members_of_escape(char lower) {
  static const auto sets = [] {
    std::array<ByteSet, 4> table;
    table[0].add_range('a', 'z');
    table[0].add_range('A', 'Z');
    table[0].add_range('0', '9');
    table[0].add('_');
    table[1].add_range('0', '9');
    table[2].add_range('\t', '\r');
    table[2].add(' ');
    table[3].add_range('0', '9');
    table[3].add_range('a', 'f');
    table[3].add_range('A', 'F');
    return table;
  }();
  switch (lower) {
    case 'w': return sets[0];
    case 'd': return sets[1];
    case 's': return sets[2];
    case 'h': return sets[3];
    default: return {};
  }
}

// The ASCII members of a POSIX bracket name; false for a name Oniguruma does not know.
bool ascii_members_of_posix(std::string_view name, ByteSet& set) {
  if (name == "alnum") {
    set.add_range('0', '9');
    set.add_range('a', 'z');
    set.add_range('A', 'Z');
  } else if (name == "alpha" || name == "lower" || name == "upper") {
    set.add_range('a', 'z');  // both cases: case-insensitive matching makes them equal
    set.add_range('A', 'Z');
  } else if (name == "ascii") {
    set.add_range(0x00, 0x7F);
  } else if (name == "blank") {
    set.add(' ');
    set.add('\t');
  } else if (name == "cntrl") {
    set.add_range(0x00, 0x1F);
    set.add(0x7F);
  } else if (name == "digit") {
    set.add_range('0', '9');
  } else if (name == "graph" || name == "punct") {
    set.add_range(0x21, 0x7E);
  } else if (name == "print") {
    set.add_range(0x20, 0x7E);
  } else if (name == "space") {
    set.add_range('\t', '\r');
    set.add(' ');
  } else if (name == "word") {
    set = ascii_members_of_escape('w');
  } else if (name == "xdigit") {
    set = ascii_members_of_escape('h');
  } else {
    return false;
  }
  return true;
}

unsigned char utf8_lead_byte(unsigned cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp < 0x800) return static_cast<unsigned char>(0xC0 | (cp >> 6));
  if (cp < 0x10000) return static_cast<unsigned char>(0xE0 | (cp >> 12));
  return static_cast<unsigned char>(0xF0 | (cp >> 18));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

struct Flags {
  bool ignore_case = false;
  bool extended = false;
};

// What a piece of pattern can start a match with. `first`: the byte at the start of a
// match that takes at least one character. `nullable`: whether it can also match empty; then
// the byte at that position is one of `empty_at` (a lookahead narrows it), or there is no
// byte at all when `empty_at_end` (an empty match at the end of the text).
struct Piece {
  ByteSet first;
  bool nullable = true;
  ByteSet empty_at = ByteSet::all();
  bool empty_at_end = true;
};

// A bracket class read so far: `set` over-approximates what it matches; `ascii` is exactly
// its ASCII members (case-sensitive) while `exact` holds, which is what a negation needs.
struct ClassMembers {
  ByteSet set;
  ByteSet ascii;
  bool exact = true;
};

// One element of a bracket class: a single code point, or a class of its own.
struct ClassElement {
  bool is_code_point = false;
  unsigned cp = 0;
  ByteSet set;
  ByteSet ascii;
  bool exact = true;
};

// A recursive-descent reading of the pattern that gives up (every byte) on anything it
// does not follow; the pattern is a grammar's, so it is short and its nesting bounded.
class Reader {
 public:
  explicit Reader(std::string_view pattern) : p_(pattern) {}

  ByteSet read() {
    Flags flags;
    Piece piece = alternation(flags, 0);
    if (failed_ || pos_ != p_.size() || (piece.nullable && piece.empty_at_end)) return ByteSet::all();
    if (piece.nullable) piece.first.add(piece.empty_at);
    return piece.first;
  }

 private:
  std::string_view p_;
  std::size_t pos_ = 0;
  bool failed_ = false;

  bool at_end() const { return pos_ >= p_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  Piece fail() {
    failed_ = true;
    pos_ = p_.size();
    return {ByteSet::all(), false};
  }

  // Alternatives up to the `)` that closes the group (not consumed) or the end. An
  // isolated option such as `(?x)` holds to the end of its group, across `|`.
  Piece alternation(Flags flags, int depth) {
    if (depth > kMaxDepth) return fail();
    Piece result{ByteSet{}, false, ByteSet{}, false};
    for (;;) {
      Piece branch = sequence(flags, depth);
      result.first.add(branch.first);
      if (branch.nullable) {
        result.nullable = true;
        result.empty_at.add(branch.empty_at);
        result.empty_at_end = result.empty_at_end || branch.empty_at_end;
      }
      if (failed_ || peek() != '|') break;
      ++pos_;
    }
    return result;
  }

  Piece sequence(Flags& flags, int depth) {
    Piece result;
    for (;;) {
      skip_extended_space(flags);
      if (at_end() || peek() == '|' || peek() == ')') break;
      Piece piece = atom(flags, depth);
      if (failed_) break;
      quantifiers(piece, flags);
      if (failed_) break;
      if (!result.nullable) continue;  // read on for the position, nothing more to learn
      result.first.add(result.empty_at & piece.first);
      result.nullable = piece.nullable;
      result.empty_at = result.empty_at & piece.empty_at;
      result.empty_at_end = result.empty_at_end && piece.empty_at_end;
    }
    return result;
  }

  void skip_extended_space(const Flags& flags) {
    if (!flags.extended) return;
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++pos_;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // `{n}`, `{n,}`, `{,m}` or `{n,m}` at the current position: its length and minimum, or
  // length 0 when the brace is a literal. Anything else made of digits and commas is an
  // interval this reading cannot vouch for.
  std::size_t interval(unsigned& minimum) {
    std::size_t i = pos_ + 1;
    auto digits = [&] {
      std::size_t start = i;
      unsigned value = 0;
      while (i < p_.size() && p_[i] >= '0' && p_[i] <= '9') value = value * 10 + unsigned(p_[i++] - '0');
      return std::pair{i > start, value};
    };
    auto [has_min, min_value] = digits();
    bool comma = i < p_.size() && p_[i] == ',';
    if (comma) ++i;
    auto [has_max, max_value] = digits();
    if (i < p_.size() && p_[i] == '}' && (has_min || (comma && has_max))) {
      minimum = has_min ? min_value : 0;
      // Oniguruma reads `{n,m}` with m < n as a possessive `{m,n}` (grammars write
      // `\s+{1,0}` for "optional spaces").
      if (has_min && comma && has_max && max_value < min_value) minimum = max_value;
      return i + 1 - pos_;
    }
    // Oniguruma may still read odd forms such as `{,}` as a repeat: do not guess.
    std::size_t j = pos_ + 1;
    while (j < p_.size() && ((p_[j] >= '0' && p_[j] <= '9') || p_[j] == ',')) ++j;
    if (j < p_.size() && p_[j] == '}' && j > pos_ + 1) {
      fail();
      return 0;
    }
    return 0;
  }

  void quantifiers(Piece& piece, const Flags& flags) {
    for (;;) {
      skip_extended_space(flags);
      char c = peek();
      if (c == '?' || c == '*' || c == '+') {
        ++pos_;
        if (c != '+') repeat_from_zero(piece);
        if (peek() == '?' || peek() == '+') ++pos_;  // lazy or possessive
      } else if (c == '{') {
        unsigned minimum = 0;
        std::size_t length = interval(minimum);
        if (length == 0) return;
        pos_ += length;
        if (minimum == 0) repeat_from_zero(piece);
        if (peek() == '?') ++pos_;  // lazy; a following `+` is a repeat of its own
      } else {
        return;
      }
    }
  }

  // No repetition at all is an empty match anywhere.
  static void repeat_from_zero(Piece& piece) {
    piece.nullable = true;
    piece.empty_at = ByteSet::all();
    piece.empty_at_end = true;
  }

  Piece atom(Flags& flags, int depth) {
    char c = peek();
    switch (c) {
      case '(':
        return group(flags, depth);
      case '[': {
        ClassMembers members = bracket_class(flags, depth);
        return {members.set, false};
      }
      case '.':
        ++pos_;
        return {ByteSet::all(), false};
      case '^':
      case '$':
        ++pos_;
        return {};
      case '\\':
        return escape(flags);
      case '*':
      case '+':
      case '?':
        return fail();
      case '{': {
        unsigned minimum = 0;
        if (interval(minimum) != 0) return fail();
        if (failed_) return {ByteSet::all(), false};
        ++pos_;
        return literal('{', flags);
      }
      default:
        break;
    }
    auto byte = static_cast<unsigned char>(c);
    ++pos_;
    return literal(byte < 0x80 ? byte : decode_rest(byte), flags);
  }

  static Piece literal(unsigned cp, const Flags& flags) {
    ByteSet set;
    if (cp >= 0x80) {
      if (flags.ignore_case) return {ByteSet::all(), false};
      set.add(utf8_lead_byte(cp));
      return {set, false};
    }
    set.add(static_cast<unsigned char>(cp));
    if (flags.ignore_case && is_ascii_letter(cp)) {
      set.add(static_cast<unsigned char>(cp ^ 0x20));
      set.add(high_bytes());
    }
    return {set, false};
  }

  // After `\x`: `\xHH` or `\x{H...}`; after `\u`: `\uHHHH`; after `\0`: up to two octal digits.
  bool numeric_escape(char kind, unsigned& cp) {
    cp = 0;
    if (kind == '0') {
      for (int n = 0; n < 2 && peek() >= '0' && peek() <= '7'; ++n) cp = cp * 8 + unsigned(p_[pos_++] - '0');
      return true;
    }
    if (kind == 'x' && peek() == '{') {
      ++pos_;
      int digits = 0;
      while (hex_value(peek()) >= 0 && digits < 8) cp = cp * 16 + unsigned(hex_value(p_[pos_++])), ++digits;
      if (peek() != '}' || digits == 0 || cp > 0x10FFFF) return false;
      ++pos_;
      return true;
    }
    int wanted = kind == 'x' ? 2 : 4;
    int digits = 0;
    while (digits < wanted && hex_value(peek()) >= 0) cp = cp * 16 + unsigned(hex_value(p_[pos_++])), ++digits;
    return kind == 'x' ? digits > 0 : digits == 4;
  }

  static bool control_escape(char c, unsigned& cp) {
    switch (c) {
      case 't': cp = '\t'; return true;
      case 'n': cp = '\n'; return true;
      case 'r': cp = '\r'; return true;
      case 'f': cp = '\f'; return true;
      case 'v': cp = '\v'; return true;
      case 'a': cp = 0x07; return true;
      case 'e': cp = 0x1B; return true;
      default: return false;
    }
  }

  // Skips a `{...}`, `<...>` or `'...'` argument of an escape such as `\p{L}` or `\k<name>`.
  bool skip_argument() {
    char open = peek();
    char close = open == '{' ? '}' : open == '<' ? '>' : open == '\'' ? '\'' : '\0';
    if (close == '\0') return false;
    std::size_t found = p_.find(close, pos_ + 1);
    if (found == std::string_view::npos) return false;
    pos_ = found + 1;
    return true;
  }

  Piece escape(const Flags& flags) {
    ++pos_;
    if (at_end()) return fail();
    char c = p_[pos_++];
    unsigned cp = 0;
    switch (c) {
      case 'w': case 'd': case 's': case 'h': {
        ByteSet set = ascii_members_of_escape(c);
        set.add(high_bytes());
        return {set, false};
      }
      case 'W': case 'D': case 'S': case 'H':
        return {ascii_members_of_escape(static_cast<char>(c | 0x20)).ascii_complement(), false};
      case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G': case 'K': case 'y': case 'Y':
        return {};  // zero-width
      case 'x': case 'u': case '0':
        if (!numeric_escape(c, cp)) return fail();
        return literal(cp, flags);
      case 'k': case 'g':  // back-reference or subexpression call
        if (!skip_argument()) return fail();
        return {ByteSet::all(), true};
      case 'p': case 'P':
        if (!skip_argument()) return fail();
        return {ByteSet::all(), false};
      case 'R': case 'X': case 'N': case 'O':
        return {ByteSet::all(), false};
      default:
        break;
    }
    if (control_escape(c, cp)) return literal(cp, flags);
    if (c >= '1' && c <= '9') return {ByteSet::all(), true};  // back-reference (or octal)
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && (is_ascii_letter(byte) || (c >= '0' && c <= '9'))) return fail();
    return literal(byte < 0x80 ? byte : decode_rest(byte), flags);
  }

  Piece group(Flags& flags, int depth) {
    ++pos_;  // (
    Flags inner = flags;
    bool lookahead = false;
    bool zero_width = false;
    bool absent = false;
    if (peek() == '?') {
      char kind = peek(1);
      if (kind == ':' || kind == '>') {
        pos_ += 2;
      } else if (kind == '=') {
        pos_ += 2;
        lookahead = true;
      } else if (kind == '!') {
        pos_ += 2;
        zero_width = true;
      } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
        pos_ += 3;
        zero_width = true;
      } else if (kind == '<' || kind == '\'') {
        ++pos_;
        if (!skip_argument()) return fail();
      } else if (kind == '#') {
        std::size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return fail();
        pos_ = close + 1;
        return {};
      } else if (kind == '~') {
        pos_ += 2;
        absent = true;
      } else {
        pos_ += 1;
        if (!options(inner)) return fail();
        if (peek() == ')') {  // isolated: holds for the rest of the enclosing group
          ++pos_;
          flags = inner;
          return {};
        }
        if (peek() != ':') return fail();
        ++pos_;
      }
    }
    Piece body = alternation(inner, depth + 1);
    if (failed_ || peek() != ')') return fail();
    ++pos_;
    if (zero_width) return {};
    if (lookahead) {
      // Matches empty, where what follows starts as the body does.
      Piece ahead;
      ahead.empty_at = body.first;
      if (body.nullable) ahead.empty_at.add(body.empty_at);
      ahead.empty_at_end = body.nullable && body.empty_at_end;
      return ahead;
    }
    if (absent) return {ByteSet::all(), true};
    return body;
  }

  // `imx-imx` of an option group. Turning case-insensitivity off is not followed, which
  // only makes the answer larger.
  bool options(Flags& flags) {
    bool on = true;
    while (!at_end() && peek() != ')' && peek() != ':') {
      char c = p_[pos_++];
      if (c == '-') {
        on = false;
      } else if (c == 'i') {
        if (on) flags.ignore_case = true;
      } else if (c == 'x') {
        flags.extended = on;
      } else if (c != 'm') {
        return false;
      }
    }
    return !at_end();
  }

  ClassMembers class_failed() {
    fail();
    return {ByteSet::all(), {}, false};
  }

  ClassMembers bracket_class(const Flags& flags, int depth) {
    if (depth > kMaxDepth) return class_failed();
    ClassMembers members;
    ++pos_;  // [
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++pos_;
    }
    // A leading `]` is a member (the pattern does not compile when no other `]` closes the class).
    if (peek() == ']') {
      ++pos_;
      add_code_points(members, ']', ']', flags);
    }
    for (;;) {
      if (at_end()) return class_failed();
      char c = peek();
      if (c == ']') {
        ++pos_;
        break;
      }
      if (c == '&' && peek(1) == '&') return class_failed();
      if (c == '[' && peek(1) == ':') {
        if (!posix_bracket(members, flags)) return class_failed();
        continue;
      }
      if (c == '[') {
        ClassMembers nested = bracket_class(flags, depth + 1);
        if (failed_) return class_failed();
        members.set.add(nested.set);
        members.ascii.add(nested.ascii);
        members.exact = members.exact && nested.exact;
        continue;
      }
      ClassElement element = class_element();
      if (failed_) return class_failed();
      bool range = peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size();
      if (!element.is_code_point) {
        if (range) return class_failed();
        members.set.add(element.set);
        members.ascii.add(element.ascii);
        members.exact = members.exact && element.exact;
        continue;
      }
      unsigned last = element.cp;
      if (range) {
        ++pos_;
        ClassElement end = class_element();
        if (failed_ || !end.is_code_point || end.cp < element.cp) return class_failed();
        last = end.cp;
      }
      add_code_points(members, element.cp, last, flags);
    }
    if (negated) return {members.exact ? members.ascii.ascii_complement() : ByteSet::all(), {}, false};
    return members;
  }

  static void add_code_points(ClassMembers& members, unsigned first, unsigned last, const Flags& flags) {
    for (unsigned cp = first; cp <= last && cp < 0x80; ++cp) {
      members.set.add(static_cast<unsigned char>(cp));
      members.ascii.add(static_cast<unsigned char>(cp));
      if (flags.ignore_case && is_ascii_letter(cp)) {
        members.set.add(static_cast<unsigned char>(cp ^ 0x20));
        members.set.add(high_bytes());
      }
    }
    if (last >= 0x80) {
      if (flags.ignore_case) members.set.add(ascii_letters());
      if (flags.ignore_case || first < 0x80) {
        members.set.add(high_bytes());
      } else {
        members.set.add_range(utf8_lead_byte(first), utf8_lead_byte(last));
      }
    }
  }

  // `[:name:]` or `[:^name:]` inside a class.
  bool posix_bracket(ClassMembers& members, const Flags& flags) {
    std::size_t close = p_.find(":]", pos_ + 2);
    if (close == std::string_view::npos) return false;
    std::string_view name = p_.substr(pos_ + 2, close - pos_ - 2);
    pos_ = close + 2;
    bool negated = !name.empty() && name.front() == '^';
    if (negated) name.remove_prefix(1);
    ByteSet ascii;
    if (!ascii_members_of_posix(name, ascii)) return false;
    // Oniguruma's Unicode reading of these names differs from POSIX's at the edges
    // (`punct` takes symbols too), so they are never exact enough to negate.
    members.exact = false;
    // Case-insensitive `[:upper:]` also takes lower case, and the other way round.
    if (flags.ignore_case && ascii.intersects(ascii_letters())) ascii.add(ascii_letters());
    members.set.add(negated ? ByteSet::all() : ascii);
    members.set.add(high_bytes());
    return true;
  }

  ClassElement class_element() {
    ClassElement element;
    auto byte = static_cast<unsigned char>(p_[pos_++]);
    if (byte >= 0x80) {
      element.is_code_point = true;
      element.cp = decode_rest(byte);
      return element;
    }
    if (byte != '\\') {
      element.is_code_point = true;
      element.cp = byte;
      return element;
    }
    if (at_end()) {
      fail();
      return element;
    }
    char c = p_[pos_++];
    switch (c) {
      case 'w': case 'd': case 's': case 'h':
        element.ascii = ascii_members_of_escape(c);
        element.set = element.ascii;
        element.set.add(high_bytes());
        return element;
      case 'W': case 'D': case 'S': case 'H':
        element.set = ascii_members_of_escape(static_cast<char>(c | 0x20)).ascii_complement();
        element.ascii = ascii_of(element.set);
        return element;
      case 'p': case 'P':
        if (!skip_argument()) fail();
        element.set = ByteSet::all();
        element.exact = false;
        return element;
      case 'b':
        element.is_code_point = true;
        element.cp = 0x08;
        return element;
      case 'x': case 'u': case '0':
        element.is_code_point = numeric_escape(c, element.cp);
        if (!element.is_code_point) fail();
        return element;
      default:
        break;
    }
    element.is_code_point = true;
    if (control_escape(c, element.cp)) return element;
    auto escaped = static_cast<unsigned char>(c);
    if (escaped >= 0x80) {
      element.cp = decode_rest(escaped);
      return element;
    }
    if (is_ascii_letter(escaped) || (c >= '0' && c <= '9')) {
      element.is_code_point = false;
      fail();
      return element;
    }
    element.cp = escaped;
    return element;
  }

  static ByteSet ascii_of(const ByteSet& set) {
    ByteSet ascii;
    for (unsigned b = 0; b < 0x80; ++b) {
      if (set.contains(static_cast<unsigned char>(b))) ascii.add(static_cast<unsigned char>(b));
    }
    return ascii;
  }

  // The code point whose UTF-8 lead byte was just read; a malformed sequence is not followed.
  unsigned decode_rest(unsigned char lead) {
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    unsigned cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : lead & 0x1F;
    for (int n = 0; n < more; ++n) {
      if (at_end() || (static_cast<unsigned char>(peek()) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (static_cast<unsigned char>(p_[pos_++]) & 0x3F);
      if (n + 1 == more) return cp;
    }
    fail();
    return 0;
  }
};

}  // namespace

ByteSet possible_first_bytes(std::string_view pattern) {
  ByteSet first = Reader(pattern).read();
  // A match starts where a character starts, so never at a UTF-8 continuation byte, which
  // the reading of a non-ASCII character as "every byte from 0x80 up" holds too.
  if (first.is_all()) return first;
  static const ByteSet character_starts = [] {
    ByteSet starts = ByteSet::all();
    starts.remove_range(0x80, 0xBF);
    return starts;
  }();
  return first & character_starts;
}

}  // namespace quillo::highlight::detail
