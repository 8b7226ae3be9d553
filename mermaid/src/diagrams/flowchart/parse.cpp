// Model statements: header, node chains with links, subgraphs, classes, styles, comments.
#include "model.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "../source/cursor.hpp"
#include "../source/diagnostics.hpp"
#include "../source/text_util.hpp"

namespace quillo::mermaid::flowchart {
namespace {

// Result of lexing one link body. opens_text marks a bare "--", "==" or "-." whose text and
// closing part link_text_form must still read; at that point the head and length are not yet
// known.
struct LinkToken {
  Stroke stroke = Stroke::Normal;
  ArrowHead head = ArrowHead::None;
  ArrowHead tail = ArrowHead::None;
  int length = 1;
  bool opens_text = false;  // "--", "==" or "-." followed by link text
};

// One row of the bracket table. An opener may be closed by close, which gives shape, or by
// other_close, which gives other_shape. For example, "[/" closed by "/]" is LeanRight, but closed
// by "\]" it is Trapezoid.
struct BracketShape {
  std::string_view open;
  std::string_view close;
  std::string_view other_close;  // a second closer that makes another shape
  Shape shape;
  Shape other_shape;
};

// Longest openers first: "(((" must win over "((" and "(".
constexpr std::array<BracketShape, 13> kBracketShapes = {{
    {"(((", ")))", "", Shape::DoubleCircle, Shape::DoubleCircle},
    {"((", "))", "", Shape::Circle, Shape::Circle},
    {"([", "])", "", Shape::Stadium, Shape::Stadium},
    {"[(", ")]", "", Shape::Cylinder, Shape::Cylinder},
    {"[[", "]]", "", Shape::Subroutine, Shape::Subroutine},
    {"[/", "/]", "\\]", Shape::LeanRight, Shape::Trapezoid},
    {"[\\", "\\]", "/]", Shape::LeanLeft, Shape::TrapezoidAlt},
    {"{{", "}}", "", Shape::Hexagon, Shape::Hexagon},
    {"(-", "-)", "", Shape::Ellipse, Shape::Ellipse},
    {"(", ")", "", Shape::Round, Shape::Round},
    {"[", "]", "", Shape::Rect, Shape::Rect},
    {"{", "}", "", Shape::Rhombus, Shape::Rhombus},
    {">", "]", "", Shape::Asymmetric, Shape::Asymmetric},
}};

// Model headers also take the arrow-like symbols v, ^, > and <.
std::optional<Direction> flowchart_direction_named(std::string_view word) {
  // The one-byte arrow symbols are tested first; any other word goes to the layout module's list
  // of direction names.
  if (word == "v") return Direction::TopToBottom;
  if (word == "^") return Direction::BottomToTop;
  if (word == ">") return Direction::LeftToRight;
  if (word == "<") return Direction::RightToLeft;
  return layout::direction_named(word);
}

// Maps the byte after a link body to its arrowhead. Any other byte gives None, so callers advance
// past the byte only when the result is not None.
ArrowHead head_for(char c) {
  switch (c) {
    case '>': return ArrowHead::Point;
    case 'o': return ArrowHead::Circle;
    case 'x': return ArrowHead::Cross;
    default: return ArrowHead::None;
  }
}

// Bytes that end unquoted node text in Mermaid's lexer; the trapezoid shapes also stop at
// slashes, which are their closers.
constexpr std::string_view kTextBreakers = "[](){}|\"";
// Unlike kTextBreakers, this set leaves out '|', so unquoted text inside "[/" and "[\" may contain
// a pipe.
constexpr std::string_view kTrapezoidTextBreakers = "[](){}\"";

// Bytes that may follow an 'o' or 'x' tail mark and that continue a link body.
bool is_link_byte(char c) { return c == '-' || c == '=' || c == '.'; }

// Cuts text quoted in messages to its first 20 bytes and appends "..." when longer. A 25-byte id
// shows as 20 bytes and "...".
std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 20;
  std::string out(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out;
}

// Single-pass recursive-descent parser over the body, driven by one Cursor. Statements fill chart_
// as they are read. Subgraph ownership, class statements and style statements are only recorded
// here and are applied in resolve(), because they may name ids that appear further down.
class Parser {
 public:
  // first_line is the source line of the body's first byte, so line numbers in diagnostics are
  // counted in the whole source.
  Parser(std::string_view body, int first_line) : cur_(body, first_line) {}

  // Must be called once. Statements are read until the text ends or a size limit sets stopped_.
  // resolve() runs even after errors, but parse() discards the model whenever any diagnostic was
  // added.
  Model run() {
    header();
    while (!cur_.at_end() && !stopped_) statement();
    // Counting down reports unclosed subgraphs innermost first. The `i-- > 0` form also ends at
    // once when nothing is open.
    for (std::size_t i = open_.size(); i-- > 0;) {
      error_at(open_[i].second, "subgraph '" + shown(chart_.subgraphs[open_[i].first].id) +
                                    "' is never closed (expected 'end')");
    }
    resolve();
    return std::move(chart_);
  }

  // Public so that parse() can read errors and limits after run().
  Diagnostics diagnostics;

