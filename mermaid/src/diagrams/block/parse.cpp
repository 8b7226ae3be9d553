// Block diagram syntax: blocks separated by blanks or line ends, each with an optional shape,
// label and `:N` width; `columns`, `space[:N]`, `block[:id] ... end` groups, block arrows
// `id<["label"]>(right, down)`, links with optional text, `classDef`, `class` and `style`.
#include "model.hpp"

#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <span>
#include <utility>

#include "../source/cursor.hpp"
#include "../source/diagnostics.hpp"
#include "../source/text_util.hpp"

namespace quillo::mermaid::block {
namespace {

// Openers longest first, so "(((" wins over "((" and "(". A shape is named by its opener and
// whichever closer ends the text, as in Mermaid: "[(" ... ")]" is a cylinder.
constexpr std::array<std::string_view, 14> kOpeners = {"(((", "((", "([", "(-", "(", "[[", "[|", "[(", "[/", "[\\", "[", "{{", "{", ">"};
// Closers are also tried longest first, so ")))" is matched before "))" and ")", and ")]" before
// ")". Both the scan in shape_text and the consume loop in node_shape take the first entry that
// matches.
constexpr std::array<std::string_view, 13> kClosers = {")))", "))", "}}", "}", "-)", "]]", "])", "\\]", "/]", ")]", ")", "]>", "]"};

struct NamedShape {
  std::string_view name;  // opener + closer
  Shape shape;
};

// Each name is the opener followed by the closer, so "[(" with ")]" gives "[()]", a cylinder. Any
// pair not listed here falls back to Rect in shape_for.
constexpr std::array<NamedShape, 14> kShapes = {{
    {"[]", Shape::Rect},
    {"()", Shape::Round},
    {"(())", Shape::Circle},
    {">]", Shape::Asymmetric},
    {"{}", Shape::Rhombus},
    {"{{}}", Shape::Hexagon},
    {"([])", Shape::Stadium},
    {"[[]]", Shape::Subroutine},
    {"[()]", Shape::Cylinder},
    {"((()))", Shape::DoubleCircle},
    {"[//]", Shape::LeanRight},
    {"[\\\\]", Shape::LeanLeft},
    {"[/\\]", Shape::Trapezoid},
    {"[\\/]", Shape::TrapezoidAlt},
}};

// Joins the two strings and searches kShapes in order. For example "((" with "))" gives "(())", a
// Circle, while "((" with ")" gives "(()", which is not listed and becomes Rect.
Shape shape_for(std::string_view opener, std::string_view closer) {
  const std::string name = std::string(opener) + std::string(closer);
  for (const NamedShape& known : kShapes) {
    if (known.name == name) return known.shape;
  }
  return Shape::Rect;  // Mermaid draws a pair it does not know as a plain box
}

// Bytes that end a block id: Mermaid's ids stop at brackets, blanks, '-', '<', '>', ':' and '='.
bool ends_id(char c) {
  // Because '-', '~', '=' and '<' end an id, `a-->b` splits into the id a, a link and the id b.
  // '"' and '|' stop an id before quoted or piped text.
  return c == '\0' || is_blank(c) || std::string_view("\n\r()[]{}<>:=;-~\"|").find(c) != std::string_view::npos;
}

// ';' counts as a separator like a line end, so `a;b` is read as two statements.
bool is_space_byte(char c) { return is_blank(c) || c == '\n' || c == '\r' || c == ';'; }

// Keeps error messages short: a 25-byte id is shown as its first 20 bytes followed by "...".
std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 20;
  std::string out(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out;
}

// '<' and '>' both give Point, because which end of the edge gets the head is decided by the
// caller. Any other byte, such as '-', gives None.
ArrowHead head_for(char c) {
  switch (c) {
    case '>':
    case '<': return ArrowHead::Point;
    case 'o': return ArrowHead::Circle;
    case 'x': return ArrowHead::Cross;
    default: return ArrowHead::None;
  }
}

// "x" sets both horizontal bits (kRight | kLeft = 3) and "y" sets both vertical bits (kUp | kDown
// = 12).
std::optional<unsigned> direction_named(std::string_view word) {
  if (word == "right") return kRight;
  if (word == "left") return kLeft;
  if (word == "up") return kUp;
  if (word == "down") return kDown;
  if (word == "x") return kRight | kLeft;
  if (word == "y") return kUp | kDown;
  return std::nullopt;
}

// Reads the body in one pass with a single cursor, sending each statement to a handler by its
// leading keyword. Blocks are attached to the innermost open group. `class` and `style` statements
// are held back until the end, so they can name blocks defined after them. Errors pile up in
// diagnostics and parsing goes on. A limit sets stopped_, which ends the statement loop and the
// inner loops that check it.
class Parser {
 public:
  // first_line is the number given to the cursor's first line, so positions in messages count from
  // the header line.
  Parser(std::string_view body, int first_line) : cur_(body, first_line) {}

