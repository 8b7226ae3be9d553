// Railroad syntax: after the header, an optional `title Text` line and rules, each
// `name <definition> expression` ending at `;` or where the next rule starts (a name and a
// definition operator at the start of a line). The expression syntax is the dialect's:
//
//   railroad-beta       sequence(a, b) choice(a, b) optional(a) zeroOrMore(a) oneOrMore(a)
//                       terminal("x") nonterminal("x") skip() comment("x"); `=`
//   railroad-ebnf-beta  a b (or a, b)  a | b  (a)  [a]  {a}  a? a* a+  "x" 'x'  ? special ?; `=`, `::=`
//   railroad-abnf-beta  a b  a / b  (a)  [a]  *a 1*a 2*4a 3a  "x"  %x41-5A  <prose>; `=`, `=/`;
//                       `;` starts a comment
//   railroad-peg-beta   a b  a / b  (a)  a? a* a+  !a &a  "x" 'x'  [a-z]  .; `<-`, `=`
//
// Tokens are read from the whole body first, so a rule may span lines; the expression parser
// is recursive descent with a nesting limit.
#include <charconv>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::railroad {

// Matched by prefix, so a header such as `railroad-ebnf` with or without `-beta` picks EBNF; a
// keyword matching none of the three prefixes gets the function-call form.
Dialect dialect_of(std::string_view keyword) {
  if (keyword.starts_with("railroad-ebnf")) return Dialect::Ebnf;
  if (keyword.starts_with("railroad-abnf")) return Dialect::Abnf;
  if (keyword.starts_with("railroad-peg")) return Dialect::Peg;
  return Dialect::Calls;
}

namespace {

// Class covers PEG `[...]` brackets and ABNF `%` values, Special covers ABNF `<prose>` and EBNF `?
// ... ?`, and End is one sentinel appended after the last body line.
enum class Tok { Name, String, Number, Define, Punct, Class, Special, End };

// line_start marks the first token of a source line; a line_start Name followed by a Define is how
// a rule without `;` is seen to begin.
struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // a view into the source line, quotes included
  std::size_t line = 0;
  bool line_start = false;
};

