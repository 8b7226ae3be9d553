#pragma once
// The tokenizer loop: one line at a time against a compiled grammar, with the rule stack
// carried from line to line, producing tokens that each know their scopes and style.

#include "grammar.hpp"
#include "regex_scanner.hpp"
#include "theme.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace quillo::highlight {

/// One entry of a token's scope list, with the theme attributes resolved through it.
struct ScopeNode {
  std::shared_ptr<const ScopeNode> parent;
  std::string scope;
  ScopePathView path;  ///< `scope`, linked to the parent's path, for theme matching
  ThemeAttributes attributes;
};
using ScopePtr = std::shared_ptr<const ScopeNode>;

/// A token of one line: bytes [start, end) of the line and the innermost scope entry.
struct LineToken {
  int start = 0;
  int end = 0;
  ScopePtr scopes;
};

class Tokenizer {
 public:
  Tokenizer(const detail::Grammar& grammar, const Theme& theme);
  ~Tokenizer();

  /// Tokenizes the next line of the block. `content` excludes the line's LF. Tokens
  /// cover [0, content.size()) in order; `newline_scopes` receives the scope entry that
  /// covers the LF the grammar sees after the content.
  std::vector<LineToken> tokenize(std::string_view content, ScopePtr* newline_scopes = nullptr);

  /// Forgets the rule stack, so the next line is the first of a new block; what was
  /// learnt about the grammar and theme (scope pushes, scanner results) is kept.
  void restart();

  /// Scope names from outermost to innermost.
  static std::vector<std::string> scope_names(const ScopePtr& scopes);

  struct StateNode;
  using StatePtr = std::shared_ptr<StateNode>;

 private:
  struct LineContext;

  ScopePtr push_scope(const ScopePtr& base, const std::optional<std::string>& scope) const;
  ScopePtr push_one(const ScopePtr& base, std::string_view scope) const;
  StatePtr initial_state();

  bool tokenize_string(LineContext& line, const detail::ScanText& text, bool is_first_line, int line_pos,
                       StatePtr& stack, bool check_while, int capture_depth);
  void check_while_conditions(LineContext& line, const detail::ScanText& text, bool& is_first_line, int& line_pos,
                              StatePtr& stack, int& anchor_position);
  void handle_captures(LineContext& line, const detail::ScanText& text, bool is_first_line, const StatePtr& stack,
                       const detail::CaptureList& captures, const std::vector<detail::CaptureSpan>& indices,
                       int capture_depth);
  detail::ScanStatus match_rule_or_injections(LineContext& line, const detail::ScanText& text, bool is_first_line,
                                              int line_pos, const StatePtr& stack, int anchor_position,
                                              detail::ScanMatch& match, detail::RuleId& matched_rule);
  const detail::RegexScanner& scanner_for(const detail::Rule& rule, const StatePtr& node, bool allow_a, bool allow_g,
                                          bool for_while);

  const detail::Grammar& grammar_;
  const Theme& theme_;
  StatePtr stack_;
  detail::ScanScratch scratch_;
  std::map<std::tuple<detail::RuleId, std::string, int>, std::shared_ptr<const detail::RegexScanner>> resolved_scanners_;
  // Scope entries already made, by parent entry and scope: most pushes repeat one.
  mutable std::unordered_map<std::string, ScopePtr> pushed_scopes_;
  mutable std::string scope_key_;
  std::string line_buffer_;
};

}  // namespace quillo::highlight
