// The inline pass: turns the text of one leaf block into events. Follows the
// delimiter-stack algorithm: text is split into nodes of a linked list, emphasis
// delimiters and brackets are kept on stacks and resolved as closers arrive, then the
// finished node tree is flattened into events.
#include <algorithm>
#include <cstring>
#include <limits>

#include "extensions.hpp"
#include "internal.hpp"
#include "unicode.hpp"

namespace quillo::markdown::detail {

char32_t code_point_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return U'\n';
  auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) return c;
  int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (length == 1 || pos + static_cast<std::size_t>(length) > s.size()) return 0xFFFD;
  char32_t cp = c & (0x7F >> length);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  return cp;
}

char32_t code_point_before(std::string_view s, std::size_t pos) {
  if (pos == 0) return U'\n';
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return code_point_at(s, start);
}

namespace {

constexpr auto npos = std::string_view::npos;

// Two memchr passes: find_first_of with a two-byte set searches the set per byte.
bool contains_either(std::string_view text, char a, char b) {
  return text.find(a) != npos || text.find(b) != npos;
}

enum class NodeType : std::uint8_t {
  Text, Code, Html, SoftBreak, HardBreak, Emphasis, Strong, Strikethrough, Link, Image,
  FootnoteReference, InlineMath, DisplayMath,
};

// 32 bytes: a long paragraph makes about one node per byte or two, so the text is a
// pointer and a 32-bit length (an inline text is one block's, far below 4 GiB).
struct Node {
  const char* text_data = nullptr;  // borrowed text, or a changed text in the leaf's arena
  std::uint32_t text_size = 0;
  std::int32_t prev = kNone;
  std::int32_t next = kNone;
  std::int32_t first_child = kNone;
  std::int32_t link = kNone;   // index into the link data
  NodeType type = NodeType::Text;
  std::int8_t owned = kNone;   // not kNone when the text is a changed one

  std::string_view text() const { return {text_data, text_size}; }
  void set_text(std::string_view t) {
    text_data = t.data();
    text_size = static_cast<std::uint32_t>(t.size());
  }
};

// Byte-sized fields last, so a record is 24 bytes: a paragraph of emphasis holds one per run.
struct Delimiter {
  std::int32_t node;
  std::int32_t prev;
  std::int32_t next;
  std::uint32_t length;    // delimiters left in the run
  std::uint32_t original;  // the run's length as written
  char ch;
  bool can_open;
  bool can_close;
};
static_assert(sizeof(Delimiter) == 24);

// 32-bit serials and offsets (a block's inline text is under 4 GiB), so a record is 20 bytes:
// a paragraph of '[' holds one per bracket.
struct Bracket {
  std::uint32_t serial;  // increases with every '[' pushed
  std::int32_t node;
  std::int32_t previous_delimiter;
  std::uint32_t position;  // offset just after the '[' or '!['
  bool image;
  bool active;
  bool bracket_after;
};
static_assert(sizeof(Bracket) == 20);

// Link data as views: into the source, the document's definitions, or the step's
// text arena for destinations and titles that unescaping changed.
struct LinkData {
  LinkKind kind;
  std::string_view destination;
  std::string_view title;
  std::string_view id;
};

using NodeList = ChunkedVector<Node, 8>;
using DelimiterList = ChunkedVector<Delimiter, 8>;

}  // namespace

// The working lists of the inline pass, kept from leaf to leaf so that a document of
// many small paragraphs allocates them once.
struct InlinePass::Storage {
  // Chunked: a paragraph of a million nodes must not double its largest list. Chunks
  // of 256 (8 KB of nodes) keep a document of short paragraphs small: freeing a few
  // hundred KB at the end of every document makes the heap hand its top back to the
  // system, and faulting it in again costs more than the parse.
  NodeList nodes;
  std::vector<LinkData> links;
  DelimiterList delimiters;
  std::vector<Bracket> brackets;
  std::vector<std::size_t> last_backtick_run;
  // The walk over the finished tree: the next node, and the containers it is inside.
  std::int32_t walk_next = kNone;
  std::vector<std::int32_t> stack;
  // Changed texts of the leaf whose events are handed out over several steps.
  TextArena texts;
  // Which bytes may start a construct under the document's options (marked at the
  // first text, once the options are final); the scan skips every other byte with
  // one lookup.
  bool special[256] = {};
  bool special_marked = false;
};