  // The root goes in first, so it is always block 0 and always the bottom entry of open_.
  // end_group never pops that entry.
  Model run() {
    Block& root = model_.blocks.emplace_back();
    root.id = "root";
    root.kind = Kind::Group;
    open_.push_back({0, 0});
    header();
    // Ends at the end of the input or as soon as a limit has set stopped_.
    while (!stopped_) {
      skip_separators();
      if (cur_.at_end()) break;
      statement();
    }
    // Walks from the innermost group outward and stops before index 1, so the root is never
    // reported. Each unclosed group is reported at the position where it began.
    for (std::size_t i = open_.size(); i-- > 1;) {
      const Block& group = model_.blocks[std::size_t(open_[i].first)];
      error_at(open_[i].second, "block '" + shown(group.id) + "' is never closed (expected 'end')");
    }
    // Runs last because style statements may name blocks that appear later in the text.
    apply_styles();
    return std::move(model_);
  }

  // Public so that parse() can read it after run() returns.
  Diagnostics diagnostics;

 private:
  struct StyleStatement {
    std::string ids;       // comma-separated block ids
    std::string class_name;  // `class`: the class to add; empty for `style`
    StyleMap style;        // `style`: the declarations
    std::size_t position = 0;
  };

  // Turns a remembered byte position into a line and column. This lets a message point back at
  // where something started, such as an unclosed group.
  void error_at(std::size_t position, std::string message) {
    diagnostics.add(cur_.line_of(position), cur_.column_of(position), std::move(message));
  }
  void error(std::string message) { error_at(cur_.position(), std::move(message)); }
  // Unlike error(), this also stops the whole parse, since continuing past a size limit would only
  // produce more of the same.
  void limit(std::string message) {
    diagnostics.add_limit(cur_.line(), cur_.column(), std::move(message));
    stopped_ = true;
  }

  // Skips blanks, line ends, ';' and "%%" comments, each comment running to the end of its line.
  void skip_separators() {
    while (!cur_.at_end()) {
      if (is_space_byte(cur_.peek())) {
        cur_.advance();
      } else if (cur_.looking_at("%%")) {
        cur_.skip_line();
      } else {
        break;
      }
    }
  }

  // The keyword ("block-beta" or "block") was found by the registry; statements may follow it
  // on the same line.
  void header() {
    // The body begins at the header line, so this skips the keyword itself. It stops at the first
    // blank or separator, which leaves any statement on the same line to be read.
    cur_.skip_blanks();
    while (!cur_.at_end() && !is_space_byte(cur_.peek())) cur_.advance();
  }

  // The word must be followed by a separator or '\0', so "blockA" and "endpoint" are read as ids
  // rather than keywords.
  bool at_keyword(std::string_view word) const {
    return cur_.looking_at(word) && (is_space_byte(cur_.peek(word.size())) || cur_.peek(word.size()) == '\0');
  }

  // Index of the innermost open group, or 0 (the root) when no `block` is open.
  int current_group() const { return open_.back().first; }

  // "block:" is tested before the bare "block" keyword. "space:" counts only when a digit follows
  // it. accTitle and accDescr use looking_at, so "accTitle:" is matched with its colon attached.
  // Anything else, including ids that begin like a keyword, is read as blocks and links.
  void statement() {
    if (cur_.looking_at("block:")) return group(true);
    if (at_keyword("block")) return group(false);
    if (at_keyword("end")) return end_group();
    if (at_keyword("columns")) return columns();
    if (at_keyword("space") || (cur_.looking_at("space:") && std::isdigit(static_cast<unsigned char>(cur_.peek(6))))) return space();
    if (at_keyword("classDef")) return class_def();
    if (at_keyword("class")) return style_statement(true);
    if (at_keyword("style")) return style_statement(false);
    if (cur_.looking_at("accTitle") || cur_.looking_at("accDescr")) return accessibility();
    // Options Mermaid's block diagrams do not read; skipped like the rest of their line.
    if (at_keyword("linkStyle") || at_keyword("click")) return cur_.skip_line();
    node_statement();
  }