 private:
  // Messages carry line and column, so byte offsets are converted through the cursor.
  void error_at(std::size_t position, std::string message) {
    diagnostics.add(cur_.line_of(position), cur_.column_of(position), std::move(message));
  }
  void error(std::string message) { error_at(cur_.position(), std::move(message)); }
  // Size limits are added through a separate entry point from syntax errors. Both still make
  // parse() fail.
  void limit_at(std::size_t position, std::string message) {
    diagnostics.add_limit(cur_.line_of(position), cur_.column_of(position), std::move(message));
  }
  void limit(std::string message) { limit_at(cur_.position(), std::move(message)); }

  // Skips the header's first word whatever it is, then reads one optional direction word. An empty
  // word leaves the default TopToBottom.
  void header() {
    cur_.skip_blanks();
    while (!cur_.at_end() && !is_blank(cur_.peek()) && cur_.peek() != '\n' && cur_.peek() != ';') cur_.advance();
    cur_.skip_blanks();
    const std::size_t start = cur_.position();
    while (!cur_.at_end() && !is_blank(cur_.peek()) && cur_.peek() != '\n' && cur_.peek() != ';') cur_.advance();
    const std::string_view word = cur_.slice(start, cur_.position());
    if (!word.empty()) {
      if (auto direction = flowchart_direction_named(word)) {
        chart_.direction = *direction;
      } else {
        error_at(start, "unknown direction '" + shown(word) + "' (expected TB, TD, BT, LR or RL)");
      }
    }
    end_of_statement();
  }

  // At a statement boundary: blanks, then ';', a line end, a comment or the end of the text.
  void end_of_statement() {
    // A statement may end at ';', at a newline, at a "%%" comment or at the end of the text.
    cur_.skip_blanks();
    if (cur_.at_end() || cur_.consume(";") || cur_.consume("\n")) return;
    if (cur_.looking_at("%%")) {
      cur_.skip_line();
      return;
    }
    // Anything else left on the line is reported once, and the whole line is skipped so parsing
    // resumes at the next line.
    error("unexpected '" + shown(cur_.rest_of_line()) + "'");
    cur_.skip_line();
  }

  // Matches only a whole word. "classDef" does not match "class" because the byte after "class" is
  // 'D', and "endpoint" does not match "end".
  bool at_keyword(std::string_view word) const {
    if (!cur_.looking_at(word)) return false;
    const char after = cur_.peek(word.size());
    return after == '\0' || is_blank(after) || after == '\n' || after == ';' || after == '\r';
  }

  // Keywords are tested before falling back to a node chain, so an id spelled like a keyword
  // followed by a blank is taken as that keyword.
  void statement() {
    cur_.skip_blanks();
    if (cur_.at_end()) return;
    if (cur_.consume("\n") || cur_.consume(";")) return;
    // Comment lines are skipped whole.
    if (cur_.looking_at("%%")) return cur_.skip_line();
    if (at_keyword("subgraph")) return subgraph();
    if (at_keyword("end")) return end_subgraph();
    if (at_keyword("direction")) return direction_statement();
    if (at_keyword("classDef")) return class_def();
    if (at_keyword("class")) return class_statement();
    if (at_keyword("style")) return style_statement();
    if (at_keyword("linkStyle")) return link_style();
    // click, callback and href lines are accepted and dropped without parsing.
    if (at_keyword("click") || at_keyword("callback") || at_keyword("href")) return cur_.skip_line();
    // looking_at is used here instead of at_keyword, so "accTitle:" with no blank before the colon
    // is still recognised.
    if (cur_.looking_at("accTitle") || cur_.looking_at("accDescr")) return accessibility();
    // Anything that is not a keyword is read as a chain of nodes and links.
    chain();
  }

  // ---- nodes and links -------------------------------------------------------------------

  std::string_view read_id() {
    const std::size_t start = cur_.position();
    while (!cur_.at_end()) {
      const char c = cur_.peek();
      // An id is a run of word bytes. A hyphen joins it only after at least one byte and only
      // before another word byte.
      if (is_word_byte(c)) {
        cur_.advance();
      } else if (c == '-' && cur_.position() > start && is_word_byte(cur_.peek(1)) &&
                 !(cur_.peek(1) == 'o' || cur_.peek(1) == 'x' ? is_link_byte(cur_.peek(2)) : false)) {
        cur_.advance();
      } else {
        break;
      }
    }
    return cur_.slice(start, cur_.position());
  }

  // Returns the existing node for id or appends a new one whose text is the id. When a limit is
  // hit the node is still created, so the caller gets a valid reference, and stopped_ ends the
  // statement loop afterwards.
  Node& node_for(std::string_view id) {
    if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) {
      return chart_.nodes[found->second];
    }
    // The test is ==, so it fires when the 2001st distinct id is about to be added.
    if (chart_.nodes.size() == kMaxNodes) {
      limit("more than " + std::to_string(kMaxNodes) + " nodes; this renderer draws at most " +
            std::to_string(kMaxNodes));
      stopped_ = true;
    }
    // The id is the node's text until it gets one, so it is held to the same bound.
    if (id.size() > kMaxLabelBytes) {
      limit("label of " + std::to_string(id.size()) + " bytes; at most " + std::to_string(kMaxLabelBytes) +
            " are supported");
      stopped_ = true;
    }
    // The index is recorded before emplace_back, so it equals the new node's position.
    chart_.node_index.emplace(std::string(id), int(chart_.nodes.size()));
    Node& node = chart_.nodes.emplace_back();
    node.id = std::string(id);
    node.text.raw = node.id;
    return node;
  }