namespace {

class InlineParser {
 public:
  InlineParser(const Document& doc, std::string_view text, InlinePass::Storage& storage, TextArena& texts)
      : doc_(doc), s_(text), nodes_(storage.nodes), links_(storage.links), delimiters_(storage.delimiters),
        brackets_(storage.brackets), texts_(texts), special_(storage.special), walk_next_(storage.walk_next),
        last_backtick_run_(storage.last_backtick_run) {
    if (!storage.special_marked) {
      mark_special_bytes(doc.options, storage.special);
      storage.special_marked = true;
    }
    storage.stack.clear();
    nodes_.reset();
    links_.clear();
    delimiters_.reset();
    brackets_.clear();
    last_backtick_run_.clear();
    while (!s_.empty() && (is_space_or_tab(s_.back()) || is_line_end(s_.back()))) s_.remove_suffix(1);
    std::size_t lead = 0;
    while (lead < s_.size() && is_space_or_tab(s_[lead])) ++lead;
    pos_ = lead;
  }

  static void mark_special_bytes(const Options& options, bool (&special)[256]) {
    for (char c : std::string_view("\n\r\\`*_[]!<&")) special[static_cast<unsigned char>(c)] = true;
    if (options.strikethrough) special[static_cast<unsigned char>('~')] = true;
    if (options.math) special[static_cast<unsigned char>('$')] = true;
    if (options.smart_punctuation) {
      for (char c : std::string_view("\"'.-")) special[static_cast<unsigned char>(c)] = true;
    }
  }

  // Parses the text and resolves emphasis; the node tree is left in the storage
  // for the walk that hands out its events.
  void run() {
    parse();
    process_emphasis(kNone);
    walk_next_ = first_;
  }

 private:
  // ---------------------------------------------------------------- nodes
  std::int32_t append(NodeType type, std::string_view text = {}) {
    auto index = static_cast<std::int32_t>(nodes_.size());
    Node n;
    n.type = type;
    n.set_text(text);
    n.prev = last_;
    nodes_.push_back(n);
    if (last_ != kNone) nodes_[last_].next = index;
    else first_ = index;
    last_ = index;
    return index;
  }

  std::int32_t append_owned(NodeType type, std::string_view text) {
    std::int32_t index = append(type, texts_.store(text));
    nodes_[index].owned = 0;
    return index;
  }

  void unlink(std::int32_t index) {
    Node& n = nodes_[index];
    if (n.prev != kNone) nodes_[n.prev].next = n.next;
    else first_ = n.next;
    if (n.next != kNone) nodes_[n.next].prev = n.prev;
    else last_ = n.prev;
    n.prev = n.next = kNone;
  }

  // Moves the nodes strictly between `from` and `to` (top-level siblings) into
  // `container`, which takes their place.
  void wrap_between(std::int32_t from, std::int32_t to, std::int32_t container) {
    Node& c = nodes_[container];
    std::int32_t first = nodes_[from].next;
    if (first != to) {
      std::int32_t last = to == kNone ? last_ : nodes_[to].prev;
      c.first_child = first;
      nodes_[first].prev = kNone;
      nodes_[last].next = kNone;
    }
    nodes_[from].next = container;
    c.prev = from;
    c.next = to;
    if (to != kNone) nodes_[to].prev = container;
    else last_ = container;
  }

  std::int32_t new_detached(NodeType type) {
    Node n;
    n.type = type;
    if (free_node_ != kNone) {
      const std::int32_t index = free_node_;
      free_node_ = nodes_[index].next;
      nodes_[index] = n;
      return index;
    }
    auto index = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(n);
    return index;
  }

  // A used-up delimiter's node, unlinked and referenced by nothing, kept for the next
  // emphasis node: a paragraph of emphasis then needs no more nodes than it had runs.
  void release_node(std::int32_t index) {
    nodes_[index].next = free_node_;
    free_node_ = index;
  }

  // ---------------------------------------------------------------- scanning
  void parse() {
    text_run_start_ = pos_;
    const char* const data = s_.data();
    const std::size_t size = s_.size();
    while (pos_ < size) {
      while (pos_ < size && !special_[static_cast<unsigned char>(data[pos_])]) ++pos_;
      if (pos_ == size) break;
      char c = data[pos_];
      if (c == '\n' || c == '\r') {
        std::size_t end = trim_trailing_spaces(pos_, text_run_start_);
        if (end > text_run_start_) append(NodeType::Text, s_.substr(text_run_start_, end - text_run_start_));
        line_break(pos_);
      } else if (!handle_special(c)) {
        ++pos_;
        continue;
      }
      text_run_start_ = pos_;
    }
    if (pos_ > text_run_start_) append(NodeType::Text, s_.substr(text_run_start_, pos_ - text_run_start_));
  }

  // Text before a line end loses its trailing spaces; two or more make a hard break.
  std::size_t trim_trailing_spaces(std::size_t end, std::size_t text_start) {
    std::size_t e = end;
    while (e > text_start && s_[e - 1] == ' ') --e;
    hard_break_pending_ = end - e >= 2;
    return e;
  }

