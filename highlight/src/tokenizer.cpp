/*
 * Tokenizes text one line per call against a grammar and a theme, keeping the rule stack in
 * `stack_` so each line continues from the previous one. `restart` clears the stack. `tokenize`
 * appends the LF and runs `tokenize_string`, which checks while conditions, then repeatedly takes
 * the earliest match among the current rule's patterns and active injections and pushes, pops or
 * emits tokens. `handle_captures` scopes capture groups and retokenizes those with their own
 * patterns. Scope chains are interned per parent and name, and each carries theme attributes
 * resolved once when it is pushed.
 */
#include "tokenizer.hpp"

namespace quillo::highlight {

using detail::CaptureList;
using detail::CaptureSpan;
using detail::kEndRuleId;
using detail::kWhileRuleId;
using detail::Rule;
using detail::RuleId;
using detail::RuleKind;
using detail::ScanMatch;
using detail::ScanStatus;
using detail::ScanText;

namespace {

// Lines longer than this are not tokenized: they are written in the style of the rule
// they start in, and the state passes through unchanged. Tokenizing is linear in
// practice, but a minified megabyte on one line gains nothing from colours.
constexpr std::size_t kMaxTokenizedLineBytes = 128 * 1024;

// Rules nested deeper than this (a grammar that opens a rule per character, or text
// nested thousands of levels) stop the line instead of growing the stack without bound.
constexpr int kMaxRuleDepth = 1000;

// Captures whose patterns capture again can recurse; grammars nest a few levels at most.
constexpr int kMaxCaptureNesting = 32;

// Remembered scope pushes per block; past this many the memo starts over, so a block
// with ever new scope paths keeps bounded memory.
constexpr std::size_t kMaxRememberedScopes = 20'000;

// Back-referenced end patterns are compiled per distinct captured text; a block that
// produces more than this many starts over with an empty cache.
constexpr std::size_t kMaxResolvedScanners = 256;

}  // namespace

// One frame of the rule stack. `enter_pos` and `anchor_pos` are positions on the current line, -1
// once a new line starts, and `anchor_pos` is the anchor restored when this frame pops.
// `begin_rule_captured_eol` makes position 0 of the next line an anchor, `end_rule` holds the end
// pattern text resolved from back references, and `depth` counts frames from the root at 1.
struct Tokenizer::StateNode {
  StatePtr parent;
  RuleId rule_id = 0;
  int enter_pos = -1;
  int anchor_pos = -1;
  bool begin_rule_captured_eol = false;
  std::optional<std::string> end_rule;
  ScopePtr name_scopes;
  ScopePtr content_scopes;
  int depth = 1;
};

// `steps_left` is the match-attempt budget, shared with nested capture tokenization because the
// context is passed down; `gave_up` stops all further matching on the line.
struct Tokenizer::LineContext {
  std::vector<LineToken> tokens;
  int last_end = 0;
  int steps_left = 0;
  bool gave_up = false;