  // Records the id only in the innermost open subgraph; resolve() later decides which subgraph
  // owns the node.
  void note_member(std::string_view id) {
    if (!open_.empty()) members_[open_.back().first].emplace_back(id);
  }

  // Reads `"..."` (a Markdown string when wrapped in backticks) or unquoted text up to one
  // of the closers. Returns the closer that ended it, or empty after an error.
  std::string_view bracket_text(std::size_t open_position, std::string_view close, std::string_view other_close, Text& text,
                                std::string_view forbidden = kTextBreakers) {
    // Returns the closer that matched, so bracket_shape can pick between shape and other_shape. An
    // empty view means an error has already been reported.
    cur_.skip_blanks();
    if (cur_.peek() == '"') {
      if (!quoted(text)) return {};
      cur_.skip_blanks();
    } else {
      // Unquoted text ends on its own line; searching only the line keeps a text full of
      // unclosed brackets linear.
      const std::string_view rest = cur_.rest_of_line();
      // std::min also works when one search fails, because npos is the largest size_t. For
      // "[/x\]", "/]" is not found while "\]" is found at 1, so end is 1.
      std::size_t end = rest.find(close);
      if (!other_close.empty()) end = std::min(end, rest.find(other_close));
      if (end == std::string_view::npos) {
        error_at(open_position, "unclosed node text (expected '" + std::string(close) + "')");
        return {};
      }
      const std::string_view inner = rest.substr(0, end);
      // Mermaid's lexer opens a new shape at any bracket, so "A[Start --> B[Process]" is an
      // error there, not a node with that text; brackets and quotes need quoted text.
      if (const std::size_t bad = inner.find_first_of(forbidden); bad != std::string_view::npos) {
        error_at(cur_.position() + bad, "unquoted node text cannot hold '" + std::string(1, inner[bad]) +
                                            "' (put the text in quotes)");
        return {};
      }
      // Unquoted text is trimmed. The cursor is left on the closer, which the loop below consumes.
      text.raw = std::string(trim(inner));
      text.syntax = LabelSyntax::Html;
      cur_.advance(end);
    }
    // The primary closer is tried first. For quoted text the closer must follow the closing quote,
    // with only blanks between them.
    for (std::string_view closer : {close, other_close}) {
      if (!closer.empty() && cur_.consume(closer)) return closer;
    }
    error("expected '" + std::string(close) + "' to close the node text");
    return {};
  }

  // Expects the cursor on '"'. Quoted text may span lines; "`...`" inside makes it Markdown.
  bool quoted(Text& text) {
    const std::size_t start = cur_.position();
    // The search starts at offset 1 to skip the opening quote.
    const std::size_t close = cur_.rest().find('"', 1);
    if (close == std::string_view::npos) {
      error_at(start, "unclosed '\"'");
      // On an unclosed quote the cursor jumps to the end of the text, so no later statement is
      // parsed.
      cur_.seek(start + cur_.rest().size());
      return false;
    }
    std::string_view content = cur_.rest().substr(1, close - 1);
    cur_.advance(close + 1);
    const std::string_view inner = trim(content);
    // Markdown applies only when the trimmed content both starts and ends with a backtick. For "
    // `**b**` " the raw text is "**b**". Html text keeps its spaces as written inside the quotes.
    if (inner.size() >= 2 && inner.front() == '`' && inner.back() == '`') {
      text.raw = std::string(inner.substr(1, inner.size() - 2));
      text.syntax = LabelSyntax::Markdown;
    } else {
      text.raw = std::string(content);
      text.syntax = LabelSyntax::Html;
    }
    return true;
  }

  // Only reports the limit. Unlike node_for, it does not set stopped_, so parsing goes on.
  void check_label_size(const Text& text, std::size_t position) {
    if (text.raw.size() > kMaxLabelBytes) {
      limit_at(position, "label of " + std::to_string(text.raw.size()) + " bytes; at most " +
                             std::to_string(kMaxLabelBytes) + " are supported");
    }
  }

  // The first table row whose opener matches wins, which is why longer openers come first. With no
  // opener the node keeps its current text and shape and true is returned.
  bool bracket_shape(Node& node) {
    for (const BracketShape& shape : kBracketShapes) {
      if (!cur_.looking_at(shape.open)) continue;
      const std::size_t start = cur_.position();
      cur_.advance(shape.open.size());
      Text text;
      const bool trapezoid = shape.open == "[/" || shape.open == "[\\";
      const std::string_view closer = bracket_text(start, shape.close, shape.other_close, text,
                                                   trapezoid ? kTrapezoidTextBreakers : kTextBreakers);
      if (closer.empty()) return false;
      check_label_size(text, start);
      node.text = std::move(text);
      node.shape = closer == shape.close ? shape.shape : shape.other_shape;
      // declared_shape makes resolve() keep the node even when its id also names a subgraph.
      node.declared_shape = true;
      return true;
    }
    return true;
  }