  void line_break(std::size_t at) {
    std::size_t p = at + ((s_[at] == '\r' && at + 1 < s_.size() && s_[at + 1] == '\n') ? 2 : 1);
    append(hard_break_pending_ ? NodeType::HardBreak : NodeType::SoftBreak);
    hard_break_pending_ = false;
    while (p < s_.size() && is_space_or_tab(s_[p])) ++p;
    pos_ = p;
  }

  // Appends the nodes of the construct at `pos_` (after the pending text run) and
  // moves past it. Returns false, having appended nothing, when it is plain text.
  bool handle_special(char c) {
    std::size_t start = pos_;
    std::size_t text_start = pending_text_start();
    auto flush = [&] {
      if (start > text_start) append(NodeType::Text, s_.substr(text_start, start - text_start));
    };
    switch (c) {
      case '\\': {
        if (start + 1 < s_.size() && is_line_end(s_[start + 1])) {
          flush();
          pos_ = start + 1;
          hard_break_pending_ = true;
          line_break(pos_);
          return true;
        }
        if (start + 1 < s_.size() && is_ascii_punctuation(s_[start + 1])) {
          flush();
          append(NodeType::Text, s_.substr(start + 1, 1));
          pos_ = start + 2;
          return true;
        }
        return false;
      }
      case '`': return code_span(flush);
      case '*': case '_': case '~': case '"': case '\'':
        return delimiter_run(c, flush);
      case '[': {
        flush();
        std::int32_t node = append(NodeType::Text, s_.substr(start, 1));
        push_bracket(node, start + 1, false);
        pos_ = start + 1;
        return true;
      }
      case '!': {
        if (start + 1 < s_.size() && s_[start + 1] == '[') {
          flush();
          std::int32_t node = append(NodeType::Text, s_.substr(start, 2));
          push_bracket(node, start + 2, true);
          pos_ = start + 2;
          return true;
        }
        return false;
      }
      case ']': return close_bracket(flush);
      case '<': return angle(flush);
      case '&': {
        std::string decoded;
        std::size_t length = decode_entity(s_, start, decoded);
        if (length == 0) return false;
        flush();
        append_owned(NodeType::Text, std::move(decoded));
        pos_ = start + length;
        return true;
      }
      case '$': return math(flush);
      case '.': {
        if (s_.substr(start, 3) != "...") return false;
        flush();
        append(NodeType::Text, "\u2026");
        pos_ = start + 3;
        return true;
      }
      case '-': return dashes(flush);
      default: return false;
    }
  }

  // The start of the text run that is still pending (not yet a node).
  std::size_t pending_text_start() const { return text_run_start_; }

  template <class Flush>
  bool code_span(Flush& flush) {
    std::size_t start = pos_;
    std::size_t run = 0;
    while (start + run < s_.size() && s_[start + run] == '`') ++run;
    std::size_t close = find_backtick_run(run, start + run);
    if (close == npos) {
      flush();
      append(NodeType::Text, s_.substr(start, run));
      pos_ = start + run;
      return true;
    }
    flush();
    std::string_view content = s_.substr(start + run, close - start - run);
    bool needs_copy = contains_either(content, '\n', '\r');
    std::string text;
    if (needs_copy) {
      text.reserve(content.size());
      for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
          text += ' ';
          if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else if (content[i] == '\n') {
          text += ' ';
        } else {
          text += content[i];
        }
      }
      content = text;
    }
    bool all_space = content.find_first_not_of(' ') == npos;
    if (!all_space && content.size() >= 2 && content.front() == ' ' && content.back() == ' ') {
      content = content.substr(1, content.size() - 2);
    }
    if (needs_copy) append_owned(NodeType::Code, std::string(content));
    else append(NodeType::Code, content);
    pos_ = close + run;
    return true;
  }

  // The start of the first backtick run of exactly `length` at or after `from`. A
  // search that finds its run ends where the code span ends, so those cost the text
  // once; the first search that reaches the end of the text records where the last
  // run of every length lies, and later searches without a match stop at once.
  std::size_t find_backtick_run(std::size_t length, std::size_t from) {
    if (backticks_scanned_ && (length >= last_backtick_run_.size() || last_backtick_run_[length] <= from)) {
      return npos;
    }
    for (std::size_t p = s_.find('`', from); p != npos; p = s_.find('`', p)) {
      std::size_t q = p;
      while (q < s_.size() && s_[q] == '`') ++q;
      if (q - p >= last_backtick_run_.size()) last_backtick_run_.resize(q - p + 1, 0);
      last_backtick_run_[q - p] = std::max(last_backtick_run_[q - p], p + 1);
      if (q - p == length) return p;
      p = q;
    }
    backticks_scanned_ = true;
    return npos;
  }