  // Emits the span from the last emitted end to `end`; calls that do not move forward do nothing,
  // so tokens stay contiguous from 0 and callers may produce at the same position repeatedly.
  void produce(const ScopePtr& scopes, int end) {
    if (last_end >= end) return;
    tokens.push_back({last_end, end, scopes});
    last_end = end;
  }
};

namespace {

using StatePtr = Tokenizer::StatePtr;

StatePtr push_state(const StatePtr& parent, RuleId rule, int enter, int anchor, bool captured_eol,
                    std::optional<std::string> end_rule, ScopePtr name, ScopePtr content) {
  auto node = std::make_shared<Tokenizer::StateNode>();
  node->parent = parent;
  node->rule_id = rule;
  node->enter_pos = enter;
  node->anchor_pos = anchor;
  node->begin_rule_captured_eol = captured_eol;
  node->end_rule = std::move(end_rule);
  node->name_scopes = std::move(name);
  node->content_scopes = std::move(content);
  node->depth = parent ? parent->depth + 1 : 1;
  return node;
}

// Returns the node itself when nothing changes; otherwise a new frame with the same parent,
// leaving the old node intact for anyone holding it.
StatePtr with_content_scopes(const StatePtr& node, ScopePtr content) {
  if (node->content_scopes == content) return node;
  return push_state(node->parent, node->rule_id, node->enter_pos, node->anchor_pos, node->begin_rule_captured_eol,
                    node->end_rule, node->name_scopes, std::move(content));
}

// Copies the whole frame rather than editing it in place.
StatePtr with_end_rule(const StatePtr& node, std::string end_rule) {
  if (node->end_rule == end_rule) return node;
  auto copy = std::make_shared<Tokenizer::StateNode>(*node);
  copy->end_rule = std::move(end_rule);
  return copy;
}

// Looks down from `from` through frames entered at the same position as `other` and reports
// whether one runs the same rule, meaning a begin rule was re-entered without consuming input; a
// frame entered elsewhere ends the walk.
bool has_same_rule_as(const StatePtr& from, const StatePtr& other) {
  for (const Tokenizer::StateNode* node = from.get(); node && node->enter_pos == other->enter_pos;
       node = node->parent.get()) {
    if (node->rule_id == other->rule_id) return true;
  }
  return false;
}

// Scope chains link innermost to outermost; the result is reversed to outermost first, the order
// selectors expect.
std::vector<std::string_view> scope_list(const ScopePtr& scopes) {
  std::vector<std::string_view> out;
  for (const ScopeNode* node = scopes.get(); node; node = node->parent.get()) out.push_back(node->scope);
  return {out.rbegin(), out.rend()};
}

// Drops a long chain iteratively: the default destructor would recurse once per node.
template <typename Node>
void release_chain(std::shared_ptr<Node> node) {
  while (node && node.use_count() == 1) {
    auto parent = std::move(const_cast<std::shared_ptr<Node>&>(node->parent));
    node = std::move(parent);
  }
}

}  // namespace

Tokenizer::Tokenizer(const detail::Grammar& grammar, const Theme& theme) : grammar_(grammar), theme_(theme) {}

Tokenizer::~Tokenizer() {
  pushed_scopes_.clear();
  release_chain(std::move(stack_));
}

// With no stack, the next `tokenize` starts from the root and treats its line as the first.
void Tokenizer::restart() { release_chain(std::move(stack_)); }

std::vector<std::string> Tokenizer::scope_names(const ScopePtr& scopes) {
  std::vector<std::string> out;
  for (std::string_view s : scope_list(scopes)) out.emplace_back(s);
  return out;
}

// Interns one scope level above `base`. The key is the parent node's address followed by the name,
// and the cached node owns that parent, so the address cannot be reused while the entry exists and
// equal paths give the same pointer. Attributes start from the parent's (theme defaults at the
// root), and only what the theme's match sets replaces them: a red parent with a bold-only match
// gives red bold.
ScopePtr Tokenizer::push_one(const ScopePtr& base, std::string_view scope) const {
  const ScopeNode* parent = base.get();
  // The key is built in a kept buffer: most pushes find their entry and allocate nothing.
  std::string& key = scope_key_;
  key.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
  key += scope;
  if (auto it = pushed_scopes_.find(key); it != pushed_scopes_.end()) return it->second;
  // Clearing drops only the memo; nodes already handed out stay alive through their holders.
  if (pushed_scopes_.size() >= kMaxRememberedScopes) pushed_scopes_.clear();
  auto node = std::make_shared<ScopeNode>();
  node->parent = base;
  node->scope = std::string(scope);
  // The path views point into this node and its parent, which it owns, so they stay valid as long
  // as the node does.
  node->path = ScopePathView{node->scope, base ? &base->path : nullptr};
  ThemeAttributes attributes = base ? base->attributes : theme_.defaults();
  if (auto matched = theme_.match(node->path)) {
    if (matched->font_style != kFontStyleNotSet) attributes.font_style = matched->font_style;
    if (matched->foreground != 0) attributes.foreground = matched->foreground;
    if (matched->background != 0) attributes.background = matched->background;
  }
  node->attributes = attributes;
  pushed_scopes_.emplace(key, node);
  return node;
}

// No name leaves `base` as is; a space-separated name pushes one level per word, so "a b" yields
// the chain a, then b.
ScopePtr Tokenizer::push_scope(const ScopePtr& base, const std::optional<std::string>& scope) const {
  if (!scope) return base;
  std::string_view rest = *scope;
  if (rest.find(' ') == std::string_view::npos) return push_one(base, rest);
  ScopePtr current = base;
  while (true) {
    std::size_t space = rest.find(' ');
    current = push_one(current, rest.substr(0, space));
    if (space == std::string_view::npos) return current;
    rest.remove_prefix(space + 1);
  }
}

StatePtr Tokenizer::initial_state() {
  // The root rule's name is resolved with no line text and no captures, falling back to "unknown".
  auto root_name = grammar_.rule(grammar_.root_rule()).name.resolve({}, nullptr);
  ScopePtr root = push_one(nullptr, root_name ? *root_name : "unknown");
  return push_state(nullptr, grammar_.root_rule(), -1, -1, false, std::nullopt, root, root);
}

std::vector<LineToken> Tokenizer::tokenize(std::string_view content, ScopePtr* newline_scopes) {
  // The first line after a start or restart is the one passed on as `allow_a` to the scanners.
  bool is_first_line = !stack_;
  if (!stack_) {
    stack_ = initial_state();
  } else {
    // Positions recorded on the previous line mean nothing on this one; the reset edits the
    // existing frames in place.
    for (StateNode* node = stack_.get(); node; node = node->parent.get()) {
      node->enter_pos = -1;
      node->anchor_pos = -1;
    }
  }
  // Grammars see each line with its LF; the copy goes into a kept buffer.
  std::string& text = line_buffer_;
  text.assign(content);
  text += '\n';
  const int line_length = static_cast<int>(text.size());
  LineContext line;
  if (resolved_scanners_.size() > kMaxResolvedScanners) {
    // Cached results are keyed by scanner; drop them with the scanners they belong to.
    resolved_scanners_.clear();
    scratch_.forget_results();
  }

  // An over-long line becomes one token in the current content scopes, and the stack stays as it
  // was.
  if (content.size() > kMaxTokenizedLineBytes) {
    line.produce(stack_->content_scopes, line_length);
  } else {
    // The budget grows with the line: a 100-byte line, 101 with its LF, allows 4 * 101 + 10000 =
    // 10404 match attempts.
    line.steps_left = 4 * line_length + 10'000;
    ScanText scan{text, scratch_.next_text_id(), detail::ByteSet::of(text)};
    tokenize_string(line, scan, is_first_line, 0, stack_, true, 0);
  }

  // The token that holds only the LF is not part of the content.
  if (!line.tokens.empty() && line.tokens.back().start == line_length - 1) {
    // The scopes of the LF-only token are what the caller receives as the line-end scopes.
    if (newline_scopes) *newline_scopes = line.tokens.back().scopes;
    line.tokens.pop_back();
  } else if (newline_scopes) {
    *newline_scopes = line.tokens.empty() ? stack_->content_scopes : line.tokens.back().scopes;
  }
  // The fallback token is clipped to the content below; for an empty line it becomes 0..0 and is
  // erased, so the result is empty.
  if (line.tokens.empty()) {
    line.tokens.push_back({0, line_length, stack_->content_scopes});
  }
  const int content_length = line_length - 1;
  // Tokens running into the LF are cut back to the content, and any left empty are dropped.
  std::erase_if(line.tokens, [&](LineToken& token) {
    token.end = std::min(token.end, content_length);
    return token.start >= token.end;
  });
  return std::move(line.tokens);
}

// Frames whose end or while pattern was resolved from back references need a scanner built for
// that text; all others use the grammar's shared scanners. The flags map to bits (allow_g 1,
// allow_a 2, for_while 4), so a first-line while check at the anchor is variant 7, cached
// separately. The returned reference lives until `tokenize` clears the cache.
const detail::RegexScanner& Tokenizer::scanner_for(const Rule& rule, const StatePtr& node, bool allow_a, bool allow_g,
                                                   bool for_while) {
  bool resolved = node && node->end_rule &&
                  (for_while ? rule.kind == RuleKind::kBeginWhile : rule.kind == RuleKind::kBeginEnd);
  if (!resolved) return for_while ? grammar_.while_scanner(rule, allow_a, allow_g) : grammar_.scanner(rule, allow_a, allow_g);
  int variant = (allow_a ? 2 : 0) + (allow_g ? 1 : 0) + (for_while ? 4 : 0);
  auto key = std::make_tuple(rule.id, *node->end_rule, variant);
  auto it = resolved_scanners_.find(key);
  if (it == resolved_scanners_.end()) {
    it = resolved_scanners_
             .emplace(key, grammar_.scanner_with_end(rule, *node->end_rule, for_while, allow_a, allow_g))
             .first;
  }
  return *it->second;
}

ScanStatus Tokenizer::match_rule_or_injections(LineContext& line, const ScanText& text, bool is_first_line,
                                               int line_pos, const StatePtr& stack, int anchor_position,
                                               ScanMatch& match, RuleId& matched_rule) {
  const Rule& rule = grammar_.prepared(grammar_.rule(stack->rule_id));
  // `\G` is allowed only at the anchor position.
  bool allow_g = line_pos == anchor_position;
  ScanStatus status = scanner_for(rule, stack, is_first_line, allow_g, false).find_next(text, line_pos, scratch_, match);
  if (status == ScanStatus::kGaveUp) return status;
  if (status == ScanStatus::kMatch) matched_rule = rule.source_rule_ids[match.pattern_index];

  const auto& injections = grammar_.injections();
  if (injections.empty()) return status;
  std::vector<std::string_view> scopes = scope_list(stack->content_scopes);
  ScanMatch best;
  RuleId best_rule = 0;
  int best_priority = 0;
  bool found = false;
  // Among injections whose selector accepts the current scope list, the earliest match wins, and
  // the first one listed wins a tie whatever its priority; a match right at `line_pos` cannot be
  // beaten, so the search stops there.
  for (const detail::Injection& injection : injections) {
    if (!injection.selector.matches(scopes)) continue;
    const Rule& injected = grammar_.prepared(grammar_.rule(injection.rule_id));
    ScanMatch candidate;
    ScanStatus s = grammar_.scanner(injected, is_first_line, allow_g).find_next(text, line_pos, scratch_, candidate);
    if (s == ScanStatus::kGaveUp) return s;
    if (s != ScanStatus::kMatch) continue;
    if (found && candidate.captures[0].start >= best.captures[0].start) continue;
    best_rule = injected.source_rule_ids[candidate.pattern_index];
    best = std::move(candidate);
    best_priority = injection.priority;
    found = true;
    if (best.captures[0].start == line_pos) break;
  }
  (void)line;
  if (!found) return status;
  // The injection replaces the rule's match when the rule found nothing or matched later; at the
  // same start only an `L:` injection wins. Example: with both at position 5, the injection wins
  // only with priority -1.
  if (status != ScanStatus::kMatch || best.captures[0].start < match.captures[0].start ||
      (best_priority == -1 && best.captures[0].start == match.captures[0].start)) {
    match = std::move(best);
    matched_rule = best_rule;
    return ScanStatus::kMatch;
  }
  return status;
}

void Tokenizer::check_while_conditions(LineContext& line, const ScanText& text, bool& is_first_line, int& line_pos,
                                       StatePtr& stack, int& anchor_position) {
  // A begin match that ran to the end of the previous line makes position 0 an anchor.
  anchor_position = stack->begin_rule_captured_eol ? 0 : -1;
  std::vector<StatePtr> while_nodes;
  // Frames are collected innermost first and checked from the back, so outer while conditions are
  // tested before inner ones.
  for (StatePtr node = stack; node; node = node->parent) {
    if (grammar_.rule(node->rule_id).kind == RuleKind::kBeginWhile) while_nodes.push_back(node);
  }
  while (!while_nodes.empty()) {
    StatePtr node = std::move(while_nodes.back());
    while_nodes.pop_back();
    const Rule& rule = grammar_.rule(node->rule_id);
    ScanMatch match;
    ScanStatus status = scanner_for(rule, node, is_first_line, line_pos == anchor_position, true)
                            .find_next(text, line_pos, scratch_, match);
    if (status == ScanStatus::kGaveUp) {
      line.gave_up = true;
      return;
    }
    // A failing while condition pops that frame and everything inside it, and checking stops.
    if (status == ScanStatus::kNoMatch) {
      stack = node->parent;
      return;
    }
    line.produce(node->content_scopes, match.captures[0].start);
    // The while match is emitted in the frame's content scopes, with the rule's end_captures
    // applied.
    handle_captures(line, text, is_first_line, node, rule.end_captures, match.captures, 0);
    line.produce(node->content_scopes, match.captures[0].end);
    anchor_position = match.captures[0].end;
    if (match.captures[0].end > line_pos) {
      line_pos = match.captures[0].end;
      is_first_line = false;
    }
  }
}

// Returns false only when the budget or a scanner gave up. Retokenized captures pass `check_while`
// as false, so while conditions are checked only once per line.
bool Tokenizer::tokenize_string(LineContext& line, const ScanText& text, bool is_first_line, int line_pos,
                                StatePtr& stack, bool check_while, int capture_depth) {
  const int line_length = static_cast<int>(text.bytes.size());
  int anchor_position = -1;
  if (check_while) {
    check_while_conditions(line, text, is_first_line, line_pos, stack, anchor_position);
    // After giving up, the rest of the line keeps the current content scopes.
    if (line.gave_up) {
      line.produce(stack->content_scopes, line_length);
      return false;
    }
  }
  ScanMatch match;
  while (true) {
    RuleId matched_rule = 0;
    ScanStatus status =
        line.gave_up || --line.steps_left < 0
            ? ScanStatus::kGaveUp
            : match_rule_or_injections(line, text, is_first_line, line_pos, stack, anchor_position, match, matched_rule);
    if (status != ScanStatus::kMatch) {
      if (status == ScanStatus::kGaveUp) line.gave_up = true;
      line.produce(stack->content_scopes, line_length);
      return status == ScanStatus::kNoMatch;
    }
    const std::vector<CaptureSpan>& captures = match.captures;
    const bool has_advanced = captures[0].end > line_pos;

    if (matched_rule == kEndRuleId) {
      const Rule& popped_rule = grammar_.rule(stack->rule_id);
      line.produce(stack->content_scopes, captures[0].start);
      // The end delimiter and its captures take the rule's name scopes, not its content name.
      stack = with_content_scopes(stack, stack->name_scopes);
      handle_captures(line, text, is_first_line, stack, popped_rule.end_captures, captures, capture_depth);
      line.produce(stack->content_scopes, captures[0].end);
      StatePtr popped = stack;
      stack = stack->parent;
      // Popping restores the anchor the frame recorded when it was pushed.
      anchor_position = popped->anchor_pos;
      if (!has_advanced && popped->enter_pos == line_pos) {
        // Pushed and popped without consuming input: keep the rule and end the line.
        stack = popped;
        line.produce(stack->content_scopes, line_length);
        return true;
      }
    } else {
      const Rule& rule = grammar_.prepared(grammar_.rule(matched_rule));
      line.produce(stack->content_scopes, captures[0].start);
      StatePtr before_push = stack;
      // Name scopes come from the begin match and are computed before the depth check.
      ScopePtr name_scopes = push_scope(stack->content_scopes, rule.name.resolve(text.bytes, &captures));
      // At the depth limit the rule is not pushed, and the rest of the line keeps the current
      // scopes.
      if (stack->depth >= kMaxRuleDepth) {
        line.produce(stack->content_scopes, line_length);
        return true;
      }
      // `captures[0].end == line_length` means the begin match consumed the LF.
      stack = push_state(stack, matched_rule, line_pos, anchor_position, captures[0].end == line_length, std::nullopt,
                         name_scopes, name_scopes);
      if (rule.kind == RuleKind::kBeginEnd || rule.kind == RuleKind::kBeginWhile) {
        // Begin captures are handled before the content name is pushed, so the begin delimiter
        // gets only the name scope.
        handle_captures(line, text, is_first_line, stack, rule.begin_captures, captures, capture_depth);
        line.produce(stack->content_scopes, captures[0].end);
        anchor_position = captures[0].end;
        ScopePtr content = push_scope(name_scopes, rule.content_name.resolve(text.bytes, &captures));
        stack = with_content_scopes(stack, std::move(content));
        // The end pattern is rewritten with this begin match's captured text and stored in the
        // frame, where `scanner_for` picks it up.
        if (rule.end->has_back_references()) {
          stack = with_end_rule(stack, rule.end->resolve_back_references(text.bytes, captures));
        }
        if (!has_advanced && has_same_rule_as(before_push, stack)) {
          // The same rule entered again at the same place: drop it and end the line.
          stack = stack->parent;
          line.produce(stack->content_scopes, line_length);
          return true;
        }
      } else {
        // A match rule is pushed only so its captures resolve against it, then it is popped.
        handle_captures(line, text, is_first_line, stack, rule.captures, captures, capture_depth);
        line.produce(stack->content_scopes, captures[0].end);
        stack = stack->parent;
        if (!has_advanced) {
          // A match that consumes nothing and pushes nothing would repeat forever.
          if (stack->parent) stack = stack->parent;
          line.produce(stack->content_scopes, line_length);
          return true;
        }
      }
    }
    // Once the position moves forward, `is_first_line` is cleared for the rest of the line.
    if (captures[0].end > line_pos) {
      line_pos = captures[0].end;
      is_first_line = false;
    }
  }
}

// `local` holds open captures with their ends, and captures ending at or before a group's start
// are closed first. Example: group 1 over 0..10 named a and group 2 over 2..5 named b give tokens
// up to 0 in the content scopes, 0..2 in a, 2..5 in a b, then 5..10 in a.
void Tokenizer::handle_captures(LineContext& line, const ScanText& text, bool is_first_line, const StatePtr& stack,
                                const CaptureList& captures, const std::vector<CaptureSpan>& indices,
                                int capture_depth) {
  if (captures.empty()) return;
  struct Local {
    ScopePtr scopes;
    int end;
  };
  std::vector<Local> local;
  // Groups without a capture rule or without text are skipped, and a group starting past the whole
  // match's end stops the loop.
  const std::size_t count = std::min(captures.size(), indices.size());
  const int max_end = indices[0].end;
  for (std::size_t i = 0; i < count; ++i) {
    if (!captures[i]) continue;
    const detail::CaptureRule& capture = *captures[i];
    const CaptureSpan& span = indices[i];
    if (span.length() == 0) continue;
    if (span.start > max_end) break;
    while (!local.empty() && local.back().end <= span.start) {
      line.produce(local.back().scopes, local.back().end);
      local.pop_back();
    }
    line.produce(local.empty() ? stack->content_scopes : local.back().scopes, span.start);
    // A capture with its own patterns is tokenized again over the text cut at the capture's end,
    // so inner rules cannot run past it; its scopes build on the frame's content scopes, not on
    // open outer captures, and past the nesting limit nothing is emitted for the group.
    if (capture.retokenize_with != 0) {
      if (capture_depth >= kMaxCaptureNesting) continue;
      ScopePtr name_scopes = push_scope(stack->content_scopes, capture.name.resolve(text.bytes, &indices));
      ScopePtr content_scopes = push_scope(name_scopes, capture.content_name.resolve(text.bytes, &indices));
      StatePtr inner = push_state(stack, capture.retokenize_with, span.start, -1, false, std::nullopt, name_scopes,
                                  content_scopes);
      ScanText sub{text.bytes.substr(0, span.end), scratch_.next_text_id(), text.present};
      // Stack changes made inside die with `inner`, and `is_first_line` stays true only when the
      // capture begins the line.
      tokenize_string(line, sub, is_first_line && span.start == 0, span.start, inner, false, capture_depth + 1);
      continue;
    }
    if (auto name = capture.name.resolve(text.bytes, &indices)) {
      ScopePtr base = local.empty() ? stack->content_scopes : local.back().scopes;
      local.push_back({push_scope(base, name), span.end});
    }
  }
  // Captures still open are closed innermost first.
  while (!local.empty()) {
    line.produce(local.back().scopes, local.back().end);
    local.pop_back();
  }
}

}  // namespace quillo::highlight