  // `@{ shape: name, label: "text", ... }`; keys other than shape and label are accepted.
  bool shape_object(Node& node, std::string* curve = nullptr) {
    const std::size_t start = cur_.position();
    // Skips the "@{" that the caller has already seen.
    cur_.advance(2);
    while (true) {
      while (!cur_.at_end() && (is_blank(cur_.peek()) || cur_.peek() == '\n' || cur_.peek() == '\r' || cur_.peek() == ',')) cur_.advance();
      if (cur_.at_end()) {
        error_at(start, "unclosed '@{' (expected '}')");
        return false;
      }
      if (cur_.consume("}")) return true;
      const std::size_t key_start = cur_.position();
      while (!cur_.at_end() && (is_word_byte(cur_.peek()) || cur_.peek() == '-')) cur_.advance();
      const std::string key(cur_.slice(key_start, cur_.position()));
      cur_.skip_blanks();
      if (key.empty() || !cur_.consume(":")) {
        error("expected 'key: value' inside '@{ }'");
        return false;
      }
      cur_.skip_blanks();
      Text value;
      if (cur_.peek() == '"' || cur_.peek() == '\'') {
        const char quote = cur_.peek();
        const std::size_t close = cur_.rest().find(quote, 1);
        if (close == std::string_view::npos) {
          error("unclosed quote in '@{ }'");
          cur_.seek(cur_.position() + cur_.rest().size());
          return false;
        }
        const std::string_view inner = trim(cur_.rest().substr(1, close - 1));
        // A quoted Html value keeps its inner spaces. A Markdown value is taken from the trimmed
        // content without its backticks.
        value.raw = std::string(cur_.rest().substr(1, close - 1));
        if (inner.size() >= 2 && inner.front() == '`' && inner.back() == '`') {
          value.raw = std::string(inner.substr(1, inner.size() - 2));
          value.syntax = LabelSyntax::Markdown;
        }
        cur_.advance(close + 1);
      } else {
        const std::size_t value_start = cur_.position();
        while (!cur_.at_end() && cur_.peek() != ',' && cur_.peek() != '}' && cur_.peek() != '\n') cur_.advance();
        value.raw = std::string(trim(cur_.slice(value_start, cur_.position())));
      }
      if (key == "shape") {
        if (auto shape = shape_by_name(value.raw)) {
          node.shape = *shape;
          node.declared_shape = true;
        } else {
          error_at(key_start, "unknown shape '" + shown(value.raw) + "'");
        }
      } else if (key == "curve" && curve != nullptr) {
        *curve = value.raw;
      } else if (key == "label") {
        check_label_size(value, key_start);
        node.text = std::move(value);
        // A label alone also counts as a declared shape, so "A@{ label: x }" survives resolve()
        // even if A names a subgraph.
        node.declared_shape = true;
      }
    }
  }

  // A node reference with its optional shape and classes; nullopt when there is no id here.
  std::optional<std::string> vertex() {
    const std::size_t start = cur_.position();
    const std::string_view id = read_id();
    if (id.empty()) return std::nullopt;
    // The keywords are not ids. Rewinding leaves them unread for the caller's error path.
    if (id == "end" || id == "subgraph") {
      cur_.seek(start);
      return std::nullopt;
    }
    // Only ids already given to links with "id@" are taken as link options, so the object must
    // come after the link. The Node named ignored absorbs any shape or label keys.
    if (auto link = edge_ids_.find(id); cur_.looking_at("@{") && link != edge_ids_.end()) {
      // "e1@{ curve: linear }" sets options of the link named e1; of these only the curve draws.
      Node ignored;
      std::string curve;
      shape_object(ignored, &curve);
      if (!curve.empty()) {
        for (std::size_t edge : link->second) chart_.edges[edge].curve = curve;
      }
      return std::string(id);
    }
    // The node is created before its shape is read, so it exists even if the shape text then
    // fails.
    Node& node = node_for(id);
    if (cur_.looking_at("@{")) {
      if (!shape_object(node)) return std::nullopt;
    } else if (!bracket_shape(node)) {
      return std::nullopt;
    }
    // Several classes may follow, as in "A:::x:::y".
    while (cur_.consume(":::")) {
      const std::size_t class_start = cur_.position();
      while (!cur_.at_end() && (is_word_byte(cur_.peek()) || cur_.peek() == '-')) cur_.advance();
      if (cur_.position() == class_start) {
        error("expected a class name after ':::'");
        return std::nullopt;
      }
      node.classes.emplace_back(cur_.slice(class_start, cur_.position()));
    }
    // Membership is noted only after the whole vertex has parsed.
    note_member(id);
    return std::string(id);
  }

  // Reads "A & B & C". It returns what it has read so far, so the result is empty only when the
  // first vertex fails.
  std::vector<std::string> vertex_group() {
    std::vector<std::string> group;
    while (true) {
      cur_.skip_blanks();
      auto id = vertex();
      if (!id) return group;
      group.push_back(std::move(*id));
      cur_.skip_blanks();
      if (!cur_.consume("&")) return group;
    }
  }