// Any byte at or above 0x80 starts a name, so UTF-8 letters pass through as name bytes without
// being decoded.
bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (static_cast<unsigned char>(c) >= 0x80); }
// Digits and '-' may continue a name but never start it, so `rule-name2` is one Name.
bool name_byte(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string describe(const Model& model, std::size_t index);

// Tokenizes every body line into tokens_, then parses rules from that flat list with at_ as the
// cursor; a node is appended only after its children, so every child index is lower than its
// parent's.
class Parser : LineParser {
 public:
  // The dialect is fixed here, before tokenize runs, because what counts as a token differs per
  // dialect.
  explicit Parser(const Preamble& preamble) : LineParser(preamble) { model_.dialect = dialect_of(preamble.keyword); }

  std::expected<Model, ChainedError> run() {
    expect_bare_header("unexpected text after '" + std::string(preamble_.keyword) + "'");
    for_each_body_line([&](std::string_view line) { tokenize(line); });
    // A tokenizer diagnostic stops here, so rules are never parsed from a partial token list.
    if (!diagnostics_.empty()) return finish(std::move(model_));
    // End is pushed after tokenizing so that peek(), which clamps to the last token, returns End
    // for any lookahead past the text; the rule loop then also stops at the first diagnostic.
    tokens_.push_back({Tok::End, {}, preamble_.lines.size() - 1, true});
    while (peek().kind != Tok::End && diagnostics_.empty()) rule();
    return finish(std::move(model_));
  }

 private:
  // ---- tokens
  void tokenize(std::string_view line) {
    // A line starting with the word `title` is the diagram title unless a definition operator
    // follows, so a rule named `title` (`title = ...`) is still read as a rule.
    if (line.starts_with("title") && (line.size() == 5 || is_blank(line[5]))) {
      const std::string_view rest = trim(line.substr(5));
      if (!rest.starts_with("=") && !rest.starts_with("<-") && !rest.starts_with("::=")) {
        model_.title = drop_control_characters(rest);
        return;
      }
    }
    // Stays true until the first token of this line is pushed, which marks that token line_start.
    bool first = true;
    std::size_t i = 0;
    // push also moves i to the token's end, so each branch below only works out where its token
    // stops.
    auto push = [&](Tok kind, std::size_t from, std::size_t to) {
      tokens_.push_back({kind, line.substr(from, to - from), line_, first});
      first = false;
      i = to;
    };
    while (i < line.size()) {
      const char c = line[i];
      if (is_blank(c)) {
        ++i;
        continue;
      }
      const Dialect d = model_.dialect;
      // In ABNF `;` only starts a comment and never becomes a token, so ABNF rules end at the next
      // rule head instead.
      if (d == Dialect::Abnf && c == ';') return;  // a comment to the end of the line
      // `//` ends the line in every dialect; `#` does so only in PEG.
      if ((d == Dialect::Peg && c == '#') || line.substr(i).starts_with("//")) return;
      // An EBNF `(* ... *)` comment must close on the same line, since tokenize sees one line at a
      // time.
      if (d == Dialect::Ebnf && line.substr(i).starts_with("(*")) {
        const std::size_t close = line.find("*)", i + 2);
        if (close == std::string_view::npos) return error(line_, line.substr(i), "unclosed comment");
        i = close + 2;
        continue;
      }
      if (name_start(c)) {
        std::size_t end = i + 1;
        while (end < line.size() && name_byte(line[end])) ++end;
        // A trailing '-' belongs to a following operator, never to the name.
        while (end > i + 1 && line[end - 1] == '-') --end;
        push(Tok::Name, i, end);
      } else if (digit(c)) {
        std::size_t end = i + 1;
        while (end < line.size() && digit(line[end])) ++end;
        // Outside ABNF a run of digits is a Name; in ABNF it is the count that repetition() reads.
        push(d == Dialect::Abnf ? Tok::Number : Tok::Name, i, end);
      } else if (c == '"' || c == '\'') {
        // A backslash skips the next byte in every dialect except ABNF, so an escaped quote does
        // not end the string.
        std::size_t end = i + 1;
        while (end < line.size() && line[end] != c) end += line[end] == '\\' && d != Dialect::Abnf ? 2 : 1;
        if (end >= line.size()) return error(line_, line.substr(i), "unclosed string");
        // The token keeps both quotes; unquote strips them when the node is made.
        push(Tok::String, i, end + 1);
      } else if (d == Dialect::Peg && c == '[') {
        std::size_t end = i + 1;
        while (end < line.size() && line[end] != ']') end += line[end] == '\\' ? 2 : 1;
        if (end >= line.size()) return error(line_, line.substr(i), "unclosed character class");
        push(Tok::Class, i, end + 1);
      } else if (d == Dialect::Abnf && c == '%') {
        std::size_t end = i + 1;
        while (end < line.size() && (name_byte(line[end]) || line[end] == '.')) ++end;
        push(Tok::Class, i, end);
      } else if (d == Dialect::Abnf && c == '<') {
        const std::size_t close = line.find('>', i);
        if (close == std::string_view::npos) return error(line_, line.substr(i), "unclosed prose value");
        push(Tok::Special, i, close + 1);
      } else if (d == Dialect::Ebnf && c == '?' && (i == 0 || is_blank(line[i - 1])) && i + 1 < line.size() &&
                 is_blank(line[i + 1]) && line.find('?', i + 1) != std::string_view::npos &&
                 is_blank(line[line.find('?', i + 1) - 1])) {
        // `? text ?` is a special sequence; `a?` (no blank before) is an optional.
        push(Tok::Special, i, line.find('?', i + 1) + 1);
      } else if (line.substr(i).starts_with("::=")) {
        // `::=` is tried before the single `:` and `=` branches so it stays one Define token.
        push(Tok::Define, i, i + 3);
      } else if (line.substr(i).starts_with("<-") && d != Dialect::Abnf) {
        // Outside ABNF `<-` is a Define; in ABNF `<` has already been taken as the start of prose.
        push(Tok::Define, i, i + 2);
      } else if (line.substr(i).starts_with("=/") && d == Dialect::Abnf) {
        // `=/` is tried before `=` so it stays one token, which rule() compares against to spot an
        // incremental definition.
        push(Tok::Define, i, i + 2);
      } else if (c == '=' || (c == ':' && d == Dialect::Ebnf)) {
        // In EBNF a bare `:` also defines a rule.
        push(Tok::Define, i, i + 1);
      } else if (std::string_view("()[]{}|/*+?!&,;.-").find(c) != std::string_view::npos) {
        // Each of these is a one-byte Punct; '-' reaches here only when it was not taken into a
        // name.
        push(Tok::Punct, i, i + 1);
      } else {
        // Any other byte stops tokenizing of this line with a diagnostic.
        return error(line_, line.substr(i), "unexpected character '" + std::string(line.substr(i, 1)) + "'");
      }
    }
  }

  // Clamps to the last token, which is End once run() has pushed it, so lookahead never reads past
  // the vector.
  const Token& peek(std::size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
  bool is(char c) const { return peek().kind == Tok::Punct && peek().text.size() == 1 && peek().text[0] == c; }
  // A new rule begins only at a Name that opens its source line and is directly followed by a
  // Define; this is what lets rules leave out `;`.
  bool starts_rule() const { return peek().kind == Tok::Name && peek().line_start && peek(1).kind == Tok::Define; }

  // End has no text of its own, so the error points just past the end of the line of the last real
  // token, or of the header line when there are no real tokens.
  void fail_at(const Token& token, std::string message) {
    if (token.kind == Tok::End) {
      const std::size_t last = tokens_.size() >= 2 ? tokens_[tokens_.size() - 2].line : preamble_.header_line;
      const std::string_view line = preamble_.lines[last];
      return error(last, line.substr(line.size()), std::move(message));
    }
    error(token.line, token.text, std::move(message));
  }

  // ---- rules
  void rule() {
    const Token name = peek();
    if (name.kind != Tok::Name || peek(1).kind != Tok::Define) {
      return fail_at(name, "expected a rule 'name " + std::string(define_word()) + " ...' at '" + std::string(name.text) + "'");
    }
    // Checked before the body is parsed, so at most kMaxRules rules are stored.
    if (model_.rules.size() == kMaxRules) return limit(name.line, name.text, errors::too_many("rules", kMaxRules));
    // Read before at_ moves past the name and the operator.
    const bool incremental = peek(1).text == "=/";
    at_ += 2;
    const auto body = expression(0);
    if (!body) return;
    // A rule ends at `;` (in EBNF also at `.`) or, with no terminator, at End or the next rule
    // head; any other token is an error.
    if (is(';') || (model_.dialect == Dialect::Ebnf && is('.'))) {
      ++at_;
    } else if (peek().kind != Tok::End && !starts_rule()) {
      return fail_at(peek(), "unexpected '" + std::string(peek().text) + "' in rule '" + std::string(name.text) + "'");
    }
    // ABNF's `=/` adds alternatives to a rule defined earlier.
    if (incremental) {
      // `=/` joins the earlier rule's body and the new one in a Choice; if no earlier rule has
      // that name, the rule is added as a new one below.
      for (Rule& earlier : model_.rules) {
        if (earlier.name != name.text) continue;
        const auto both = node(NodeKind::Choice, {}, {earlier.body, *body});
        // If the node limit is hit, the earlier body is kept as it was.
        if (both) earlier.body = *both;
        return;
      }
    }
    // Names are not checked for duplicates, so a second plain definition is stored as a separate
    // rule.
    model_.rules.push_back({drop_control_characters(name.text), *body});
  }

  // Used only in the error for a missing rule head: PEG shows `<-`, every other dialect `=`.
  std::string_view define_word() const {
    switch (model_.dialect) {
      case Dialect::Peg: return "<-";
      case Dialect::Ebnf: return "=";
      default: return "=";
    }
  }

  // `weights_` counts the boxes and branches a node draws, copies included, so shared copies
  // (ABNF's `8(8(8(...)))`) cannot make the drawing grow past the node limit either.
  std::optional<std::size_t> node(NodeKind kind, std::string text = {}, std::vector<std::size_t> children = {}) {
    // Weight is 1 plus each child's weight, capped at kMaxNodes + 1 so the sum cannot overflow;
    // e.g. `3DIGIT` makes a Sequence holding one Terminal three times, weight 1 + 3 = 4, though
    // only two nodes are stored.
    std::size_t weight = 1;
    for (std::size_t child : children) weight = std::min(weight + weights_[child], kMaxNodes + 1);
    if (model_.nodes.size() >= kMaxNodes || weight > kMaxNodes) {
      // over_limit_ keeps the limit message from repeating while the failure unwinds through the
      // callers.
      if (!over_limit_) limit(peek().line, peek().text, errors::too_many("railroad nodes", kMaxNodes));
      over_limit_ = true;
      return std::nullopt;
    }
    model_.nodes.push_back({kind, std::move(text), std::move(children)});
    weights_.push_back(weight);
    return model_.nodes.size() - 1;
  }

  // A sequence or choice of one is just its element.
  std::optional<std::size_t> group(NodeKind kind, std::vector<std::size_t> parts) {
    // So `(a)` or a one-argument sequence() adds no node and returns a's own index.
    if (parts.size() == 1) return parts.front();
    return node(kind, {}, std::move(parts));
  }

  // `,` ends an expression so call arguments can be split; in EBNF a `,` between items is consumed
  // inside expression() before this is asked.
  bool ends_expression() const {
    return peek().kind == Tok::End || starts_rule() || is(';') || is(')') || is(']') || is('}') || is(',') ||
           (model_.dialect == Dialect::Ebnf && is('.'));
  }

  // `|` separates alternatives in every dialect; ABNF and PEG also accept `/`.
  bool is_alternative() const {
    switch (model_.dialect) {
      case Dialect::Ebnf: return is('|');
      case Dialect::Abnf:
      case Dialect::Peg: return is('/') || is('|');
      case Dialect::Calls: return is('|');
    }
    return false;
  }

  // Gathers alternatives, each a sequence of items, and collapses one-element groups: `a` alone
  // returns a's node, while `a b | c` returns Choice(Sequence(a, b), c).
  std::optional<std::size_t> expression(std::size_t depth) {
    if (depth >= kMaxDepth) {
      if (!over_limit_) limit(peek().line, peek().text, errors::nested_too_deeply("railroad expressions", kMaxDepth));
      over_limit_ = true;
      return std::nullopt;
    }
    std::vector<std::size_t> alternatives;
    while (true) {
      std::vector<std::size_t> items;
      while (!ends_expression() && !is_alternative()) {
        const auto item = model_.dialect == Dialect::Calls ? call(depth + 1) : element(depth + 1);
        if (!item) return std::nullopt;
        items.push_back(*item);
        // EBNF's `,` between items is optional, so `a, b` and `a b` give the same sequence.
        if (model_.dialect == Dialect::Ebnf && is(',')) ++at_;
      }
      // An empty alternative, as in `| a` or `a |`, becomes a Skip node; an expression with
      // nothing at all is an error.
      if (items.empty()) {
        if (is_alternative() || alternatives.size() > 0) {
          const auto skip = node(NodeKind::Skip);
          if (!skip) return std::nullopt;
          items.push_back(*skip);
        } else {
          fail_at(peek(), peek().kind == Tok::End ? "expected an expression at the end of the text"
                                                   : "expected an expression at '" + std::string(peek().text) + "'");
          return std::nullopt;
        }
      }
      const auto sequence = group(NodeKind::Sequence, std::move(items));
      if (!sequence) return std::nullopt;
      alternatives.push_back(*sequence);
      if (!is_alternative()) break;
      // Consumes the separator before reading the next alternative.
      ++at_;
    }
    return group(NodeKind::Choice, std::move(alternatives));
  }

  bool expect(char c) {
    if (is(c)) {
      ++at_;
      return true;
    }
    fail_at(peek(), peek().kind == Tok::End ? "expected '" + std::string(1, c) + "' at the end of the text"
                                            : "expected '" + std::string(1, c) + "' at '" + std::string(peek().text) + "'");
    return false;
  }

  // Drops the first and last byte, which are the quotes, and keeps the byte after each backslash
  // unless that backslash sits right before the closing quote.
  static std::string unquote(std::string_view text) {
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      out += text[i];
    }
    return drop_control_characters(out);
  }

  // ---- EBNF, ABNF and PEG elements
  std::optional<std::size_t> element(std::size_t depth) {
    // PEG lookahead `!a` or `&a` becomes one Special box whose text names the operand, e.g. `!"x"`
    // is drawn as `? !"x" ?`.
    if (model_.dialect == Dialect::Peg && (is('!') || is('&'))) {
      const std::string op(peek().text);
      ++at_;
      const auto operand = postfixed(depth);
      if (!operand) return std::nullopt;
      return node(NodeKind::Special, "? " + op + describe(model_, *operand) + " ?");
    }
    // In ABNF a leading number or `*` starts a repetition prefix.
    if (model_.dialect == Dialect::Abnf && (peek().kind == Tok::Number || is('*'))) return repetition(depth);
    return postfixed(depth);
  }

  std::optional<std::size_t> postfixed(std::size_t depth) {
    const auto item = primary(depth);
    // ABNF has no postfix operators, so its items are returned as read.
    if (!item || model_.dialect == Dialect::Abnf) return item;
    // A run of operators (`a+?`, `a**`) folds into one, so no run deepens the tree.
    std::optional<NodeKind> kind;
    while (is('*') || is('+') || is('?')) {
      const char c = peek().text[0];
      ++at_;
      const NodeKind next = c == '*' ? NodeKind::ZeroOrMore : c == '+' ? NodeKind::OneOrMore : NodeKind::Optional;
      // A mixed run becomes ZeroOrMore: `a+?` gives ZeroOrMore, while `a++` stays OneOrMore.
      kind = !kind || *kind == next ? next : NodeKind::ZeroOrMore;
    }
    if (!kind) return item;
    return node(*kind, {}, {*item});
  }

  // Reads ABNF prefixes `n`, `n*m`, `*m`, `n*` and `*`; a missing low count means 0, and a missing
  // high count after `*` means no upper bound.
  std::optional<std::size_t> repetition(std::size_t depth) {
    auto number = [&]() -> std::optional<std::size_t> {
      if (peek().kind != Tok::Number) return std::nullopt;
      std::size_t value = 0;
      const auto [ptr, status] = std::from_chars(peek().text.data(), peek().text.data() + peek().text.size(), value);
      ++at_;
      // A count too large for size_t becomes SIZE_MAX, which the branches below treat as a count
      // above kMaxCopies.
      if (status != std::errc()) return SIZE_MAX;
      return value;
    };
    const auto low = number();
    std::optional<std::size_t> high = low;
    bool starred = false;
    if (is('*')) {
      ++at_;
      starred = true;
      high = number();
    }
    const auto item = primary(depth);
    if (!item) return std::nullopt;
    const std::size_t min = low.value_or(0);
    // Exact counts: `1a` is a itself, `0a` draws a Skip, `9a` and above draw OneOrMore, and `3a`
    // is a Sequence holding the same child index three times.
    if (!starred) {
      if (min == 1) return item;
      if (min == 0) return node(NodeKind::Skip);
      if (min > kMaxCopies) return node(NodeKind::OneOrMore, {}, {*item});
      std::vector<std::size_t> copies(min, *item);
      return node(NodeKind::Sequence, {}, std::move(copies));
    }
    // `*1a` and `0*1a` are Optional and `1*1a` is a itself; a larger or missing upper bound gives
    // ZeroOrMore when the low count is 0 and OneOrMore otherwise, e.g. `2*4a` is OneOrMore.
    if (high && *high <= 1) return min == 1 ? item : node(NodeKind::Optional, {}, {*item});
    return node(min == 0 ? NodeKind::ZeroOrMore : NodeKind::OneOrMore, {}, {*item});
  }

  std::optional<std::size_t> primary(std::size_t depth) {
    const Token token = peek();
    switch (token.kind) {
      case Tok::Name:
        ++at_;
        return node(NodeKind::NonTerminal, drop_control_characters(token.text));
      case Tok::String:
        ++at_;
        return node(NodeKind::Terminal, unquote(token.text));
      case Tok::Class:
        ++at_;
        return node(NodeKind::Terminal, drop_control_characters(token.text));
      case Tok::Special:
        ++at_;
        return node(NodeKind::Special, drop_control_characters(token.text));
      default:
        break;
    }
    // In PEG a `.` is a Terminal of its own.
    if (model_.dialect == Dialect::Peg && is('.')) {
      ++at_;
      return node(NodeKind::Terminal, ".");
    }
    // Parentheses group in every dialect; `[ ]` is Optional except in PEG, where `[` already
    // starts a Class token, and `{ }` is ZeroOrMore except in PEG and ABNF.
    for (const auto& [open, close, kind] : {std::tuple{'(', ')', NodeKind::Sequence}, std::tuple{'[', ']', NodeKind::Optional},
                                           std::tuple{'{', '}', NodeKind::ZeroOrMore}}) {
      if (!is(open) || (open != '(' && model_.dialect == Dialect::Peg) || (open == '{' && model_.dialect == Dialect::Abnf)) {
        continue;
      }
      ++at_;
      const auto inner = expression(depth + 1);
      if (!inner || !expect(close)) return std::nullopt;
      // A parenthesised group adds no node of its own; its inner expression is returned as is.
      return kind == NodeKind::Sequence ? inner : node(kind, {}, {*inner});
    }
    fail_at(token, token.kind == Tok::End ? "expected an element at the end of the text"
                                          : "unexpected '" + std::string(token.text) + "'");
    return std::nullopt;
  }

  // ---- the function-call form
  std::optional<std::size_t> call(std::size_t depth) {
    if (depth >= kMaxDepth) {
      if (!over_limit_) limit(peek().line, peek().text, errors::nested_too_deeply("railroad expressions", kMaxDepth));
      over_limit_ = true;
      return std::nullopt;
    }
    const Token token = peek();
    // A bare quoted string is a Terminal without a terminal() call.
    if (token.kind == Tok::String) {
      ++at_;
      return node(NodeKind::Terminal, unquote(token.text));
    }
    if (token.kind != Tok::Name) {
      fail_at(token, token.kind == Tok::End ? "expected a call at the end of the text"
                                            : "expected a call such as sequence(...) at '" + std::string(token.text) + "'");
      return std::nullopt;
    }
    ++at_;
    // A name not followed by `(` is a NonTerminal reference, so `sequence(a, "x")` mixes a
    // reference and a terminal.
    if (!is('(')) return node(NodeKind::NonTerminal, drop_control_characters(token.text));
    ++at_;
    const std::string_view name = token.text;
    // terminal(), nonterminal() and comment()/special() take exactly one quoted string and then
    // `)`.
    auto text_argument = [&](NodeKind kind) -> std::optional<std::size_t> {
      if (peek().kind != Tok::String) {
        fail_at(peek(), "expected a quoted text in " + std::string(name) + "(...)");
        return std::nullopt;
      }
      std::string text = unquote(peek().text);
      ++at_;
      if (!expect(')')) return std::nullopt;
      return node(kind, std::move(text));
    };
    if (name == "terminal") return text_argument(NodeKind::Terminal);
    if (name == "nonterminal" || name == "nonTerminal") return text_argument(NodeKind::NonTerminal);
    if (name == "comment" || name == "special") return text_argument(NodeKind::Special);
    NodeKind kind;
    // Several names map to one kind; `stack` is read as a plain Sequence.
    if (name == "sequence" || name == "seq" || name == "stack") {
      kind = NodeKind::Sequence;
    } else if (name == "choice" || name == "alt") {
      kind = NodeKind::Choice;
    } else if (name == "optional" || name == "opt") {
      kind = NodeKind::Optional;
    } else if (name == "zeroOrMore" || name == "many") {
      kind = NodeKind::ZeroOrMore;
    } else if (name == "oneOrMore" || name == "many1") {
      kind = NodeKind::OneOrMore;
    } else if (name == "skip") {
      if (!expect(')')) return std::nullopt;
      return node(NodeKind::Skip);
    } else {
      fail_at(token, "unknown railroad function '" + std::string(name) + "'");
      return std::nullopt;
    }
    std::vector<std::size_t> arguments;
    // Arguments are separated by commas, and a trailing comma before `)` is accepted.
    while (!is(')')) {
      const auto argument = call(depth + 1);
      if (!argument) return std::nullopt;
      arguments.push_back(*argument);
      if (!is(',')) break;
      ++at_;
    }
    if (!expect(')')) return std::nullopt;
    // Checked after the `)` is consumed, so `choice()` reports the error at the function name.
    if (arguments.empty()) {
      fail_at(token, std::string(name) + "(...) needs at least one argument");
      return std::nullopt;
    }
    // Sequence and Choice collapse a single argument; the other kinds first wrap several arguments
    // in one Sequence, so `optional(a, b)` is Optional(Sequence(a, b)).
    if (kind == NodeKind::Sequence || kind == NodeKind::Choice) return group(kind, std::move(arguments));
    const auto inner = group(NodeKind::Sequence, std::move(arguments));
    if (!inner) return std::nullopt;
    return node(kind, {}, {*inner});
  }

  Model model_;
  std::vector<Token> tokens_;
  std::vector<std::size_t> weights_;  // parallel to model_.nodes
  // Index of the next unread token in tokens_.
  std::size_t at_ = 0;
  // Set once a node or depth limit is reported, so later failures add no repeat of that message.
  bool over_limit_ = false;
};

// A short text for an expression, for lookahead boxes: names and terminals as written, anything
// larger as an ellipsis.
std::string describe(const Model& model, std::size_t index) {
  const Node& n = model.nodes[index];
  if (n.kind == NodeKind::NonTerminal) return n.text;
  if (n.kind == NodeKind::Terminal) return "\"" + n.text + "\"";
  return "\u2026";
}

}  // namespace

// Each call builds a fresh Parser, so no state carries over between diagrams.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::railroad