  // ---- blocks ------------------------------------------------------------------------------

  int add_block(Block block) {
    // The check comes before insertion and returns -1. Callers read -1 as "already reported" and
    // stop quietly.
    if (model_.blocks.size() >= kMaxBlocks) {
      limit("more than " + std::to_string(kMaxBlocks) + " blocks; this renderer draws at most " + std::to_string(kMaxBlocks));
      return -1;
    }
    const int index = int(model_.blocks.size());
    // The parent is whichever group is open when the block is first seen. A block first named in a
    // link inside a group therefore belongs to that group.
    block.parent = current_group();
    // Space cells are never indexed, so every cell can share the id "space" without a clash, but
    // cells cannot be linked to or styled.
    if (!block.id.empty() && block.kind != Kind::Space) model_.block_index.emplace(block.id, index);
    model_.blocks[std::size_t(block.parent)].children.push_back(index);
    model_.blocks.push_back(std::move(block));
    return index;
  }

  void group(bool named) {
    const std::size_t start = cur_.position();
    // open_ also holds the root, so this allows at most 32 groups open at once: a size of 33 is
    // refused.
    if (open_.size() > kMaxNestingDepth) {
      limit("blocks nested more than " + std::to_string(kMaxNestingDepth) + " deep");
      return;
    }
    int index = -1;
    if (named) {
      cur_.advance(6);
      cur_.skip_blanks();
      // The count of blocks before vertex() runs. It tells an existing group apart from a block
      // that vertex() has only just created.
      const std::size_t known_blocks = model_.blocks.size();
      auto vertex_index = vertex();
      if (!vertex_index) {
        error("expected a block id after 'block:'");
        cur_.skip_line();
        return;
      }
      index = *vertex_index;
      if (index < 0) return;
      Block& block = model_.blocks[std::size_t(index)];
      // Only a block that was already a Group before this statement counts as defined twice. A
      // block first named by a link is still a Node at this point, so it is converted below
      // instead.
      if (block.kind == Kind::Group && std::size_t(index) < known_blocks) {
        // Still opened, so that its `end` closes it and nothing after is misread.
        error_at(start, "block '" + shown(block.id) + "' is defined twice");
        open_.push_back({index, start});
        return;
      }
      // A group named by a link before its `block:` line becomes that group where it stands.
      // Its label is the text given with it (`block:id["label"]`); a bare id shows none.
      block.kind = Kind::Group;
      // A bare `block:id` clears the text that vertex() set to the id, or that an earlier link
      // gave the block.
      if (!last_vertex_shaped_) block.text = {};
      span_suffix(block);
    } else {
      cur_.advance(5);
      Block block;
      block.kind = Kind::Group;
      // Anonymous groups get ids "block-0", "block-1" and so on, counted in the order they open.
      block.id = "block-" + std::to_string(anonymous_groups_++);
      index = add_block(std::move(block));
      if (index < 0) return;
      // Removed from the index straight away, so the generated id cannot be linked to or styled.
      model_.block_index.erase(model_.blocks[std::size_t(index)].id);
    }
    open_.push_back({index, start});
  }

  void end_group() {
    // The root entry is never popped. In both cases the word "end" is consumed, so it is not read
    // again as a block id.
    if (open_.size() == 1) error("'end' without an open 'block'");
    else open_.pop_back();
    cur_.advance(3);
  }

  void columns() {
    cur_.advance(7);
    cur_.skip_blanks();
    const std::size_t start = cur_.position();
    // `columns auto` resets the group to -1, meaning one column per child.
    if (at_keyword("auto")) {
      cur_.advance(4);
      model_.blocks[std::size_t(current_group())].columns = -1;
      return;
    }
    // number() reads only digits, so the count is never negative, and the "< 1" branch catches
    // only 0. Apart from the failing case, the digits are already consumed, so parsing carries on
    // after them.
    const auto count = number();
    if (!count) {
      error_at(start, "expected a number or 'auto' after 'columns'");
      cur_.skip_line();
    } else if (*count < 1) {
      error_at(start, "'columns' needs at least 1");
    } else if (*count > kMaxColumns) {
      limit("more than " + std::to_string(kMaxColumns) + " columns");
    } else {
      model_.blocks[std::size_t(current_group())].columns = *count;
    }
  }