  // A link's body at the cursor ("-->", "-.->", "==x", "<-->", "~~~", "--" opening text...).
  std::optional<LinkToken> link_token() {
    // On failure the cursor is moved back to start, so callers can try something else at the same
    // place.
    const std::size_t start = cur_.position();
    LinkToken token;
    // '<' counts as a tail only before '-' or '=', so "<~~~" is not a link.
    if (cur_.peek() == '<' && (cur_.peek(1) == '-' || cur_.peek(1) == '=')) {
      token.tail = ArrowHead::Point;
      cur_.advance();
    } else if ((cur_.peek() == 'o' || cur_.peek() == 'x') && is_link_byte(cur_.peek(1)) && is_link_byte(cur_.peek(2))) {
      token.tail = head_for(cur_.peek());
      cur_.advance();
    }
    const char c = cur_.peek();
    if (c != '-' && c != '=' && c != '~') {
      cur_.seek(start);
      return std::nullopt;
    }
    std::size_t run = 0;
    while (cur_.peek(run) == c) ++run;
    // Tildes need a run of three. "~~~" has length 1 and "~~~~" has length 2.
    if (c == '~' && run >= 3) {
      cur_.advance(run);
      token.stroke = Stroke::Invisible;
      token.length = int(run) - 2;
      return token;
    }
    // Dotted links start "-." and count their dots: "-.->" has length 1 with a Point head, and
    // "-..-" has length 2 with no head.
    if (c == '-' && cur_.peek(1) == '.') {
      cur_.advance();
      std::size_t dots = 0;
      while (cur_.peek() == '.') ++dots, cur_.advance();
      token.stroke = Stroke::Dotted;
      token.length = int(dots);
      if (cur_.consume("-")) {
        token.head = head_for(cur_.peek());
        if (token.head != ArrowHead::None) cur_.advance();
        return token;
      }
      // "-. text .->" opens text only with one dot, no tail mark and a blank right after the dot.
      if (dots == 1 && token.tail == ArrowHead::None && is_blank(cur_.peek())) {
        token.opens_text = true;
        return token;
      }
      cur_.seek(start);
      return std::nullopt;
    }
    // A run of 1 fails. "-->" gives length 1 with a Point head, and "---->" gives length 3.
    if ((c == '-' || c == '=') && run >= 2) {
      cur_.advance(run);
      token.stroke = c == '=' ? Stroke::Thick : Stroke::Normal;
      token.head = head_for(cur_.peek());
      if (token.head != ArrowHead::None) {
        cur_.advance();
        token.length = int(run) - 1;
        return token;
      }
      // Without a head, three or more bytes make a plain link: "---" has length 1.
      if (run >= 3) {
        token.length = int(run) - 2;
        return token;
      }
      // An exact "--" or "==" opens text. With a tail mark, as in "<--" followed by text, the
      // token fails.
      if (token.tail == ArrowHead::None) {
        token.opens_text = true;
        return token;
      }
    }
    cur_.seek(start);
    return std::nullopt;
  }

  // After "--", "==" or "-.": the text, then the closing part that says what the link is.
  bool link_text_form(LinkToken& token, Text& text) {
    const std::size_t start = cur_.position();
    cur_.skip_blanks();
    // Unquoted text ends at the first "==", "--" or dotted closer on the same line.
    const std::string_view closer_start = token.stroke == Stroke::Thick ? "==" : token.stroke == Stroke::Dotted ? "." : "--";
    if (cur_.peek() == '"') {
      if (!quoted(text)) return false;
      cur_.skip_blanks();
    } else {
      const std::string_view line = cur_.rest_of_line();
      std::size_t at = line.find(closer_start);
      // For dotted links only a run of dots followed by '-' closes the text. In "a.b .-> C" the
      // dot in "a.b" is skipped because 'b' follows it, and the text is "a.b".
      while (token.stroke == Stroke::Dotted && at != std::string_view::npos) {
        const std::size_t after_dots = line.find_first_not_of('.', at);
        if (after_dots != std::string_view::npos && line[after_dots] == '-') break;
        at = after_dots == std::string_view::npos ? after_dots : line.find('.', after_dots);
      }
      if (at == std::string_view::npos) {
        error_at(start, "link text is not closed (expected '" +
                            std::string(token.stroke == Stroke::Thick ? "==>" : token.stroke == Stroke::Dotted ? ".->" : "-->") + "')");
        return false;
      }
      text.raw = std::string(trim(line.substr(0, at)));
      cur_.advance(at);
    }
    if (token.stroke == Stroke::Dotted) {
      std::size_t dots = 0;
      while (cur_.peek() == '.') ++dots, cur_.advance();
      if (dots == 0 || !cur_.consume("-")) {
        error("expected '.->' or '.-' to close the link text");
        return false;
      }
      // The closing part decides length and head. For "-- yes --> B" the closer "-->" gives a run
      // of 2, so length 1 with a Point head.
      token.length = int(dots);
    } else {
      const char c = token.stroke == Stroke::Thick ? '=' : '-';
      std::size_t run = 0;
      while (cur_.peek() == c) ++run, cur_.advance();
      if (run < 2) {
        error("expected the link to continue after its text");
        return false;
      }
      // std::max keeps the length at least 1.
      token.length = std::max(1, int(run) - 1);
    }
    token.head = head_for(cur_.peek());
    if (token.head != ArrowHead::None) cur_.advance();
    return true;
  }

