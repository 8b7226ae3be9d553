#include "first_bytes.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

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

// Bounds of the exact texts followed through a pattern: beyond them the texts read so
// far become a requirement and the reading starts afresh.
constexpr std::size_t kMaxExactTexts = 16;
// Alternatives of one requirement (a keyword list); finding the last of them in a line
// costs a pass over it whatever their number.
constexpr std::size_t kMaxAlternatives = 128;
constexpr std::size_t kMaxExactLength = 32;
constexpr std::size_t kMaxRequirements = 4;

// The texts a piece matches exactly, one of them; none listed stands for the empty text
// alone (so that the many pieces that match empty cost no allocation).
struct ExactTexts {
  std::vector<std::string> texts;
  bool ignore_case = false;
};

const ByteSet& continuation_bytes() {
  static const ByteSet set = [] {
    ByteSet bytes;
    bytes.add_range(0x80, 0xBF);
    return bytes;
  }();
  return set;
}

// The last byte of a one-character match whose first byte is in `first`: the ASCII ones
// themselves, and a continuation byte for any longer character.
ByteSet last_byte_of_character(const ByteSet& first) {
  if (first.is_all()) return first;
  static const ByteSet ascii = [] {
    ByteSet set;
    set.add_range(0x00, 0x7F);
    return set;
  }();
  ByteSet last = first & ascii;
  if (!(first & high_bytes()).empty()) last.add(continuation_bytes());
  return last;
}

// What a piece of pattern can start a match with. `first`: the byte at the start of a
// match that takes at least one character. `nullable`: whether it can also match empty; then
// the byte at that position is one of `empty_at` (a lookahead narrows it), or there is no
// byte at all when `empty_at_end` (an empty match at the end of the text).
//
// The rest serves the other facts. `zero_width`: it only ever matches empty (anchors,
// lookarounds). `last`: the last byte of a non-empty match. `line_start`: every match
// starts at a line start; `empty_needs_line_start`: an empty match does. `before` and
// `may_start_text`: the byte before a match's start, and whether there may be none.
// `word_boundary`: it starts with `\b`. `single_ascii`: it is one character whose ASCII
// members are exactly these (what a negative lookbehind can rule out). `exact`: the texts
// it matches, one of them; `required`: texts its matches need, at or after their start.
struct Piece {
  Piece() = default;
  Piece(const ByteSet& first_bytes, bool can_be_empty) : first(first_bytes), nullable(can_be_empty) {}

  ByteSet first;
  bool nullable = true;
  ByteSet empty_at = ByteSet::all();
  bool empty_at_end = true;

  bool zero_width = false;
  ByteSet last = ByteSet::all();
  bool line_start = false;
  bool empty_needs_line_start = false;
  ByteSet before = ByteSet::all();
  bool may_start_text = true;
  bool word_boundary = false;
  std::optional<ByteSet> single_ascii;
  std::optional<ExactTexts> exact;
  std::vector<RequiredText> required;
  // A single literal character keeps its bytes here instead of in `exact`: patterns are
  // mostly literals, and this costs no allocation.
  std::array<char, 4> literal{};
  std::uint8_t literal_length = 0;
  bool literal_folds = false;

  // `exact`, or the literal as exact texts.
  std::optional<ExactTexts> exact_texts() const {
    if (literal_length == 0) return exact;
    return ExactTexts{{std::string(literal.data(), literal_length)}, literal_folds};
  }
};

Piece zero_width_piece() {
  Piece piece;
  piece.zero_width = true;
  piece.last = ByteSet{};
  piece.exact = ExactTexts{};
  return piece;
}

Piece character_piece(const ByteSet& first) {
  Piece piece{first, false};
  piece.last = last_byte_of_character(first);
  return piece;
}

std::size_t shortest(const std::vector<std::string>& texts) {
  std::size_t length = texts.empty() ? 0 : texts.front().size();
  for (const std::string& text : texts) length = std::min(length, text.size());
  return length;
}

// Adds `exact` to `required` unless one of its texts is empty (which any text holds).
// `exact` with no texts listed is the empty text.
void require(std::vector<RequiredText>& required, const ExactTexts& exact) {
  if (exact.texts.empty() || shortest(exact.texts) == 0) return;
  required.push_back({exact.texts, exact.ignore_case, ByteSet{}});
}