  // Digits at the cursor; nothing when there are none or they do not fit an int.
  std::optional<int> number() {
    // std::from_chars reports an error for values that do not fit an int, such as "99999999999".
    // The cursor is then moved back to the start, so the caller's error points at the digits.
    const std::size_t start = cur_.position();
    while (std::isdigit(static_cast<unsigned char>(cur_.peek()))) cur_.advance();
    const std::string_view digits = cur_.slice(start, cur_.position());
    int value = 0;
    if (digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
      cur_.seek(start);
      return std::nullopt;
    }
    return value;
  }

  // Returns nothing after either an error or a limit. Zero passes: span_suffix raises it to 1, and
  // `space:0` adds no cells.
  std::optional<int> span_count() {
    const std::size_t start = cur_.position();
    const auto count = number();
    if (!count) {
      error_at(start, "expected a number of columns after ':'");
      return std::nullopt;
    }
    if (*count > kMaxSpan) {
      limit("a width of more than " + std::to_string(kMaxSpan) + " columns");
      return std::nullopt;
    }
    return count;
  }

  // `space:3` adds three separate Space blocks of span 1, not one block three columns wide. The
  // loop stops early if a limit is hit partway through.
  void space() {
    cur_.advance(5);
    int count = 1;
    if (cur_.consume(":")) {
      const auto span = span_count();
      if (!span) return;
      count = *span;
    }
    for (int i = 0; i < count && !stopped_; ++i) {
      Block cell;
      cell.kind = Kind::Space;
      cell.id = "space";
      add_block(std::move(cell));
    }
  }

  void span_suffix(Block& block) {
    // A ':' not followed by a digit is left in place, so no width is read.
    if (cur_.peek() != ':' || !std::isdigit(static_cast<unsigned char>(cur_.peek(1)))) return;
    cur_.advance();
    // `a:0` gives a span of 1.
    if (auto span = span_count()) block.span = std::max(1, *span);
  }

  // ---- nodes, shapes and links -------------------------------------------------------------

  void node_statement() {
    // A chain such as `a --> b --> c` gives the edges a→b and b→c, because each target becomes the
    // next source. Only the first block in the statement takes a ':N' width here.
    const std::size_t start = cur_.position();
    auto from = vertex();
    if (!from) {
      error_at(start, "unexpected '" + shown(cur_.rest_of_line()) + "'");
      cur_.skip_line();
      return;
    }
    if (*from < 0) return;
    span_suffix(model_.blocks[std::size_t(*from)]);
    while (!stopped_) {
      cur_.skip_blanks();
      Edge edge;
      // When no link follows, the statement ends, so `a b` becomes two statements and two blocks.
      if (!link(edge)) return;
      cur_.skip_blanks();
      auto to = vertex();
      if (!to) {
        error("expected a block after the link");
        cur_.skip_line();
        return;
      }
      if (*to < 0) return;
      // Checked only after the target has been read, so the target block exists even when the edge
      // is refused.
      if (model_.edges.size() >= kMaxEdges) {
        limit("more than " + std::to_string(kMaxEdges) + " links; this renderer draws at most " + std::to_string(kMaxEdges));
        return;
      }
      edge.from = *from;
      edge.to = *to;
      model_.edges.push_back(std::move(edge));
      from = to;
    }
  }