  // "|text|" after a link.
  bool pipe_text(Text& text) {
    cur_.skip_blanks();
    if (!cur_.looking_at("|")) return true;
    const std::size_t start = cur_.position();
    cur_.advance();
    cur_.skip_blanks();
    if (cur_.peek() == '"') {
      if (!quoted(text)) return false;
      cur_.skip_blanks();
      if (cur_.consume("|")) return true;
      error("expected '|' after the link text");
      return false;
    }
    const std::string_view line = cur_.rest_of_line();
    // Unquoted pipe text must close on the same line.
    const std::size_t close = line.find('|');
    if (close == std::string_view::npos) {
      error_at(start, "unclosed '|' around link text");
      return false;
    }
    text.raw = std::string(trim(line.substr(0, close)));
    cur_.advance(close + 1);
    return true;
  }

  // Each link joins every member of the left group to every member of the right group, and the
  // right group becomes the next left group. "A & B --> C --> D" gives A→C, B→C and C→D.
  void chain() {
    const std::size_t start = cur_.position();
    // The diagnostic count lets a nested failure that already reported its own error suppress the
    // generic message.
    const std::size_t errors_before = diagnostics.size();
    std::vector<std::string> from = vertex_group();
    if (from.empty()) {
      if (!stopped_ && diagnostics.size() == errors_before) error("unexpected '" + shown(cur_.rest_of_line()) + "'");
      cur_.skip_line();
      return;
    }
    while (!stopped_) {
      cur_.skip_blanks();
      // An edge id ("e1@-->") names the link, for `e1@{ curve: ... }` later on.
      const std::size_t before_id = cur_.position();
      // The edge id must be followed directly by '@'. Otherwise the cursor rewinds so that read_id
      // has not eaten an 'o' or 'x' tail mark.
      std::string_view edge_id = read_id();
      if (edge_id.empty() || !cur_.consume("@")) {
        edge_id = {};
        cur_.seek(before_id);
      }
      const std::size_t link_start = cur_.position();
      auto token = link_token();
      if (!token) {
        // With no link the chain ends, and the unread text is left for end_of_statement to accept
        // or report.
        cur_.seek(before_id);
        break;
      }
      Text text;
      if (token->opens_text && !link_text_form(*token, text)) return cur_.skip_line();
      if (!pipe_text(text)) return cur_.skip_line();
      check_label_size(text, link_start);
      // Up to 8 bytes of the link as written, used to name it in the message below.
      const std::string link_written(cur_.slice(link_start, std::min(cur_.position(), link_start + 8)));
      cur_.skip_blanks();
      std::vector<std::string> to = vertex_group();
      if (to.empty()) {
        if (diagnostics.size() == errors_before) error("expected a node after '" + shown(trim(link_written)) + "'");
        return cur_.skip_line();
      }
      for (const std::string& tail : from) {
        for (const std::string& head : to) {
          // The limit is checked before each edge, so a chain stops part way through at exactly
          // kMaxEdges edges.
          if (chart_.edges.size() == kMaxEdges) {
            limit_at(start, "more than " + std::to_string(kMaxEdges) + " links; this renderer draws at most " +
                                std::to_string(kMaxEdges));
            stopped_ = true;
            return;
          }
          // Every edge made by this link step is listed under its id. A repeated id adds more
          // edges to the same list.
          if (!edge_id.empty()) edge_ids_[std::string(edge_id)].push_back(chart_.edges.size());
          chart_.edges.push_back({tail, head, token->stroke, token->head, token->tail, token->length, text,
                                  cur_.line_of(link_start), {}});
        }
      }
      from = std::move(to);
    }
    end_of_statement();
  }

  // ---- subgraphs -------------------------------------------------------------------------

  void subgraph() {
    // Depth and count limits are checked before anything is recorded, and either one stops the
    // whole parse.
    const std::size_t start = cur_.position();
    cur_.advance(8);
    cur_.skip_blanks();
    if (open_.size() >= kMaxSubgraphDepth) {
      limit_at(start, "subgraphs nested more than " + std::to_string(kMaxSubgraphDepth) + " deep");
      stopped_ = true;
      return;
    }
    if (chart_.subgraphs.size() >= kMaxSubgraphs) {
      limit_at(start, "more than " + std::to_string(kMaxSubgraphs) + " subgraphs");
      stopped_ = true;
      return;
    }
    Subgraph graph;
    graph.parent = open_.empty() ? -1 : open_.back().first;
    // A quoted title gives no id, so an id is generated below.
    if (cur_.peek() == '"') {
      quoted(graph.title);
    } else {
      const std::size_t id_start = cur_.position();
      std::string_view line = cur_.rest_of_line();
      std::size_t end = 0;
      while (end < line.size() && line[end] != '[' && line[end] != ';' && !line.substr(end).starts_with("%%")) ++end;
      const std::string_view id = trim(line.substr(0, end));
      cur_.seek(id_start + end);
      if (cur_.consume("[")) {
        graph.id = std::string(id);
        if (bracket_text(cur_.position() - 1, "]", "", graph.title).empty()) return cur_.skip_line();
      } else if (id.find_first_of(" \t") != std::string_view::npos) {
        graph.title.raw = std::string(id);
      } else {
        graph.id = std::string(id);
        graph.title.raw = graph.id;
      }
    }
    if (graph.id.empty() && graph.title.raw.empty()) error_at(start, "expected a subgraph id or title");
    // Generated ids use the subgraph's index; the third subgraph becomes "subGraph2".
    if (graph.id.empty()) graph.id = "subGraph" + std::to_string(chart_.subgraphs.size());
    check_label_size(graph.title, start);
    // The subgraph's own id is added to its parent's member list like a mentioned node id.
    if (!open_.empty()) members_[open_.back().first].push_back(graph.id);
    const int index = int(chart_.subgraphs.size());
    // On a duplicate id the error is reported, but the subgraph is still appended; the index keeps
    // pointing at the first one.
    if (!chart_.subgraph_index.emplace(graph.id, index).second) {
      error_at(start, "subgraph '" + shown(graph.id) + "' is defined twice");
    }
    chart_.subgraphs.push_back(std::move(graph));
    // members_ is indexed like chart_.subgraphs and grows with it.
    members_.emplace_back();
    open_.emplace_back(index, start);
    end_of_statement();
  }