  template <class Flush>
  bool delimiter_run(char c, Flush& flush) {
    std::size_t start = pos_;
    std::size_t end = start;
    if (c == '"' || c == '\'') end = start + 1;
    else while (end < s_.size() && s_[end] == c) ++end;
    std::size_t length = end - start;
    if (c == '~' && length > 2) {
      flush();
      append(NodeType::Text, s_.substr(start, length));
      pos_ = end;
      return true;
    }
    char32_t before = code_point_before(s_, start);
    char32_t after = code_point_at(s_, end);
    bool after_space = is_unicode_whitespace(after);
    bool after_punct = is_unicode_punctuation(after);
    bool before_space = is_unicode_whitespace(before);
    bool before_punct = is_unicode_punctuation(before);
    bool left = !after_space && (!after_punct || before_space || before_punct);
    bool right = !before_space && (!before_punct || after_space || after_punct);
    bool can_open = left;
    bool can_close = right;
    if (c == '~' && length == 2) {
      // A double tilde may sit inside a word; only white space on its open side stops it.
      can_open = !after_space;
      can_close = !before_space;
    } else if (c == '_' || c == '~') {
      can_open = left && (!right || before_punct);
      can_close = right && (!left || after_punct);
    } else if (c == '"' || c == '\'') {
      can_open = left && !right && before != U']' && before != U')';
      can_close = right;
    }
    flush();
    std::int32_t node = append(NodeType::Text, s_.substr(start, length));
    if (c == '\'') set_owned_text(node, "\u2019");
    else if (c == '"') set_owned_text(node, can_close ? "\u201D" : "\u201C");
    if (can_open || can_close) {
      auto index = static_cast<std::int32_t>(delimiters_.size());
      delimiters_.push_back({node, top_delimiter_, kNone, static_cast<std::uint32_t>(length),
                             static_cast<std::uint32_t>(length), c, can_open, can_close});
      if (top_delimiter_ != kNone) delimiters_[top_delimiter_].next = index;
      top_delimiter_ = index;
    }
    pos_ = end;
    return true;
  }

  void set_owned_text(std::int32_t node, std::string_view text) {
    nodes_[node].owned = 0;
    nodes_[node].set_text(texts_.store(text));
  }

  template <class Flush>
  bool dashes(Flush& flush) {
    std::size_t start = pos_;
    std::size_t end = start;
    while (end < s_.size() && s_[end] == '-') ++end;
    std::size_t n = end - start;
    if (n < 2) return false;
    flush();
    std::size_t ems = 0;
    std::size_t ens = 0;
    if (n % 3 == 0) ems = n / 3;
    else if (n % 2 == 0) ens = n / 2;
    else if (n % 3 == 2) { ems = (n - 2) / 3; ens = 1; }
    else { ems = (n - 4) / 3; ens = 2; }
    std::string text;
    for (std::size_t i = 0; i < ems; ++i) text += "\u2014";
    for (std::size_t i = 0; i < ens; ++i) text += "\u2013";
    append_owned(NodeType::Text, std::move(text));
    pos_ = end;
    return true;
  }

  template <class Flush>
  bool angle(Flush& flush) {
    std::size_t start = pos_;
    std::size_t length = scan_autolink_uri(s_, start);
    bool email = false;
    if (length == 0) {
      length = scan_autolink_email(s_, start);
      email = length > 0;
    }
    if (length > 0) {
      flush();
      std::string_view target = s_.substr(start + 1, length - 2);
      std::int32_t node = new_detached(NodeType::Link);
      links_.push_back({email ? LinkKind::Email : LinkKind::Autolink, target, {}, {}});
      nodes_[node].link = static_cast<std::int32_t>(links_.size() - 1);
      attach(node);
      std::int32_t inner = new_detached(NodeType::Text);
      nodes_[inner].set_text(target);
      nodes_[node].first_child = inner;
      pos_ = start + length;
      return true;
    }
    length = scan_inline_html(s_, start, html_hints_);
    if (length == 0) return false;
    flush();
    append(NodeType::Html, s_.substr(start, length));
    pos_ = start + length;
    return true;
  }

  void attach(std::int32_t node) {
    nodes_[node].prev = last_;
    nodes_[node].next = kNone;
    if (last_ != kNone) nodes_[last_].next = node;
    else first_ = node;
    last_ = node;
  }