// One text of `a` followed by one of `b`, or nullopt past the bounds.
std::optional<ExactTexts> concatenation(const ExactTexts& a, const ExactTexts& b) {
  if (a.texts.empty()) return ExactTexts{b.texts, a.ignore_case || b.ignore_case};
  if (b.texts.empty()) return ExactTexts{a.texts, a.ignore_case || b.ignore_case};
  if (a.texts.size() * b.texts.size() > kMaxExactTexts) return std::nullopt;
  ExactTexts out;
  out.texts.clear();
  out.ignore_case = a.ignore_case || b.ignore_case;
  for (const std::string& x : a.texts) {
    for (const std::string& y : b.texts) {
      if (x.size() + y.size() > kMaxExactLength) return std::nullopt;
      out.texts.push_back(x + y);
    }
  }
  return out;
}

// The requirement of a piece that tells most: the one whose shortest text is longest.
const RequiredText* most_telling(const std::vector<RequiredText>& required) {
  const RequiredText* best = nullptr;
  for (const RequiredText& r : required) {
    if (!best || shortest(r.alternatives) > shortest(best->alternatives)) best = &r;
  }
  return best;
}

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
  // `full`: read every fact, not only the first bytes.
  Reader(std::string_view pattern, bool full) : p_(pattern), full_(full) {}

  PatternFacts read() {
    Flags flags;
    Piece piece = alternation(flags, 0);
    PatternFacts facts;
    if (failed_ || pos_ != p_.size()) return facts;
    if (!(piece.nullable && piece.empty_at_end)) {
      facts.first = piece.first;
      if (piece.nullable) facts.first.add(piece.empty_at);
    }
    // `\K` moves the start of the match it reports past what these facts are about.
    if (resets_start_) return facts;
    facts.line_start_only = piece.line_start;
    facts.before = piece.before;
    facts.may_start_text = piece.may_start_text;
    if (piece.word_boundary && !facts.first.is_all()) {
      // Under both readings an ASCII byte is a word character or not alike; a byte from
      // 0x80 up before the start may be either.
      const ByteSet word = ascii_members_of_escape('w');
      if ((facts.first & word.ascii_complement()).empty()) {
        facts.before = facts.before & word.ascii_complement();
      } else if ((facts.first & (word | high_bytes())).empty()) {
        facts.before = facts.before & (word | high_bytes());
        facts.may_start_text = false;
      }
    }
    if (piece.exact) require(piece.required, *piece.exact);
    std::stable_sort(piece.required.begin(), piece.required.end(), [](const RequiredText& a, const RequiredText& b) {
      return shortest(a.alternatives) > shortest(b.alternatives);
    });
    if (piece.required.size() > kMaxRequirements) piece.required.resize(kMaxRequirements);
    for (RequiredText& required : piece.required) {
      for (const std::string& text : required.alternatives) {
        const auto byte = static_cast<unsigned char>(text.front());
        required.first_bytes.add(byte);
        if (required.ignore_case && is_ascii_letter(byte)) required.first_bytes.add(static_cast<unsigned char>(byte ^ 0x20));
      }
    }
    facts.required = std::move(piece.required);
    return facts;
  }

 private:
  std::string_view p_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool resets_start_ = false;
  bool full_ = true;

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
    Piece result{ByteSet{}, false};
    result.empty_at = ByteSet{};
    result.empty_at_end = false;
    result.zero_width = true;
    result.last = ByteSet{};
    result.line_start = true;
    result.empty_needs_line_start = true;
    result.before = ByteSet{};
    result.may_start_text = false;
    result.word_boundary = true;
    ExactTexts union_of_branches;
    bool branches_exact = true;
    // One requirement for the whole: each branch's most telling one, together.
    std::optional<RequiredText> each_branch = RequiredText{};
    bool single_branch = true;
    bool first_branch = true;
    for (;;) {
      Piece branch = sequence(flags, depth);
      result.first.add(branch.first);
      if (branch.nullable) {
        result.nullable = true;
        result.empty_at.add(branch.empty_at);
        result.empty_at_end = result.empty_at_end || branch.empty_at_end;
        result.empty_needs_line_start = result.empty_needs_line_start && branch.empty_needs_line_start;
      }
      result.zero_width = result.zero_width && branch.zero_width;
      result.last.add(branch.last);
      result.line_start = result.line_start && branch.line_start;
      result.before.add(branch.before);
      result.may_start_text = result.may_start_text || branch.may_start_text;
      result.word_boundary = result.word_boundary && branch.word_boundary;
      if (!full_) {
        branches_exact = false;
        each_branch.reset();
      }
      if (branches_exact && branch.exact &&
          union_of_branches.texts.size() + branch.exact->texts.size() + 1 <= kMaxAlternatives) {
        if (branch.exact->texts.empty()) {
          union_of_branches.texts.emplace_back();
        } else {
          union_of_branches.texts.insert(union_of_branches.texts.end(), branch.exact->texts.begin(),
                                         branch.exact->texts.end());
        }
        union_of_branches.ignore_case = union_of_branches.ignore_case || branch.exact->ignore_case;
      } else {
        branches_exact = false;
      }
      if (each_branch) {
        const RequiredText* best = most_telling(branch.required);
        std::optional<RequiredText> from_exact;
        if (branch.exact && !branch.exact->texts.empty() && shortest(branch.exact->texts) > 0 &&
            (!best || shortest(branch.exact->texts) > shortest(best->alternatives))) {
          from_exact = RequiredText{branch.exact->texts, branch.exact->ignore_case, ByteSet{}};
          best = &*from_exact;
        }
        if (!best || each_branch->alternatives.size() + best->alternatives.size() > kMaxAlternatives) {
          each_branch.reset();
        } else {
          each_branch->alternatives.insert(each_branch->alternatives.end(), best->alternatives.begin(),
                                           best->alternatives.end());
          each_branch->ignore_case = each_branch->ignore_case || best->ignore_case;
        }
      }
      if (first_branch) {
        result.single_ascii = branch.single_ascii;
        result.required = std::move(branch.required);
      } else {
        single_branch = false;
      }
      first_branch = false;
      if (failed_ || peek() != '|') break;
      ++pos_;
    }
    if (branches_exact) result.exact = std::move(union_of_branches);
    if (!single_branch) {
      result.single_ascii.reset();
      result.required.clear();
      if (!result.exact && each_branch) result.required.push_back(std::move(*each_branch));
    }
    if (!result.nullable) result.empty_needs_line_start = false;
    return result;
  }

  Piece sequence(Flags& flags, int depth) {
    Piece result = zero_width_piece();
    ExactTexts run;           // the exact texts of the pieces since the last inexact one
    bool all_exact = true;    // no piece so far was inexact
    bool leading = true;      // every piece so far was zero-width
    int pieces = 0;
    for (;;) {
      skip_extended_space(flags);
      if (at_end() || peek() == '|' || peek() == ')') break;
      if (plain_character_next(flags)) {
        // Most of a large pattern is keywords: a plain character without a quantifier is
        // taken here, without a piece of its own.
        const auto c = static_cast<unsigned char>(p_[pos_++]);
        ++pieces;
        result.single_ascii.reset();
        if (pieces == 1) {
          result.single_ascii = ByteSet{};
          result.single_ascii->add(c);
        }
        leading = false;
        result.zero_width = false;
        result.last = ByteSet{};
        result.last.add(c);
        if (full_) {
          Piece piece;
          piece.literal[0] = static_cast<char>(c);
          piece.literal_length = 1;
          if (!extend(run, piece)) {
            all_exact = false;
            require(result.required, run);
            run = piece.exact_texts().value_or(ExactTexts{});
          }
        }
        if (result.nullable) {
          ByteSet only;
          only.add(c);
          result.first.add(result.empty_at & only);
          result.nullable = false;
        }
        continue;
      }
      Piece piece = atom(flags, depth);
      if (failed_) break;
      quantifiers(piece, flags);
      if (failed_) break;
      ++pieces;
      result.single_ascii = pieces == 1 ? piece.single_ascii : std::nullopt;
      // What holds where the match starts: pieces that run there for certain.
      if (leading && (piece.zero_width || !piece.nullable)) {
        result.before = result.before & piece.before;
        result.may_start_text = result.may_start_text && piece.may_start_text;
        result.line_start = result.line_start || piece.line_start;
        result.word_boundary = result.word_boundary || piece.word_boundary;
      }
      if (!piece.zero_width) leading = false;
      result.last = piece.nullable ? result.last | piece.last : piece.last;
      result.zero_width = result.zero_width && piece.zero_width;
      if (piece.nullable) result.empty_needs_line_start = result.empty_needs_line_start || piece.empty_needs_line_start;
      if (!full_) {
        all_exact = false;
      } else if (piece.literal_length != 0 && extend(run, piece)) {
        // appended in place
      } else if (std::optional<ExactTexts> joined = piece.exact ? concatenation(run, *piece.exact) : std::nullopt) {
        run = std::move(*joined);
      } else {
        all_exact = false;
        require(result.required, run);
        run = piece.exact_texts().value_or(ExactTexts{});
      }
      result.required.insert(result.required.end(), std::make_move_iterator(piece.required.begin()),
                             std::make_move_iterator(piece.required.end()));
      if (!result.nullable) {
        // The first bytes are settled: with nothing else to learn, only the end of this
        // branch is still needed, which a plain scan finds far faster than reading on.
        if (!full_) skip_rest_of_branch(flags);
        continue;
      }
      result.first.add(result.empty_at & piece.first);
      result.nullable = piece.nullable;
      result.empty_at = result.empty_at & piece.empty_at;
      result.empty_at_end = result.empty_at_end && piece.empty_at_end;
    }
    if (all_exact) {
      result.exact = std::move(run);
    } else {
      result.exact.reset();
      require(result.required, run);
    }
    if (!result.nullable) result.empty_needs_line_start = false;
    return result;
  }

  // Moves to the `|` or `)` that ends the current branch (or to the end), keeping the
  // isolated options met on the way, which hold for the later branches too. Where the scan
  // cannot be sure of the structure (extended mode, an unclosed group or class) it stays
  // put and the caller reads on piece by piece.
  void skip_rest_of_branch(Flags& flags) {
    if (flags.extended) return;
    Flags options_here = flags;
    std::size_t i = pos_;
    int depth = 0;
    while (i < p_.size()) {
      const char c = p_[i];
      if (c == '\\') {
        if (i + 1 >= p_.size() || p_[i + 1] == 'Q') return;
        i += 2;
      } else if (c == '[') {
        if (!skip_class(i, 0)) return;
      } else if (c == ')') {
        if (depth == 0) break;
        --depth;
        ++i;
      } else if (c == '|') {
        if (depth == 0) break;
        ++i;
      } else if (c == '(') {
        if (i + 2 < p_.size() && p_[i + 1] == '?' && p_[i + 2] == '#') {
          const std::size_t close = p_.find(')', i + 3);
          if (close == std::string_view::npos) return;
          i = close + 1;
          continue;
        }
        std::size_t letters = i + 2;
        if (i + 1 < p_.size() && p_[i + 1] == '?') {
          while (letters < p_.size() && (p_[letters] == 'i' || p_[letters] == 'm' || p_[letters] == 'x' || p_[letters] == '-')) {
            if (p_[letters] == 'x') return;  // extended mode changes what the rest means
            ++letters;
          }
        }
        if (letters > i + 2 && letters < p_.size() && p_[letters] == ')') {
          // An isolated option: at this level it holds for the rest of the enclosing group.
          if (depth == 0) {
            // As `options` reads them: only turning case-insensitivity on is followed.
            const std::string_view letters_text = p_.substr(i + 2, letters - i - 2);
            const std::size_t minus = letters_text.find('-');
            if (letters_text.substr(0, minus).find('i') != std::string_view::npos) options_here.ignore_case = true;
          }
          i = letters + 1;
          continue;
        }
        ++depth;
        ++i;
      } else {
        ++i;
      }
    }
    if (depth != 0) return;
    pos_ = i;
    flags = options_here;
  }

  // Moves `i` past the bracket class that starts there; false when it does not close.
  bool skip_class(std::size_t& i, int depth) const {
    if (depth > kMaxDepth) return false;
    ++i;  // [
    if (i < p_.size() && p_[i] == '^') ++i;
    if (i < p_.size() && p_[i] == ']') ++i;  // a leading `]` is a member
    while (i < p_.size()) {
      const char c = p_[i];
      if (c == ']') {
        ++i;
        return true;
      }
      if (c == '\\') {
        if (i + 1 >= p_.size()) return false;
        i += 2;
      } else if (c == '&' && i + 1 < p_.size() && p_[i + 1] == '&') {
        return false;  // an intersection, which the full reading does not follow either
      } else if (c == '[') {
        if (!skip_class(i, depth + 1)) return false;
      } else {
        ++i;
      }
    }
    return false;
  }

  // Whether the next character is an ASCII one that matches itself alone, with no
  // quantifier after it and no case to fold.
  bool plain_character_next(const Flags& flags) const {
    const auto c = static_cast<unsigned char>(peek());
    if (c >= 0x80 || c < 0x20) return false;
    switch (c) {
      case '\\': case '(': case ')': case '[': case ']': case '{': case '}': case '^': case '$': case '.':
      case '|': case '*': case '+': case '?': case '#': case ' ':
        return false;
      default:
        break;
    }
    if (flags.ignore_case && is_ascii_letter(c)) return false;
    const char next = peek(1);
    return next != '?' && next != '*' && next != '+' && next != '{' && !(flags.extended && (next == ' ' || next == '#'));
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
        if (c != '+') {
          repeat_from_zero(piece);
        } else {
          repeat_from_one(piece);
        }
        if (peek() == '?' || peek() == '+') ++pos_;  // lazy or possessive
      } else if (c == '{') {
        unsigned minimum = 0;
        std::size_t length = interval(minimum);
        if (length == 0) return;
        pos_ += length;
        if (minimum == 0) {
          repeat_from_zero(piece);
        } else {
          repeat_from_one(piece);
        }
        if (peek() == '?') ++pos_;  // lazy; a following `+` is a repeat of its own
      } else {
        return;
      }
    }
  }

  // Appends a literal piece to each text of `run`, unless that makes one too long.
  static bool extend(ExactTexts& run, const Piece& piece) {
    const std::string_view bytes(piece.literal.data(), piece.literal_length);
    if (run.texts.empty()) run.texts.emplace_back();
    for (const std::string& text : run.texts) {
      if (text.size() + bytes.size() > kMaxExactLength) return false;
    }
    for (std::string& text : run.texts) text += bytes;
    run.ignore_case = run.ignore_case || piece.literal_folds;
    return true;
  }

  // No repetition at all is an empty match anywhere.
  static void repeat_from_zero(Piece& piece) {
    piece.nullable = true;
    piece.empty_at = ByteSet::all();
    piece.empty_at_end = true;
    piece.line_start = false;
    piece.empty_needs_line_start = false;
    piece.before = ByteSet::all();
    piece.may_start_text = true;
    piece.word_boundary = false;
    piece.single_ascii.reset();
    piece.exact.reset();
    piece.literal_length = 0;
    piece.required.clear();
  }

  // Repeated at least once: what one repeat needs still holds, but not its exact text.
  static void repeat_from_one(Piece& piece) {
    piece.single_ascii.reset();
    std::optional<ExactTexts> exact = piece.exact_texts();
    piece.exact.reset();
    piece.literal_length = 0;
    if (exact) require(piece.required, *exact);
  }

  Piece atom(Flags& flags, int depth) {
    char c = peek();
    switch (c) {
      case '(':
        return group(flags, depth);
      case '[': {
        ClassMembers members = bracket_class(flags, depth);
        Piece piece = character_piece(members.set);
        if (failed_) return piece;
        if (members.exact && !flags.ignore_case) piece.single_ascii = members.ascii;
        if (full_ && (members.set & high_bytes()).empty()) {
          ExactTexts texts{{}, false};
          members.set.for_each([&](unsigned char byte) { texts.texts.emplace_back(1, static_cast<char>(byte)); });
          if (!texts.texts.empty() && texts.texts.size() <= 4) piece.exact = std::move(texts);
        }
        return piece;
      }
      case '.':
        ++pos_;
        return character_piece(ByteSet::all());
      case '^': {
        ++pos_;
        Piece piece = zero_width_piece();
        piece.line_start = true;
        piece.empty_needs_line_start = true;
        return piece;
      }
      case '$':
        ++pos_;
        return zero_width_piece();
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
      if (flags.ignore_case) return character_piece(ByteSet::all());
      set.add(utf8_lead_byte(cp));
      Piece piece = character_piece(set);
      const std::string bytes = utf8_encoding(cp);
      std::copy(bytes.begin(), bytes.end(), piece.literal.begin());
      piece.literal_length = static_cast<std::uint8_t>(bytes.size());
      return piece;
    }
    set.add(static_cast<unsigned char>(cp));
    const bool folds = flags.ignore_case && is_ascii_letter(cp);
    if (folds) {
      set.add(static_cast<unsigned char>(cp ^ 0x20));
      set.add(high_bytes());
    }
    Piece piece = character_piece(set);
    piece.literal[0] = static_cast<char>(cp);
    piece.literal_length = 1;
    piece.literal_folds = folds;
    if (!folds) {
      piece.single_ascii = ByteSet{};
      piece.single_ascii->add(static_cast<unsigned char>(cp));
    }
    return piece;
  }

  static std::string utf8_encoding(unsigned cp) {
    std::string out;
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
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
        Piece piece = character_piece(set);
        piece.single_ascii = ascii_members_of_escape(c);
        return piece;
      }
      case 'W': case 'D': case 'S': case 'H':
        return character_piece(ascii_members_of_escape(static_cast<char>(c | 0x20)).ascii_complement());
      case 'A': {
        Piece piece = zero_width_piece();
        piece.line_start = true;
        piece.empty_needs_line_start = true;
        return piece;
      }
      case 'b': {
        Piece piece = zero_width_piece();
        piece.word_boundary = true;
        return piece;
      }
      case 'K':
        resets_start_ = true;
        return zero_width_piece();
      case 'B': case 'z': case 'Z': case 'G': case 'y': case 'Y':
        return zero_width_piece();
      case 'x': case 'u': case '0':
        if (!numeric_escape(c, cp)) return fail();
        return literal(cp, flags);
      case 'k': case 'g':  // back-reference or subexpression call
        if (!skip_argument()) return fail();
        return {ByteSet::all(), true};
      case 'p': case 'P':
        if (!skip_argument()) return fail();
        return character_piece(ByteSet::all());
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
    bool lookbehind = false;
    bool negative_lookbehind = false;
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
        lookbehind = peek(2) == '=';
        negative_lookbehind = !lookbehind;
        pos_ += 3;
        zero_width = true;
      } else if (kind == '<' || kind == '\'') {
        ++pos_;
        if (!skip_argument()) return fail();
      } else if (kind == '#') {
        std::size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return fail();
        pos_ = close + 1;
        return zero_width_piece();
      } else if (kind == '~') {
        pos_ += 2;
        absent = true;
      } else {
        pos_ += 1;
        if (!options(inner)) return fail();
        if (peek() == ')') {  // isolated: holds for the rest of the enclosing group
          ++pos_;
          flags = inner;
          return zero_width_piece();
        }
        if (peek() != ':') return fail();
        ++pos_;
      }
    }
    Piece body = alternation(inner, depth + 1);
    if (failed_ || peek() != ')') return fail();
    ++pos_;
    if (lookbehind) {
      // The body ends where the match starts: the byte before it is the body's last one,
      // or, for an empty body, anything (an LF or none when it needs a line start).
      Piece behind = zero_width_piece();
      behind.before = body.last;
      behind.may_start_text = false;
      if (body.nullable) {
        behind.may_start_text = true;
        if (body.empty_needs_line_start) {
          behind.before.add('\n');
        } else {
          behind.before = ByteSet::all();
        }
      }
      return behind;
    }
    if (negative_lookbehind && body.single_ascii && !body.nullable) {
      // Not after one of these ASCII characters; any other byte may come before.
      Piece behind = zero_width_piece();
      ByteSet ascii = *body.single_ascii;
      behind.before = ascii.ascii_complement();
      return behind;
    }
    if (zero_width) return zero_width_piece();
    if (lookahead) {
      // Matches empty, where what follows starts as the body does, and needs what it needs.
      Piece ahead = zero_width_piece();
      ahead.empty_at = body.first;
      if (body.nullable) ahead.empty_at.add(body.empty_at);
      ahead.empty_at_end = body.nullable && body.empty_at_end;
      ahead.line_start = body.line_start;
      ahead.before = body.before;
      ahead.may_start_text = body.may_start_text;
      ahead.word_boundary = body.word_boundary;
      ahead.required = body.required;
      if (body.exact) require(ahead.required, *body.exact);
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

namespace {

PatternFacts read_facts(std::string_view pattern, bool full) {
  PatternFacts facts = Reader(pattern, full).read();
  // A match starts where a character starts, so never at a UTF-8 continuation byte, which
  // the reading of a non-ASCII character as "every byte from 0x80 up" holds too.
  static const ByteSet character_starts = [] {
    ByteSet starts = ByteSet::all();
    starts.remove_range(0x80, 0xBF);
    return starts;
  }();
  if (!facts.first.is_all()) facts.first = facts.first & character_starts;
  return facts;
}

}  // namespace

ByteSet possible_first_bytes(std::string_view pattern) { return read_facts(pattern, false).first; }

PatternFacts read_pattern_facts(std::string_view pattern) { return read_facts(pattern, true); }

namespace {

// Where the last occurrence of any alternative of `required` in `text` starts, or -1.
int last_occurrence(std::string_view text, const RequiredText& required) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  auto occurs_at = [&](std::size_t start, std::string_view needle) {
    if (needle.size() > text.size() - start) return false;
    if (!required.ignore_case) return text.compare(start, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
      if (lower(static_cast<unsigned char>(text[start + i])) != lower(static_cast<unsigned char>(needle[i]))) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t start = text.size(); start-- > 0;) {
    if (!required.first_bytes.contains(static_cast<unsigned char>(text[start]))) continue;
    for (const std::string& alternative : required.alternatives) {
      if (occurs_at(start, alternative)) return static_cast<int>(start);
    }
  }
  return -1;
}

// The same through an index of the text: only the places of each alternative's first
// byte are visited, newest first, and none at or before the best place found so far.
int last_occurrence(const TextIndex& index, const RequiredText& required) {
  const std::string_view text = index.text();
  auto lower = [](unsigned char c) -> unsigned char {
    return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
  };
  auto upper = [](unsigned char c) -> unsigned char {
    return c >= 'a' && c <= 'z' ? c & ~0x20 : c;
  };
  int best = -1;
  for (const std::string& alternative : required.alternatives) {
    if (alternative.empty()) return last_occurrence(text, required);
    const auto first = static_cast<unsigned char>(alternative[0]);
    const unsigned char variants[2] = {required.ignore_case ? lower(first) : first,
                                       required.ignore_case ? upper(first) : first};
    for (int v = 0; v < (variants[0] == variants[1] ? 1 : 2); ++v) {
      for (int start = index.last(variants[v]); start > best; start = index.previous(start)) {
        if (alternative.size() > text.size() - start) continue;
        bool equal = true;
        for (std::size_t i = 1; i < alternative.size() && equal; ++i) {
          const auto c = static_cast<unsigned char>(text[start + i]);
          const auto n = static_cast<unsigned char>(alternative[i]);
          equal = required.ignore_case ? lower(c) == lower(n) : c == n;
        }
        if (equal) {
          best = start;
          break;
        }
      }
    }
  }
  return best;
}

bool has_high_byte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

void TextIndex::assign(std::string_view text) {
  text_ = text;
  last_.fill(-1);
  previous_.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int& last = last_[static_cast<unsigned char>(text[i])];
    previous_[i] = last;
    last = static_cast<int>(i);
  }
}

int last_possible_start(const PatternFacts& facts, const TextIndex& index) {
  int limit = static_cast<int>(index.text().size());
  std::optional<bool> high;
  for (const RequiredText& required : facts.required) {
    if (required.ignore_case) {
      if (!high) high = has_high_byte(index.text());
      if (*high) continue;  // case folding may reach ASCII from there
    }
    limit = std::min(limit, last_occurrence(index, required));
  }
  return limit;
}

int last_possible_start(const PatternFacts& facts, std::string_view text) {
  int limit = static_cast<int>(text.size());
  std::optional<bool> high;
  for (const RequiredText& required : facts.required) {
    if (required.ignore_case) {
      if (!high) high = has_high_byte(text);
      if (*high) continue;  // case folding may reach ASCII from there
    }
    limit = std::min(limit, last_occurrence(text, required));
  }
  return limit;
}

}  // namespace quillo::highlight::detail