  // A block reference with its optional shape and text: the block's index, -1 after a reported
  // error, or nothing when no id starts here. A new id becomes a block of the open group; a
  // known one takes any shape and text given here.
  std::optional<int> vertex() {
    const std::size_t start = cur_.position();
    while (!ends_id(cur_.peek())) cur_.advance();
    const std::string_view id = cur_.slice(start, cur_.position());
    // Nothing is returned when the cursor is on a byte that ends an id, for example a stray ']'.
    if (id.empty()) return std::nullopt;
    if (id.size() > kMaxLabelBytes) {
      limit("block id of " + std::to_string(id.size()) + " bytes; at most " + std::to_string(kMaxLabelBytes) + " are supported");
      return -1;
    }
    Block found;
    found.id = std::string(id);
    bool shaped = false;
    // The block-arrow form "<[" is tried first. Otherwise the first opener in kOpeners'
    // longest-first order that matches decides the shape.
    if (cur_.looking_at("<[")) {
      if (!block_arrow(found)) return -1;
      shaped = true;
    } else {
      for (std::string_view opener : kOpeners) {
        if (!cur_.looking_at(opener)) continue;
        if (!node_shape(found, opener)) return -1;
        shaped = true;
        break;
      }
    }
    last_vertex_shaped_ = shaped;
    // A known group keeps its kind, shape and text whatever is written here. A known block
    // referenced without a shape is left unchanged.
    if (auto known = model_.block_index.find(id); known != model_.block_index.end()) {
      Block& block = model_.blocks[std::size_t(known->second)];
      if (shaped && block.kind != Kind::Group) {
        block.kind = found.kind;
        block.shape = found.shape;
        block.text = std::move(found.text);
        block.directions = found.directions;
      }
      return known->second;
    }
    // A new block with no text shows its own id, so `a` is labelled "a".
    if (!shaped) found.text.raw = found.id;
    return add_block(std::move(found));
  }

  // Text inside a shape: a quoted string ("`...`" makes it Markdown) or, more leniently than
  // Mermaid, unquoted text up to the first closer on the line. Returns false after an error.
  bool shape_text(std::size_t open_position, Text& text, std::span<const std::string_view> closers,
                  std::string_view unclosed_message) {
    cur_.skip_blanks();
    // The closing quote is searched for in the whole rest of the input, not just the line, so
    // quoted text may cross line ends.
    if (cur_.peek() == '"') {
      const std::size_t close = cur_.rest().find('"', 1);
      if (close == std::string_view::npos) {
        error("unclosed '\"'");
        // When the quote is unclosed, the cursor jumps to the end of the input, since there is
        // nowhere sensible to resume.
        cur_.seek(cur_.position() + cur_.rest().size());
        return false;
      }
      const std::string_view content = cur_.rest().substr(1, close - 1);
      const std::string_view inner = trim(content);
      // The backquote test is made on the trimmed text: `"`**b**`"` gives "**b**" as Markdown.
      // Otherwise the untrimmed content is kept as Html.
      if (inner.size() >= 2 && inner.front() == '`' && inner.back() == '`') {
        text.raw = std::string(inner.substr(1, inner.size() - 2));
        text.syntax = LabelSyntax::Markdown;
      } else {
        text.raw = std::string(content);
        text.syntax = LabelSyntax::Html;
      }
      cur_.advance(close + 1);
      cur_.skip_blanks();
    } else {
      const std::string_view line = cur_.rest_of_line();
      std::size_t end = std::string_view::npos;
      // Finds the earliest position where any closer starts. For `a[f(x)]` the text after "[" is
      // "f(x)]", and ")]" matches at index 3, so the text is "f(x". The node_shape lookup then
      // gives "[)]", which is not listed, so the shape is Rect.
      for (std::size_t i = 0; i < line.size() && end == std::string_view::npos; ++i) {
        for (std::string_view closer : closers) {
          if (line.substr(i).starts_with(closer)) {
            end = i;
            break;
          }
        }
      }
      if (end == std::string_view::npos) {
        error_at(open_position, std::string(unclosed_message));
        cur_.skip_line();
        return false;
      }
      text.raw = std::string(trim(line.substr(0, end)));
      // The cursor is left on the closer for the caller to consume.
      cur_.advance(end);
    }
    // The limit applies to both the quoted and the unquoted form.
    if (text.raw.size() > kMaxLabelBytes) {
      limit("label of " + std::to_string(text.raw.size()) + " bytes; at most " + std::to_string(kMaxLabelBytes) + " are supported");
      return false;
    }
    return true;
  }

  bool node_shape(Block& block, std::string_view opener) {
    const std::size_t start = cur_.position();
    cur_.advance(opener.size());
    // After quoted text a closer must still follow, and it is consumed here. Whatever shape is
    // named is kept even if the text inside uses a different bracket.
    if (!shape_text(start, block.text, kClosers, "unclosed block text (expected a closing bracket)")) return false;
    for (std::string_view closer : kClosers) {
      if (cur_.consume(closer)) {
        block.shape = shape_for(opener, closer);
        return true;
      }
    }
    error("expected a closing bracket after the block text");
    cur_.skip_line();
    return false;
  }