  // Math: `$...$` inline and `$$...$$` display. Each `$` belongs to a brace group
  // (`{...}` nesting, group numbers wrapping at 256); an opening `$` pairs with the
  // next `$` of its own group or with nothing: inline when that one can close, display when both are doubled.
  template <class Flush>
  bool math(Flush& flush) {
    std::size_t start = pos_;
    if (!math_indexed_) index_math_delimiters();
    auto it = math_index_.find(start);
    if (it == math_index_.end()) return false;
    const std::size_t item = it->second;
    const bool display = start + 1 < s_.size() && s_[start + 1] == '$';
    if (display) {
      std::size_t partner = math_items_[item + 1].next_same_group;
      if (partner == npos) return false;
      std::size_t close = math_items_[partner].position;
      if (close + 1 >= s_.size() || s_[close + 1] != '$') return false;
      flush();
      append(NodeType::DisplayMath, s_.substr(start + 2, close - start - 2));
      pos_ = close + 2;
      return true;
    }
    const MathItem& opener = math_items_[item];
    if (!opener.can_open || opener.next_same_group == npos) return false;
    const MathItem& closer = math_items_[opener.next_same_group];
    if (!closer.can_close) return false;
    flush();
    append(NodeType::InlineMath, s_.substr(start + 1, closer.position - start - 1));
    pos_ = closer.position + 1;
    return true;
  }

  // Braces nested deeper than this no longer open groups of their own; their depth
  // alone tells groups apart.
  static constexpr std::size_t kMaxMathBraceDepth = 25;

  struct MathItem {
    std::size_t position;
    std::int64_t group;
    std::size_t depth;
    bool can_open;
    bool can_close;
    std::size_t next_same_group = npos;
  };

  void index_math_delimiters() {
    math_indexed_ = true;
    std::vector<std::int64_t> groups{0};
    std::int64_t next_group = 1;
    std::size_t depth = 0;
    auto current = [&]() -> std::int64_t {
      return depth > kMaxMathBraceDepth ? -static_cast<std::int64_t>(depth) : groups.back();
    };
    for (std::size_t p = 0; p < s_.size(); ++p) {
      char c = s_[p];
      if (c == '\\' && p + 1 < s_.size() && is_ascii_punctuation(s_[p + 1])) {
        ++p;
      } else if (c == '{') {
        ++depth;
        if (depth <= kMaxMathBraceDepth) groups.push_back(next_group++ & 0xFF);
      } else if (c == '}') {
        if (depth == 0) {
          groups.back() = next_group++ & 0xFF;
        } else {
          if (depth <= kMaxMathBraceDepth) groups.pop_back();
          --depth;
        }
      } else if (c == '$') {
        bool can_open = p + 1 >= s_.size() || !is_unicode_whitespace(code_point_at(s_, p + 1));
        bool can_close = p > 0 && !is_unicode_whitespace(code_point_before(s_, p)) &&
                         !(p + 1 < s_.size() && s_[p + 1] >= '0' && s_[p + 1] <= '9');
        math_index_.emplace(p, math_items_.size());
        math_items_.push_back({p, current(), depth, can_open, can_close});
      }
    }
    // A `$` pairs with the next one of its group, unless its group closed before.
    std::unordered_map<std::int64_t, std::size_t> following;
    std::vector<std::size_t> shallower;  // items by increasing depth, nearest first
    for (std::size_t i = math_items_.size(); i-- > 0;) {
      MathItem& item = math_items_[i];
      while (!shallower.empty() && math_items_[shallower.back()].depth >= item.depth) shallower.pop_back();
      std::size_t limit = shallower.empty() ? npos : shallower.back();
      auto [it, inserted] = following.try_emplace(item.group, i);
      if (!inserted) {
        if (it->second < limit) item.next_same_group = it->second;
        it->second = i;
      }
      shallower.push_back(i);
    }
  }

  // ---------------------------------------------------------------- brackets
  void push_bracket(std::int32_t node, std::size_t position, bool image) {
    for (auto it = brackets_.rbegin(); it != brackets_.rend(); ++it) {
      if (it->bracket_after) break;
      it->bracket_after = true;
    }
    brackets_.push_back(
        {next_bracket_serial_++, node, top_delimiter_, static_cast<std::uint32_t>(position), image, true, false});
  }

  std::size_t skip_whitespace(std::size_t p) const {
    while (p < s_.size() && (is_space_or_tab(s_[p]) || is_line_end(s_[p]))) ++p;
    return p;
  }