  void end_subgraph() {
    if (open_.empty()) {
      error("'end' without an open subgraph");
    } else {
      // Inner subgraphs close before outer ones, and resolve() relies on this order to give each
      // node its innermost owner.
      closing_order_.push_back(open_.back().first);
      open_.pop_back();
    }
    // The keyword is skipped even when no subgraph was open.
    cur_.advance(3);
    end_of_statement();
  }

  void direction_statement() {
    // Skips the 9 bytes of "direction". The direction applies to the innermost open subgraph, or
    // to the whole chart when none is open.
    cur_.advance(9);
    cur_.skip_blanks();
    const std::size_t start = cur_.position();
    while (!cur_.at_end() && !is_blank(cur_.peek()) && cur_.peek() != '\n' && cur_.peek() != ';') cur_.advance();
    const std::string_view word = cur_.slice(start, cur_.position());
    const auto direction = flowchart_direction_named(trim(word));
    if (!direction) {
      error_at(start, "unknown direction '" + shown(word) + "' (expected TB, TD, BT, LR or RL)");
    } else if (open_.empty()) {
      chart_.direction = *direction;
    } else {
      chart_.subgraphs[open_.back().first].direction = *direction;
    }
    end_of_statement();
  }

  // ---- classes and styles ----------------------------------------------------------------

  // The rest of a statement, up to ';' or the line end.
  std::string_view statement_rest() {
    const std::string_view line = cur_.rest_of_line();
    // std::min turns a missing ';' (npos) into the line length.
    const std::size_t end = std::min(line.find(';'), line.size());
    cur_.advance(end);
    return trim(line.substr(0, end));
  }

  // Splits on commas, trims each item and drops empty items, so "a, b,,c" gives a, b and c.
  static std::vector<std::string_view> split_list(std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
      if (i == list.size() || list[i] == ',') {
        if (auto item = trim(list.substr(start, i - start)); !item.empty()) items.push_back(item);
        start = i + 1;
      }
    }
    return items;
  }

  // "names rest": the first blank-separated word and what follows it.
  std::pair<std::string_view, std::string_view> head_and_rest(std::size_t keyword_length) {
    const std::size_t start = cur_.position();
    cur_.advance(keyword_length);
    cur_.skip_blanks();
    const std::string_view text = statement_rest();
    const std::size_t blank = text.find_first_of(" \t");
    if (text.empty()) error_at(start, "incomplete statement");
    if (blank == std::string_view::npos) return {text, {}};
    return {text.substr(0, blank), trim(text.substr(blank))};
  }

  void class_def() {
    auto [names, style] = head_and_rest(8);
    // A later classDef for the same name replaces the earlier one completely.
    for (std::string_view name : split_list(names)) chart_.class_defs[std::string(name)] = parse_style_declarations(style);
    end_of_statement();
  }

  void class_statement() {
    auto [ids, name] = head_and_rest(5);
    // Each id is recorded, because the node or subgraph it names may appear later in the text.
    for (std::string_view id : split_list(ids)) pending_classes_.emplace_back(std::string(id), std::string(name));
    end_of_statement();
  }

  void style_statement() {
    auto [id, style] = head_and_rest(5);
    // style takes a single id, which is not split on commas.
    pending_styles_.emplace_back(std::string(id), parse_style_declarations(style));
    end_of_statement();
  }