  // `<["label"]>(right, down)`
  bool block_arrow(Block& block) {
    const std::size_t start = cur_.position();
    cur_.advance(2);
    static constexpr std::array<std::string_view, 1> kArrowCloser = {"]>"};
    // Arrow text can run only up to "]>", so other brackets inside it stay part of the label.
    if (!shape_text(start, block.text, kArrowCloser, "unclosed block arrow text (expected ']>')")) return false;
    if (!cur_.consume("]>")) {
      error("expected ']>' to close the block arrow's text");
      cur_.skip_line();
      return false;
    }
    cur_.skip_blanks();
    if (!cur_.consume("(")) {
      error("expected '(' and a direction after the block arrow");
      cur_.skip_line();
      return false;
    }
    block.kind = Kind::Arrow;
    while (true) {
      while (is_blank(cur_.peek()) || cur_.peek() == ',') cur_.advance();
      if (cur_.consume(")")) break;
      const std::size_t word_start = cur_.position();
      while (is_word_byte(cur_.peek())) cur_.advance();
      const std::string_view word = cur_.slice(word_start, cur_.position());
      auto direction = direction_named(word);
      if (!direction) {
        // An empty word means the byte here is neither part of a word nor ')', so the error is
        // reported as a missing ')'.
        error_at(word_start, word.empty() ? std::string("expected ')' to close the block arrow's directions")
                                          : "unknown arrow direction '" + shown(word) + "' (expected right, left, up, down, x or y)");
        cur_.skip_line();
        return false;
      }
      // Directions are OR'ed together, so repeating one has no effect. For example "(x, up)" gives
      // 1|2|4 = 7.
      block.directions |= *direction;
    }
    // Only "()" with no words can reach this point with no bits set.
    if (block.directions == 0) {
      error_at(start, "a block arrow needs a direction (right, left, up, down, x or y)");
      return false;
    }
    return true;
  }

  // A link body at the cursor: "-->", "---", "<-->", "--x", "==>", "-.->", "~~~" ...; its
  // kind goes into `edge`. Nothing is consumed when there is none.
  bool link_body(Edge& edge) {
    const std::size_t start = cur_.position();
    // "x--" and "o--" start a link only right after a shape's closer; after a blank the letter
    // is a block of its own, as Mermaid reads it.
    const bool after_closer = start > 0 && !is_space_byte(cur_.slice(start - 1, start).front());
    const bool tail_letter = (cur_.peek() == 'x' || cur_.peek() == 'o') && after_closer;
    // A leading '<', 'x' or 'o' is consumed only when a link character follows it. '.' may follow
    // only 'x' or 'o', so "<." is never taken as a link start.
    if ((cur_.peek() == '<' || tail_letter) && (cur_.peek(1) == '-' || cur_.peek(1) == '=' || (cur_.peek(1) == '.' && cur_.peek() != '<'))) {
      cur_.advance();
    }
    const char c = cur_.peek();
    if (c != '-' && c != '=' && c != '~' && c != '.') {
      cur_.seek(start);
      return false;
    }
    std::size_t run = 0;
    while (cur_.peek(run) == c) ++run;
    bool matched = false;
    if (c == '~' && run >= 3) {
      cur_.advance(run);
      matched = true;
    } else if ((c == '-' || c == '=') && run >= 2) {
      cur_.advance(run);
      // "---" and "===" end on their own last dash; otherwise one of x, o, > ends it.
      if (cur_.peek() == 'x' || cur_.peek() == 'o' || cur_.peek() == '>') {
        cur_.advance();
        matched = true;
      } else {
        matched = run >= 3;  // a bare "--" opens link text instead
      }
    } else if ((c == '-' && cur_.peek(1) == '.') || c == '.') {
      if (c == '-') cur_.advance();
      while (cur_.peek() == '.') cur_.advance();
      if (cur_.consume("-")) {
        if (cur_.peek() == 'x' || cur_.peek() == 'o' || cur_.peek() == '>') cur_.advance();
        matched = true;
      }
    }
    if (!matched) {
      cur_.seek(start);
      return false;
    }
    const std::string_view body = cur_.slice(start, cur_.position());
    // The head comes from the last byte: '>' gives Point, and a trailing '-' gives None.
    edge.head = head_for(body.back());
    // A tail exists only when the body begins with '<', 'x' or 'o'. "<-->" gives Point at both
    // ends.
    edge.tail = body.front() == '-' || body.front() == '=' || body.front() == '.' || body.front() == '~' ? ArrowHead::None : head_for(body.front());
    // "==" anywhere makes the stroke Thick, and ".-" makes it Dotted. "-.->" contains ".-", so it
    // is Dotted, while "-->" is Normal.
    edge.stroke = body.find("==") != std::string_view::npos ? Stroke::Thick
                  : body.find(".-") != std::string_view::npos ? Stroke::Dotted
                                                                : Stroke::Normal;
    return true;
  }