  template <class Flush>
  bool close_bracket(Flush& flush) {
    std::size_t start = pos_;
    if (brackets_.empty()) return false;
    Bracket opener = brackets_.back();
    if (!opener.image && opener.serial < link_openers_valid_from_) opener.active = false;
    if (!opener.active) {
      brackets_.pop_back();
      return false;
    }
    flush();
    std::size_t after = start + 1;
    std::string_view inner = s_.substr(opener.position, start - opener.position);

    if (is_footnote_label(inner) && !opener.bracket_after && footnote_defined(inner.substr(1)) &&
        !followed_by_defined_label(after)) {
      // `![^note]` is a '!' before a footnote reference.
      std::int32_t from = opener.node;
      if (opener.image) {
        nodes_[from].set_text(nodes_[from].text().substr(0, 1));
        from = append(NodeType::Text, {});
        std::int32_t bang = opener.node;
        nodes_[bang].next = from;
        nodes_[from].prev = bang;
      }
      std::int32_t node = append(NodeType::FootnoteReference, inner.substr(1));
      // Everything between the '[' and here becomes the reference.
      nodes_[from].next = node;
      nodes_[node].prev = from;
      unlink(from);
      remove_delimiters_above(opener.previous_delimiter);
      brackets_.pop_back();
      pos_ = after;
      return true;
    }

    std::string_view destination;
    std::string_view title;
    std::string_view id;
    LinkKind kind = LinkKind::Inline;
    bool matched = false;
    std::size_t end = after;
    if (after < s_.size() && s_[after] == '(') {
      matched = inline_link(after + 1, destination, title, end);
    }
    if (!matched) {
      std::size_t label_end = scan_link_label(s_, after);
      // `[text][^note]` is a shortcut link followed by a footnote reference.
      if (label_end != npos && is_footnote_label(s_.substr(after + 1, label_end - after - 2))) label_end = npos;
      std::string_view label;
      if (label_end != npos) {
        label = s_.substr(after + 1, label_end - after - 2);
        end = label_end;
      } else if (!opener.bracket_after) {
        label = inner;
        end = s_.substr(after, 2) == "[]" ? after + 2 : after;
      }
      if (!label.empty() && label.size() <= 999 && !doc_.links.empty()) {
        auto it = doc_.links.find(normalize_label(label));
        if (it != doc_.links.end()) {
          destination = it->second.destination;
          title = it->second.title;
          id = label;
          kind = LinkKind::Reference;
          matched = true;
        }
      }
    }
    if (!matched) {
      brackets_.pop_back();
      text_run_start_ = start;
      return false;
    }
    std::int32_t node = new_detached(opener.image ? NodeType::Image : NodeType::Link);
    links_.push_back({kind, destination, title, id});
    nodes_[node].link = static_cast<std::int32_t>(links_.size() - 1);
    // Emphasis inside the link is resolved while its nodes are still top-level.
    process_emphasis(opener.previous_delimiter);
    wrap_between(opener.node, kNone, node);
    unlink(opener.node);
    brackets_.pop_back();
    // No link inside a link: every '[' still open loses its chance. Image openers
    // keep theirs, and marking by serial keeps a row of them from costing a walk.
    if (!opener.image) link_openers_valid_from_ = next_bracket_serial_;
    pos_ = end;
    return true;
  }

  // `[...][label]` right after `after`, with `label` defined: a full reference link.
  bool followed_by_defined_label(std::size_t after) const {
    if (doc_.links.empty()) return false;
    std::size_t end = scan_link_label(s_, after);
    if (end == npos) return false;
    std::string_view label = s_.substr(after + 1, end - after - 2);
    return !is_footnote_label(label) && doc_.links.contains(normalize_label(label));
  }

  bool is_footnote_label(std::string_view label) const {
    return (doc_.options.footnotes || doc_.options.old_footnotes) && label.size() > 1 && label.front() == '^' &&
           label.find_first_of(" \t\r\n") == npos;
  }

  bool footnote_defined(std::string_view name) const {
    if (doc_.footnotes.empty() || name.find_first_of(" \t\r\n") != npos) return false;
    return doc_.footnotes.contains(normalize_label(name));
  }

  // Text with backslash escapes and entities resolved: the text itself when it has
  // none, else a copy in the step's arena.
  std::string_view unescaped(std::string_view text) {
    if (!contains_either(text, '\\', '&')) return text;
    return texts_.store(unescape(text));
  }

  bool inline_link(std::size_t p, std::string_view& destination, std::string_view& title, std::size_t& end) {
    p = skip_whitespace(p);
    if (p < s_.size() && s_[p] == ')') {
      end = p + 1;
      return true;
    }
    std::size_t dest_end = scan_link_destination(s_, p);
    if (dest_end == npos) return false;
    std::string_view dest = s_.substr(p, dest_end - p);
    if (dest.starts_with('<')) dest = dest.substr(1, dest.size() - 2);
    std::size_t q = skip_whitespace(dest_end);
    if (q < s_.size() && s_[q] != ')') {
      if (q == dest_end) return false;
      std::size_t title_end = scan_link_title(s_, q);
      if (title_end == npos) return false;
      title = unescaped(s_.substr(q + 1, title_end - q - 2));
      q = skip_whitespace(title_end);
    }
    if (q >= s_.size() || s_[q] != ')') return false;
    destination = unescaped(dest);
    end = q + 1;
    return true;
  }