  void link_style() {
    const std::size_t start = cur_.position();
    auto [indices, style] = head_and_rest(9);
    // "linkStyle 0 interpolate basis stroke:..." names the links' curve before their style.
    std::string_view curve;
    // Removes the 11 bytes of "interpolate". The curve is the next word, and the remaining text is
    // the style.
    if (style.starts_with("interpolate")) {
      style.remove_prefix(11);
      style = trim(style);
      const std::size_t blank = style.find_first_of(" \t");
      curve = style.substr(0, std::min(blank, style.size()));
      style = blank == std::string_view::npos ? std::string_view{} : trim(style.substr(blank));
    }
    const StyleMap parsed = parse_style_declarations(style);
    for (std::string_view index : split_list(indices)) {
      if (index == "default") {
        chart_.default_link_style = parsed;
        if (!curve.empty()) chart_.default_curve = std::string(curve);
        continue;
      }
      std::size_t value = 0;
      // Only up to eight digits are accepted, which keeps value from overflowing. value is
      // computed for any bytes but is used only when all of them are digits.
      bool digits = !index.empty() && index.size() < 9;
      for (char c : index) digits = digits && c >= '0' && c <= '9', value = value * 10 + std::size_t(c - '0');
      if (!digits) {
        error_at(start, "linkStyle expects link numbers or 'default', not '" + shown(index) + "'");
        continue;
      }
      // As in Mermaid, a link is numbered once it is written, so the number must name a link
      // above this statement.
      if (value >= chart_.edges.size()) {
        // The byte offset of the bad index in the body, taken from the distance between its
        // pointer and the start of the cursor's text.
        const std::size_t at = std::size_t(index.data() - cur_.slice(0, 0).data());
        error_at(at, "linkStyle " + std::string(index) + " names no link: " +
                         (chart_.edges.empty() ? std::string("there are no links before it")
                                               : "the links so far are numbered 0 to " + std::to_string(chart_.edges.size() - 1)));
        continue;
      }
      // Declarations merge key by key, so a later linkStyle for the same link overrides only the
      // keys it sets. default replaces the whole default style.
      for (const auto& [key, declaration] : parsed) chart_.link_styles[value][key] = declaration;
      if (!curve.empty()) chart_.edges[value].curve = std::string(curve);
    }
    end_of_statement();
  }

  void accessibility() {
    const bool description = cur_.looking_at("accDescr");
    // "accTitle" and "accDescr" are both 8 bytes long.
    cur_.advance(8);
    cur_.skip_blanks();
    std::string& target = description ? chart_.accessible_description : chart_.accessible_title;
    if (cur_.consume(":")) {
      target = std::string(trim(cur_.rest_of_line()));
      cur_.skip_line();
    } else if (description && cur_.peek() == '{') {
      const std::size_t close = cur_.rest().find('}');
      if (close == std::string_view::npos) {
        error("unclosed 'accDescr {' (expected '}')");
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

  // ---- resolution ------------------------------------------------------------------------

  // Ids that name subgraphs are links to those subgraphs, not nodes; node ownership goes to
  // the innermost subgraph that mentions the node, and classes and styles apply last.
  void resolve() {
    std::vector<Node> kept;
    std::map<std::string, int, std::less<>> index;
    for (Node& node : chart_.nodes) {
      // A node created only by a mention whose id names a subgraph is dropped. Edges keep the id
      // string and so point at the subgraph.
      if (!node.declared_shape && chart_.subgraph_index.contains(node.id)) continue;
      index.emplace(node.id, int(kept.size()));
      kept.push_back(std::move(node));
    }
    chart_.nodes = std::move(kept);
    chart_.node_index = std::move(index);
    // Because inner subgraphs are listed first, the first assignment wins and gives the innermost
    // owner. Members of subgraphs that were never closed get no owner.
    for (int graph : closing_order_) {
      for (const std::string& id : members_[graph]) {
        if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) {
          Node& node = chart_.nodes[found->second];
          if (node.subgraph < 0) node.subgraph = graph;
        }
      }
    }
    // A node id wins over a subgraph id. Names that match neither are dropped silently.
    for (const auto& [id, name] : pending_classes_) {
      if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) {
        chart_.nodes[found->second].classes.push_back(name);
      } else if (auto graph = chart_.subgraph_index.find(id); graph != chart_.subgraph_index.end()) {
        chart_.subgraphs[graph->second].classes.push_back(name);
      }
    }
    for (auto& [id, style] : pending_styles_) {
      if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) {
        for (auto& [key, value] : style) chart_.nodes[found->second].style[key] = value;
      } else if (auto graph = chart_.subgraph_index.find(id); graph != chart_.subgraph_index.end()) {
        for (auto& [key, value] : style) chart_.subgraphs[graph->second].style[key] = value;
      }
    }
  }

  Cursor cur_;
  Model chart_;
  // Once set, no further statement is read.
  bool stopped_ = false;                                  // a size limit was hit
  std::vector<std::pair<int, std::size_t>> open_;         // open subgraphs and where they began
  std::vector<std::vector<std::string>> members_;         // ids mentioned inside each subgraph
  std::vector<int> closing_order_;
  // Edge indices into chart_.edges, grouped by the id written before '@'.
  std::map<std::string, std::vector<std::size_t>, std::less<>> edge_ids_;  // link id -> its links
  // class and style statements kept in source order, until resolve() can look ids up.
  std::vector<std::pair<std::string, std::string>> pending_classes_;
  std::vector<std::pair<std::string, StyleMap>> pending_styles_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) {
  // The body spans from the header line to the end of the last line, which relies on all lines
  // being views into one contiguous buffer.
  const std::string_view first = preamble.lines[preamble.header_line];
  const std::string_view last = preamble.lines.back();
  const std::string_view body(first.data(), std::size_t(last.data() + last.size() - first.data()));
  Parser parser(body, int(preamble.header_line) + 1);
  Model chart = parser.run();
  // Any diagnostic, including a size limit, makes the whole parse fail.
  if (!parser.diagnostics.empty()) return std::unexpected(parser.diagnostics.to_error());
  return chart;
}

}  // namespace quillo::mermaid::flowchart