  // A link at the cursor: a link body with optional "|text|" after it, or the text form
  // `-- "text" -->`. False, with nothing consumed, when no link starts here.
  bool link(Edge& edge) {
    const std::size_t start = cur_.position();
    if (link_body(edge)) {
      cur_.skip_blanks();
      if (cur_.peek() == '|') {
        // The closing '|' must be on the same line, and the text between the pipes is trimmed.
        const std::size_t close = cur_.rest_of_line().find('|', 1);
        if (close == std::string_view::npos) {
          error("unclosed '|' around the link text");
          cur_.skip_line();
          return false;
        }
        edge.text.raw = std::string(trim(cur_.rest().substr(1, close - 1)));
        cur_.advance(close + 1);
      }
      return true;
    }
    // This is the text form, tried after link_body has failed, for example on a bare "--". The
    // optional '<', 'x' or 'o' is accepted under the same rule as in link_body.
    const std::string_view rest = cur_.rest();
    const bool after_closer = start > 0 && !is_space_byte(cur_.slice(start - 1, start).front());
    std::size_t opener = 0;
    if (rest.starts_with("<") || ((rest.starts_with("x") || rest.starts_with("o")) && after_closer)) opener = 1;
    const std::string_view after = rest.substr(opener);
    if (!(after.starts_with("--") || after.starts_with("==") || after.starts_with("-."))) return false;
    cur_.advance(opener + 2);
    const char first = rest.front();
    static constexpr std::array<std::string_view, 4> kLinkEnds = {"--", "==", "-.", ".-"};
    // The text ends at the first "--", "==", "-." or ".-". For `a -- hi --> b`, the text is "hi"
    // and the cursor is left on "-->". The closing body then sets the head and the stroke.
    if (!shape_text(start, edge.text, kLinkEnds, "link text is not closed (expected '-->')")) return false;
    if (!link_body(edge)) {
      error("expected a link such as '-->' after the link text");
      cur_.skip_line();
      return false;
    }
    // The closing body saw only its own first byte, so the tail from the opening prefix is set
    // here.
    if (opener == 1) edge.tail = head_for(first);
    return true;
  }

  // ---- styles --------------------------------------------------------------------------------

  void class_def() {
    // Skips the eight bytes of "classDef". The name runs to the first separator and may list
    // several classes separated by commas. All of them get the same declarations from the rest of
    // the line.
    cur_.advance(8);
    cur_.skip_blanks();
    const std::size_t start = cur_.position();
    while (!cur_.at_end() && !is_space_byte(cur_.peek())) cur_.advance();
    const std::string name(cur_.slice(start, cur_.position()));
    if (name.empty()) {
      error("expected a class name after 'classDef'");
      cur_.skip_line();
      return;
    }
    const StyleMap style = parse_style_declarations(cur_.rest_of_line());
    cur_.skip_line();
    // find returns npos once no comma remains; clamping it to the size takes the last piece, and
    // then from passes the end and the loop stops. "a,b" gives "a" and then "b".
    for (std::size_t from = 0; from <= name.size();) {
      const std::size_t comma = std::min(name.find(',', from), name.size());
      // operator[] creates an empty entry for a new class, so the declarations go through
      // merge_style into whatever the class already holds.
      merge_style(model_.class_defs[std::string(trim(std::string_view(name).substr(from, comma - from)))], style);
      from = comma + 1;
    }
  }

