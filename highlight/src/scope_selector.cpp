/*
 * Parses scope selectors into trees and tests them against a stack of scopes. SelectorTokens
 * splits text into words, `L:`/`R:` prefixes and the single characters `, | - ( )`, and skips
 * everything else. SelectorParser turns a run of operands into an all-of node, with `-` for
 * negation and parentheses for alternatives. parse_scope_selectors splits the top level at commas
 * and gives each part a priority from its optional prefix. ScopeSelector::matches then walks the
 * immutable, shared tree.
 */
#include "scope_selector.hpp"

#include <cctype>
#include <optional>

namespace quillo::highlight::detail {

struct ScopeSelector::Node {
  enum class Kind { kPath, kNot, kAll, kAny } kind = Kind::kAll;
  std::vector<std::string> path;                      // kPath
  std::vector<std::shared_ptr<const Node>> children;  // kNot (one), kAll, kAny
};

namespace {

using Node = ScopeSelector::Node;
using NodePtr = std::shared_ptr<const Node>;

// Selectors nest through parentheses; grammars never go deep, hostile ones must not
// exhaust the stack.
constexpr int kMaxSelectorDepth = 64;

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':';
}

class SelectorTokens {
 public:
  explicit SelectorTokens(std::string_view text) : text_(text) { advance(); }
  const std::optional<std::string>& current() const { return current_; }

  void advance() {
    current_.reset();
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // This test runs before the word test, so in `R:source` the prefix is taken as its own token
      // first.
      if ((c == 'L' || c == 'R') && pos_ + 1 < text_.size() && text_[pos_ + 1] == ':') {
        current_ = std::string(text_.substr(pos_, 2));
        pos_ += 2;
        return;
      }
      if (is_word_char(c)) {
        std::size_t start = pos_;
        while (pos_ < text_.size() && (is_word_char(text_[pos_]) || text_[pos_] == '-')) ++pos_;
        current_ = std::string(text_.substr(start, pos_ - start));
        return;
      }
      // Whitespace and any other character outside the token set are skipped.
      ++pos_;
      if (c == ',' || c == '|' || c == '-' || c == '(' || c == ')') {
        current_ = std::string(1, c);
        return;
      }
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<std::string> current_;
};

bool is_identifier(const std::optional<std::string>& token) {
  if (!token) return false;
  for (char c : *token) {
    if (is_word_char(c)) return true;
  }
  return false;
}

class SelectorParser {
 public:
  explicit SelectorParser(SelectorTokens& tokens) : tokens_(tokens) {}

  // Collects operands until one fails to parse, which happens at `,`, `|`, `)` or the end of text.
  // An empty conjunction has no children and so matches every scope stack.
  NodePtr conjunction(int depth) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::kAll;
    while (NodePtr operand = this->operand(depth)) node->children.push_back(std::move(operand));
    return node;
  }

 private:
  const std::optional<std::string>& token() const { return tokens_.current(); }

  NodePtr operand(int depth) {
    // Past the depth limit an operand parses as nothing, which ends the enclosing conjunction.
    if (depth > kMaxSelectorDepth) return nullptr;
    if (token() == "-") {
      tokens_.advance();
      NodePtr negated = operand(depth + 1);
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::kNot;
      // A `-` with nothing after it gives a negation with no child, which node_matches treats as
      // false.
      if (negated) node->children.push_back(std::move(negated));
      return node;
    }
    if (token() == "(") {
      tokens_.advance();
      NodePtr inner = alternatives(depth + 1);
      if (token() == ")") tokens_.advance();
      return inner;
    }
    if (is_identifier(token())) {
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::kPath;
      // Consecutive identifiers form one path, such as `source.js string`, whose elements must
      // appear in that order in the stack.
      do {
        node->path.push_back(*token());
        tokens_.advance();
      } while (is_identifier(token()));
      return node;
    }
    return nullptr;
  }

  NodePtr alternatives(int depth) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::kAny;
    while (true) {
      node->children.push_back(conjunction(depth));
      if (token() != "|" && token() != ",") break;
      // Runs of `|` or `,` collapse, so `(a||b)` has two alternatives.
      do tokens_.advance();
      while (token() == "|" || token() == ",");
    }
    return node;
  }

  SelectorTokens& tokens_;
};

bool path_matches(const std::vector<std::string>& path, const std::vector<std::string_view>& scopes) {
  // Each wanted element must prefix-match a scope after the previous match, with gaps allowed: the
  // path `source string` matches `source.js meta.x string.quoted`.
  if (scopes.size() < path.size()) return false;
  std::size_t next = 0;
  for (const std::string& wanted : path) {
    bool found = false;
    for (; next < scopes.size(); ++next) {
      if (scope_has_prefix(scopes[next], wanted)) {
        ++next;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool node_matches(const Node& node, const std::vector<std::string_view>& scopes) {
  switch (node.kind) {
    case Node::Kind::kPath:
      return path_matches(node.path, scopes);
    case Node::Kind::kNot:
      return !node.children.empty() && !node_matches(*node.children[0], scopes);
    case Node::Kind::kAll:
      for (const NodePtr& child : node.children) {
        if (!node_matches(*child, scopes)) return false;
      }
      return true;
    case Node::Kind::kAny:
      for (const NodePtr& child : node.children) {
        if (node_matches(*child, scopes)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

bool scope_has_prefix(std::string_view scope, std::string_view prefix) {
  // The prefix must cover whole dot-separated segments: `string` matches `string.quoted` but not
  // `strings`. An empty scope never matches.
  if (scope.empty()) return false;
  if (scope == prefix) return true;
  return scope.size() > prefix.size() && scope.starts_with(prefix) && scope[prefix.size()] == '.';
}

bool ScopeSelector::matches(const std::vector<std::string_view>& scopes) const {
  return root_ && node_matches(*root_, scopes);
}

std::vector<PrioritizedSelector> parse_scope_selectors(std::string_view text) {
  std::vector<PrioritizedSelector> result;
  SelectorTokens tokens(text);
  SelectorParser parser(tokens);
  while (tokens.current()) {
    int priority = 0;
    const std::string& token = *tokens.current();
    if (token.size() == 2 && token[1] == ':') {
      // `R:` gives priority 1, `L:` gives -1, and no prefix gives 0.
      priority = token[0] == 'R' ? 1 : token[0] == 'L' ? -1 : 0;
      tokens.advance();
    }
    result.push_back({ScopeSelector(parser.conjunction(0)), priority});
    // Stops at the first top-level token that is not a comma, such as `|` or an unmatched `)`, and
    // leaves the rest unread.
    if (tokens.current() != ",") break;
    tokens.advance();
  }
  return result;
}

}  // namespace quillo::highlight::detail