  // ---------------------------------------------------------------- emphasis
  void remove_delimiter(std::int32_t d) {
    Delimiter& del = delimiters_[d];
    if (del.prev != kNone) delimiters_[del.prev].next = del.next;
    if (del.next != kNone) delimiters_[del.next].prev = del.prev;
    else top_delimiter_ = del.prev;
  }

  void remove_delimiters_above(std::int32_t bottom) {
    while (top_delimiter_ != kNone && top_delimiter_ != bottom) remove_delimiter(top_delimiter_);
  }

  static int bottom_slot(const Delimiter& d) {
    int kind = d.ch == '*' ? 0 : d.ch == '_' ? 1 : d.ch == '~' ? 2 : d.ch == '"' ? 3 : 4;
    return kind * 6 + static_cast<int>(d.original % 3) + (d.can_open ? 3 : 0);
  }

  void process_emphasis(std::int32_t bottom) {
    std::int32_t openers_bottom[30];
    std::fill(std::begin(openers_bottom), std::end(openers_bottom), bottom);
    // The walk down to the first delimiter above `bottom` only passes delimiters that
    // are resolved or dropped below, so it costs nothing in total. With none above
    // `bottom` (a link holding no delimiter) it must not walk on past it: the stack
    // under a link can be as long as the paragraph.
    std::int32_t closer = top_delimiter_;
    if (closer == kNone || closer <= bottom) return;
    while (delimiters_[closer].prev > bottom) closer = delimiters_[closer].prev;
    while (closer != kNone) {
      Delimiter& cd = delimiters_[closer];
      if (!cd.can_close) { closer = cd.next; continue; }
      int slot = bottom_slot(cd);
      std::int32_t opener = cd.prev;
      bool found = false;
      // Delimiter indices grow with text position, so the bounds hold even after the
      // delimiter they name has been removed.
      while (opener != kNone && opener > bottom && opener > openers_bottom[slot]) {
        const Delimiter& od = delimiters_[opener];
        if (od.can_open && od.ch == cd.ch) {
          bool odd_match = (cd.ch == '*' || cd.ch == '_') && (cd.can_open || od.can_close) &&
                           cd.original % 3 != 0 && (od.original + cd.original) % 3 == 0;
          bool strike_mismatch = cd.ch == '~' && od.length != cd.length;
          if (!odd_match && !strike_mismatch) { found = true; break; }
        }
        opener = od.prev;
      }
      std::int32_t old_closer = closer;
      if (cd.ch == '"' || cd.ch == '\'') {
        set_owned_text(cd.node, cd.ch == '"' ? "\u201D" : "\u2019");
        closer = cd.next;
        if (found) {
          set_owned_text(delimiters_[opener].node, cd.ch == '"' ? "\u201C" : "\u2018");
          remove_delimiter(opener);
          remove_delimiter(old_closer);
        }
      } else if (found) {
        closer = insert_emphasis(opener, closer);
        continue;
      } else {
        closer = cd.next;
      }
      if (!found) {
        openers_bottom[slot] = delimiters_[old_closer].prev;
        if (!delimiters_[old_closer].can_open) remove_delimiter(old_closer);
      }
    }
    remove_delimiters_above(bottom);
  }

  std::int32_t insert_emphasis(std::int32_t opener, std::int32_t closer) {
    Delimiter& od = delimiters_[opener];
    Delimiter& cd = delimiters_[closer];
    std::uint32_t use = (cd.ch != '~' && od.length >= 2 && cd.length >= 2) ? 2 : 1;
    if (cd.ch == '~') use = od.length;
    od.length -= use;
    cd.length -= use;
    Node& on = nodes_[od.node];
    on.set_text(on.text().substr(0, on.text().size() - use));
    Node& cn = nodes_[cd.node];
    cn.set_text(cn.text().substr(use));
    NodeType type = cd.ch == '~' ? NodeType::Strikethrough : use == 2 ? NodeType::Strong : NodeType::Emphasis;
    std::int32_t node = new_detached(type);
    wrap_between(od.node, cd.node, node);
    // Delimiters between opener and closer are now inside the new node.
    delimiters_[opener].next = closer;
    delimiters_[closer].prev = opener;
    if (delimiters_[opener].length == 0) {
      unlink(delimiters_[opener].node);
      release_node(delimiters_[opener].node);
      remove_delimiter(opener);
    }
    if (delimiters_[closer].length == 0) {
      std::int32_t next = delimiters_[closer].next;
      unlink(delimiters_[closer].node);
      release_node(delimiters_[closer].node);
      remove_delimiter(closer);
      return next;
    }
    return closer;
  }