  // `class a,b name` or `style a,b fill:#f96,...`: applied when every block is known.
  void style_statement(bool is_class) {
    cur_.advance(5);  // "class" and "style" are both five bytes
    cur_.skip_blanks();
    StyleStatement statement;
    statement.position = cur_.position();
    // Ids are separated by commas, optionally with blanks after them.
    const std::size_t start = cur_.position();
    // The id list ends at the first separator. Blanks straight after a comma are skipped, so "a,
    // b" stays one list.
    while (!cur_.at_end()) {
      if (cur_.peek() == ',') {
        cur_.advance();
        cur_.skip_blanks();
      } else if (is_space_byte(cur_.peek())) {
        break;
      } else {
        cur_.advance();
      }
    }
    statement.ids = std::string(cur_.slice(start, cur_.position()));
    const std::string_view rest = trim(cur_.rest_of_line());
    cur_.skip_line();
    // A statement missing its ids or its class name or declarations is reported and dropped.
    if (statement.ids.empty() || rest.empty()) {
      error_at(start, is_class ? "expected 'class ids className'" : "expected 'style ids declarations'");
      return;
    }
    // The class name is the first word of the rest of the line, ending at a blank, tab or ';'.
    if (is_class) statement.class_name = std::string(rest.substr(0, rest.find_first_of(" \t;")));
    else statement.style = parse_style_declarations(rest);
    styles_.push_back(std::move(statement));
  }

  void apply_styles() {
    // Statements are applied in the order they were written, so later `style` declarations are
    // merged after earlier ones.
    for (const StyleStatement& statement : styles_) {
      const std::string_view ids = statement.ids;
      // Splits on commas in the same way as class_def, trimming each id.
      for (std::size_t from = 0; from <= ids.size();) {
        const std::size_t comma = std::min(ids.find(',', from), ids.size());
        const std::string_view id = trim(ids.substr(from, comma - from));
        from = comma + 1;
        // Mermaid ignores styles for ids it never drew; so do we.
        const auto known = model_.block_index.find(id);
        if (known == model_.block_index.end()) continue;
        Block& block = model_.blocks[std::size_t(known->second)];
        if (statement.class_name.empty()) merge_style(block.style, statement.style);
        else block.classes.push_back(statement.class_name);
      }
    }
  }

  void accessibility() {
    const bool description = cur_.looking_at("accDescr");
    // "accTitle" and "accDescr" are both eight bytes long.
    cur_.advance(8);
    cur_.skip_blanks();
    std::string& target = description ? model_.accessible_description : model_.accessible_title;
    if (cur_.consume(":")) {
      target = std::string(trim(cur_.rest_of_line()));
      cur_.skip_line();
    } else if (description && cur_.peek() == '{') {
      const std::size_t close = cur_.rest().find('}');
      if (close == std::string_view::npos) {
        error("unclosed 'accDescr {' (expected '}')");
        // An unclosed '{' moves the cursor to the end of the input.
        cur_.seek(cur_.position() + cur_.rest().size());
        return;
      }
      target = std::string(trim(cur_.rest().substr(1, close - 1)));
      cur_.advance(close + 1);
    } else {
      error("expected ':' after accTitle or accDescr");
      cur_.skip_line();
    }
  }

  Cursor cur_;
  Model model_;
  // The byte position saved with each group is where its `block` began, used to report a missing
  // `end`.
  std::vector<std::pair<int, std::size_t>> open_;  // open groups, innermost last, with where each began
  std::vector<StyleStatement> styles_;
  int anonymous_groups_ = 0;
  // Lets group() know whether `block:id` was given text.
  bool last_vertex_shaped_ = false;  // whether the last `vertex()` was given a shape and text
  // Once set by limit(), no further statements or links are read.
  bool stopped_ = false;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) {
  const std::string_view first = preamble.lines[preamble.header_line];
  const std::string_view last = preamble.lines.back();
  // The lines must be views into one buffer in order. The body is then one span from the header
  // line's first byte to the end of the last line, line breaks included.
  const std::string_view body(first.data(), std::size_t(last.data() + last.size() - first.data()));
  Parser parser(body, int(preamble.header_line) + 1);
  Model model = parser.run();
  // Any diagnostic, even a single error, discards the model and returns only the errors.
  if (!parser.diagnostics.empty()) return std::unexpected(parser.diagnostics.to_error());
  return model;
}

}  // namespace quillo::mermaid::block