  const Document& doc_;
  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t text_run_start_ = 0;
  NodeList& nodes_;
  std::vector<LinkData>& links_;
  DelimiterList& delimiters_;
  std::vector<Bracket>& brackets_;
  TextArena& texts_;
  const bool (&special_)[256];
  std::int32_t& walk_next_;
  std::int32_t first_ = kNone;
  std::int32_t last_ = kNone;
  std::int32_t top_delimiter_ = kNone;
  std::int32_t free_node_ = kNone;  // chained through `next`
  bool hard_break_pending_ = false;
  std::uint32_t next_bracket_serial_ = 0;
  std::uint32_t link_openers_valid_from_ = 0;
  bool backticks_scanned_ = false;
  std::vector<std::size_t>& last_backtick_run_;  // by run length: one past the last run's start, 0 for none
  bool math_indexed_ = false;
  std::vector<MathItem> math_items_;
  std::unordered_map<std::size_t, std::size_t> math_index_;
  HtmlScanHints html_hints_;
};


TagKind tag_of(NodeType type) {
  switch (type) {
    case NodeType::Emphasis: return TagKind::Emphasis;
    case NodeType::Strong: return TagKind::Strong;
    case NodeType::Strikethrough: return TagKind::Strikethrough;
    case NodeType::Link: return TagKind::Link;
    default: return TagKind::Image;
  }
}

void emit_text(EventBuffer& out, EventKind kind, const Node& node) {
  // Changed texts sit in the leaf's arena or the step's, both kept while its events are out.
  if (node.owned != kNone) out.changed_leaf_in_place(kind, node.text());
  else out.leaf(kind, node.text());
}

}  // namespace

InlinePass::InlinePass(const Document& doc) : doc_(doc), storage_(std::make_unique<Storage>()) {}
InlinePass::~InlinePass() = default;

void InlinePass::parse(std::string_view text) {
  storage_->texts.reset();
  InlineParser(doc_, text, *storage_, storage_->texts).run();
}

void InlinePass::run(std::string_view text, EventBuffer& out) {
  const std::size_t first = out.events.size();
  InlineParser(doc_, text, *storage_, out.texts).run();
  while (emit(out, std::numeric_limits<std::size_t>::max())) {
  }
  if (doc_.options.autolink) link_bare_urls(out, first);
}

bool InlinePass::pending() const { return storage_->walk_next != kNone || !storage_->stack.empty(); }

// Depth-first over the node tree without recursion, resumable between calls.
bool InlinePass::emit(EventBuffer& out, std::size_t limit) {
  const NodeList& nodes = storage_->nodes;
  const std::vector<LinkData>& links = storage_->links;
  std::vector<std::int32_t>& stack = storage_->stack;
  std::int32_t n = storage_->walk_next;
  const std::size_t room = std::numeric_limits<std::size_t>::max() - out.events.size();
  const std::size_t stop = out.events.size() + std::min(limit, room);
  const std::size_t first = out.events.size();
  while ((n != kNone || !stack.empty()) && out.events.size() < stop) {
    if (n == kNone) {
      std::int32_t parent = stack.back();
      stack.pop_back();
      out.end(tag_of(nodes[parent].type));
      n = nodes[parent].next;
      continue;
    }
    const Node& node = nodes[n];
    switch (node.type) {
      case NodeType::Text:
        if (node.text_size == 0) break;
        // Text split at delimiters that matched nothing (`snake_case`, a lone `[`)
        // lies next to itself in the source: it goes out as one event.
        if (node.owned == kNone && out.events.size() > first) {
          RawEvent& last = out.events.back();
          if (last.kind == EventKind::Text && !last.changed && last.text + last.length == node.text_data) {
            last.length += node.text_size;
            break;
          }
        }
        emit_text(out, EventKind::Text, node);
        break;
      case NodeType::Code: emit_text(out, EventKind::Code, node); break;
      case NodeType::Html: emit_text(out, EventKind::InlineHtml, node); break;
      case NodeType::SoftBreak: out.leaf(EventKind::SoftBreak); break;
      case NodeType::HardBreak: out.leaf(EventKind::HardBreak); break;
      case NodeType::FootnoteReference: emit_text(out, EventKind::FootnoteReference, node); break;
      case NodeType::InlineMath: emit_text(out, EventKind::InlineMath, node); break;
      case NodeType::DisplayMath: emit_text(out, EventKind::DisplayMath, node); break;
      default: {
        if (node.link != kNone) {
          const LinkData& l = links[node.link];
          out.start(tag_of(node.type), Link{l.kind, CowStr(l.destination), CowStr(l.title), CowStr(l.id)});
        } else {
          out.start(tag_of(node.type));
        }
        if (node.first_child != kNone) {
          stack.push_back(n);
          n = node.first_child;
          continue;
        }
        out.end(tag_of(node.type));
      }
    }
    n = node.next;
  }
  storage_->walk_next = n;
  return n != kNone || !stack.empty();
}

}  // namespace quillo::markdown::detail
