// State diagram syntax: transitions `A --> B : label` with `[*]` for start and end, `state`
// declarations (descriptions, `as`, `<<fork>>`/`<<join>>`/`<<choice>>`, composite bodies in
// braces with `--` between concurrent regions), `Id : description`, notes, `direction`,
// `classDef`/`class`/`:::` and `style`.
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::state {
namespace {

// Consumes `word` only when it ends at a non-word byte or at the end of the text, then trims what
// follows. So "stateX" is not taken as `state`, and "classDef" fails `take_word(rest, "class")`.
// On failure `text` is left as it was.
bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  if (text.size() > word.size() && is_word_byte(text[word.size()])) return false;
  text = trim(text.substr(word.size()));
  return true;
}

std::string_view take_id(std::string_view& text) {
  text = trim(text);
  if (text.starts_with("[*]")) {
    const std::string_view id = text.substr(0, 3);
    text = trim(text.substr(3));
    return id;
  }
  std::size_t end = 0;
  while (end < text.size() && (is_word_byte(text[end]) || text[end] == '.')) ++end;
  const std::string_view id = text.substr(0, end);
  text = trim(text.substr(end));
  return id;
}

// Gives an empty name and leaves `text` untouched unless it begins with `:::`. Class names may
// also contain '-'.
std::string_view take_css_class(std::string_view& text) {
  if (!text.starts_with(":::")) return {};
  // The `:::` is dropped even when no name follows, in which case the result is empty.
  text.remove_prefix(3);
  std::size_t end = 0;
  while (end < text.size() && (is_word_byte(text[end]) || text[end] == '-')) ++end;
  const std::string_view name = text.substr(0, end);
  text = trim(text.substr(end));
  return name;
}

// One open composite block. `line` is where its '{' stood, so an unclosed block is reported there.
struct Scope {
  int state = -1;  // the composite state, -1 for the top level
  int region = 0;
  std::size_t line = 0;
};

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // Every body line goes through `statement`. After that, blocks still open are reported, and the
  // nesting depth is checked again when a state has changed parent.
  std::expected<Model, ChainedError> run() {
    for_each_body_line([&](std::string_view line) { statement(line); });
    // Reverse order reports the innermost unclosed block first.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
      error(scope->line, preamble_.lines[scope->line], "'}' expected to close composite state '" + model_.states[std::size_t(scope->state)].id + "'");
    }
    // Moving a state that holds others into another block can nest deeper than any one block did.
    for (std::size_t i = 0; moved_ && i < model_.states.size(); ++i) {
      // Walks up the parent chain from each state, stopping one step past the limit. A depth of
      // kMaxNestingDepth + 1 is enough to refuse the text.
      std::size_t depth = 0;
      for (int p = model_.states[i].parent; p >= 0 && depth <= kMaxNestingDepth; p = model_.states[std::size_t(p)].parent) ++depth;
      if (depth > kMaxNestingDepth) {
        // No single line causes this, so it is reported once, at column 1 of the line after the
        // header.
        diagnostics_.add_limit(int(preamble_.header_line) + 1, 1, errors::nested_too_deeply("composite states", kMaxNestingDepth));
        break;
      }
    }
    return finish(std::move(model_));
  }

 private:
  // The order of the checks matters. `}` and `--` must be the whole line, and keywords are tried
  // before the `-->` search, so a note or style text holding an arrow stays a note or a style.
  // `classDef` is tried before `class`. Anything else becomes an `Id : description` line.
  void statement(std::string_view line) {
    std::string_view rest = line;
    if (line == "}") {
      if (scopes_.empty()) return error(line_, line, "'}' without an open composite state");
      scopes_.pop_back();
      return;
    }
    // `--` starts the next region of the innermost block.
    if (line == "--") {
      if (scopes_.empty()) return error(line_, line, "'--' outside a composite state");
      Scope& scope = scopes_.back();
      ++scope.region;
      State& parent = model_.states[std::size_t(scope.state)];
      // Region counts follow the highest region index seen. A block opens with regions = 1; its
      // first `--` makes region 1 and raises regions to 2.
      parent.regions = std::max(parent.regions, scope.region + 1);
      return;
    }
    if (take_word(rest, "direction")) return direction(rest);
    if (take_word(rest, "state")) return declare(rest);
    if (take_word(rest, "note")) return note(rest);
    if (take_word(rest, "classDef")) return class_def(rest);
    if (take_word(rest, "class")) return assign_class(rest);
    // Styling a state that has not been seen yet creates it in the current block.
    if (take_word(rest, "style")) {
      const std::string_view id = take_id(rest);
      if (id.empty()) return error(line_, rest, "expected a state name after 'style'");
      const int index = find_or_add(id, rest);
      if (index >= 0) merge_style(model_.states[std::size_t(index)].style, parse_style_declarations(rest));
      return;
    }
    // These are matched as prefixes of the whole line and dropped with no effect on the model.
    for (std::string_view ignored : {"accTitle", "accDescr", "hide empty description", "scale", "click"}) {
      if (line.starts_with(ignored)) return;
    }
    // A line with `-->` anywhere in it is read as a transition.
    if (const std::size_t arrow = line.find("-->"); arrow != std::string_view::npos) return transition(line, arrow);
    description(line);
  }

  void direction(std::string_view rest) {
    const auto direction = layout::direction_named(rest);
    if (!direction) return error(line_, rest, "expected TB, TD, BT, LR or RL after 'direction'");
    // Inside a block the direction belongs to that composite state; at the top it sets the whole
    // diagram's direction.
    if (scopes_.empty() || scopes_.back().state < 0) model_.direction = *direction;
    else model_.states[std::size_t(scopes_.back().state)].direction = *direction;
  }

  // Reads, in this order: an optional quoted description with `as`, the id, an optional
  // `:::class`, an optional `<<kind>>`, and then either `: text`, a `{` block, or the end of the
  // line.
  void declare(std::string_view rest) {
    std::string label;
    // `state "Long name" as L` gives L the quoted text as its label.
    if (rest.starts_with('"')) {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return error(line_, rest, "unclosed '\"' in the state description");
      label = std::string(rest.substr(1, close - 1));
      rest = trim(rest.substr(close + 1));
      if (!take_word(rest, "as")) return error(line_, rest, "expected 'as' and a state name after the description");
    }
    const std::string_view id = take_id(rest);
    if (id.empty() || id == "[*]") return error(line_, rest, "expected a state name after 'state'");
    const int index = find_or_add(id, rest);
    if (index < 0) return;
    State& s = model_.states[std::size_t(index)];
    // An empty quoted description keeps whatever label the state already has.
    if (!label.empty()) s.label = label;
    if (const std::string_view css = take_css_class(rest); !css.empty()) s.css_classes.emplace_back(css);
    if (rest.starts_with("<<")) {
      const std::size_t close = rest.find(">>");
      // Without a closing `>>` the compared text still begins with `<<`. It then matches none of
      // the three kinds and returns an error before `close` is used below.
      const std::string_view kind = close == std::string_view::npos ? rest : rest.substr(2, close - 2);
      if (kind == "fork") s.kind = StateKind::Fork;
      else if (kind == "join") s.kind = StateKind::Join;
      else if (kind == "choice") s.kind = StateKind::Choice;
      else return error(line_, rest, "expected <<fork>>, <<join>> or <<choice>>");
      rest = trim(rest.substr(close + 2));
    }
    // The description is added to the state's label in the same way as an `Id : text` line.
    if (rest.starts_with(':')) {
      add_description(s, trim(rest.substr(1)));
      return;
    }
    if (rest.starts_with('{')) {
      // The limit counts blocks open right now, so `{` is refused once kMaxNestingDepth blocks are
      // already open.
      if (scopes_.size() >= kMaxNestingDepth) {
        return limit(line_, rest, errors::nested_too_deeply("composite states", kMaxNestingDepth));
      }
      // A state named before its block belongs where its block is, as in Mermaid; a block
      // inside the state itself would make it its own ancestor.
      if (!scopes_.empty() && s.parent != scopes_.back().state) {
        bool own_ancestor = false;
        // Walks up from the current block. If the declared state appears on that path, the block
        // would sit inside the state itself. Example: inside `state A {`, a second `state A {`
        // finds A at the first step.
        for (int p = scopes_.back().state; p >= 0; p = model_.states[std::size_t(p)].parent) own_ancestor = own_ancestor || p == index;
        if (own_ancestor) {
          // The block is still opened, so its '}' does not count as a second mistake.
          error(line_, rest, "state '" + s.id + "' cannot hold itself");
        } else {
          // The state takes its children along into the new block. `moved_` makes `run` measure
          // the whole depth again.
          s.parent = scopes_.back().state;
          s.region = scopes_.back().region;
          moved_ = true;
        }
      }
      // Opening a block makes the state composite. `std::max` keeps a higher count from earlier
      // `--` lines when a block is reopened.
      s.regions = std::max(s.regions, 1);
      // A reopened block starts again at region 0.
      scopes_.push_back({index, 0, line_});
      rest = trim(rest.substr(1));
      // `state A {}` opens and closes on one line.
      if (rest == "}") scopes_.pop_back();
      return;
    }
    if (!rest.empty()) error(line_, rest, "expected '{', ':' or the end of the line after the state name");
  }

  // The left side must be exactly an id with an optional `:::class`. The right side may carry `:
  // label`. Both sides are checked before any state is created.
  void transition(std::string_view line, std::size_t arrow) {
    std::string_view left = trim(line.substr(0, arrow));
    std::string_view right = trim(line.substr(arrow + 3));
    const std::string_view from_id = take_id(left);
    const std::string_view from_css = take_css_class(left);
    // Text still left on the left side, such as a second word, makes the line malformed.
    if (from_id.empty() || !left.empty()) return error(line_, line, "expected a state name before '-->'");
    const std::string_view to_id = take_id(right);
    const std::string_view to_css = take_css_class(right);
    if (to_id.empty()) return error(line_, right, "expected a state name after '-->'");
    Transition t;
    if (right.starts_with(':')) {
      t.label = std::string(trim(right.substr(1)));
    } else if (!right.empty()) {
      return error(line_, right, "expected ':' and a label after the transition");
    }
    // The transition limit is checked before the endpoints create states.
    if (model_.transitions.size() >= kMaxTransitions) {
      return limit(line_, line, errors::too_many("transitions", kMaxTransitions));
    }
    t.from = endpoint(from_id, true, line);
    t.to = endpoint(to_id, false, line);
    // An endpoint is -1 when the state limit was hit. The transition and its classes are then
    // dropped.
    if (t.from < 0 || t.to < 0) return;
    if (!from_css.empty()) model_.states[std::size_t(t.from)].css_classes.emplace_back(from_css);
    if (!to_css.empty()) model_.states[std::size_t(t.to)].css_classes.emplace_back(to_css);
    model_.transitions.push_back(std::move(t));
  }

  // `[*]` is the start of the current scope when a transition leaves it and its end otherwise.
  int endpoint(std::string_view id, bool is_source, std::string_view at) {
    if (id != "[*]") return find_or_add(id, at);
    // Each block region has its own start and its own end. The key combines the role, the
    // composite state and the region. For example, `[*] --> A` at the top uses "[*]start/-1/0",
    // and a `B --> [*]` in region 1 of state 3 uses "[*]end/3/1". All transitions in that region
    // share these states.
    const Scope scope = scopes_.empty() ? Scope{} : scopes_.back();
    const std::string key = std::string(is_source ? "[*]start" : "[*]end") + "/" + std::to_string(scope.state) + "/" +
                            std::to_string(scope.region);
    const int index = find_or_add(key, at);
    // The kind is set on every use, whether or not the state was just created.
    if (index >= 0) model_.states[std::size_t(index)].kind = is_source ? StateKind::Start : StateKind::End;
    return index;
  }

  // Accepts `Id`, `Id:::cls` and `Id : text`. A bare id only declares the state in the current
  // block.
  void description(std::string_view line) {
    std::string_view rest = line;
    const std::string_view id = take_id(rest);
    const std::string_view css = take_css_class(rest);
    // `[*]` alone cannot be declared, since its state depends on the direction of a transition.
    if (id.empty() || id == "[*]" || (!rest.empty() && !rest.starts_with(':'))) {
      return error(line_, line, "expected a state, a transition such as 'A --> B' or 'Id : description'");
    }
    const int index = find_or_add(id, line);
    if (index < 0) return;
    State& s = model_.states[std::size_t(index)];
    if (!css.empty()) s.css_classes.emplace_back(css);
    if (!rest.empty()) add_description(s, trim(rest.substr(1)));
  }

  void add_description(State& s, std::string_view text) {
    if (text.empty()) return;
    // The first description replaces a label that still equals the id. Later ones are joined with
    // `<br>`: `A : one` then `A : two` gives "one<br>two".
    if (s.label == s.id) {
      s.label = std::string(text);
    } else {
      s.label += "<br>";
      s.label += text;
    }
  }

  // Either a one-line note after `:`, or a block of lines up to `end note`. Each line is trimmed
  // and the lines are joined with `<br>`.
  void note(std::string_view rest) {
    Note n;
    if (take_word(rest, "left")) {
      n.left = true;
    } else if (!take_word(rest, "right")) {
      return error(line_, rest, "expected 'left of' or 'right of' after 'note'");
    }
    if (!take_word(rest, "of")) return error(line_, rest, "expected 'of'");
    const std::string_view id = take_id(rest);
    if (id.empty()) return error(line_, rest, "expected a state name");
    n.state = find_or_add(id, rest);
    if (n.state < 0) return;
    if (rest.starts_with(':')) {
      n.text = std::string(trim(rest.substr(1)));
    } else {
      // The block form advances the shared `line_` cursor through the lines it reads. `opened`
      // keeps the note's own line for the error.
      const std::size_t opened = line_;
      for (++line_; line_ < preamble_.lines.size(); ++line_) {
        const std::string_view text = trim(preamble_.lines[line_]);
        if (text == "end note") break;
        if (!n.text.empty()) n.text += "<br>";
        n.text += text;
      }
      // `line_` reaches the end only when no `end note` was found. The error points at the `note`
      // line and the note is dropped.
      if (line_ == preamble_.lines.size()) return error(opened, preamble_.lines[opened], "'end note' expected to close the note");
    }
    model_.notes.push_back(std::move(n));
  }

  // The class name runs up to the first blank. A repeated `classDef` for the same name merges into
  // the existing map.
  void class_def(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    merge_style(model_.class_defs[std::string(rest.substr(0, end))], parse_style_declarations(rest.substr(end)));
  }

  void assign_class(std::string_view rest) {
    // The class name is the word after the last space or tab. Everything before it is a
    // comma-separated list of ids: `class A, B done` gives ids "A, B" and name "done".
    std::size_t end = rest.find_last_of(" \t");
    if (end == std::string_view::npos) return error(line_, rest, "expected state names and a class name after 'class'");
    const std::string_view name = trim(rest.substr(end));
    std::string_view ids = trim(rest.substr(0, end));
    while (!ids.empty()) {
      const std::size_t comma = ids.find(',');
      std::string_view id = trim(ids.substr(0, comma));
      // An empty entry between commas reaches `find_or_add` as an empty id and is reported there.
      const int index = find_or_add(take_id(id), rest);
      if (index >= 0) model_.states[std::size_t(index)].css_classes.emplace_back(name);
      ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    }
  }

  // Returns the index of `id`, creating the state on first sight. Returns -1, after an error, on
  // an empty id or when the state limit is reached.
  int find_or_add(std::string_view id, std::string_view at) {
    if (id.empty()) {
      error(line_, at, "expected a state name");
      return -1;
    }
    // `try_emplace` reserves the next index only when the id is new. A later mention finds the
    // state wherever it was first placed.
    const auto [it, inserted] = index_.try_emplace(std::string(id), int(model_.states.size()));
    if (inserted) {
      if (model_.states.size() >= kMaxStates) {
        // The entry is removed so `index_` holds only indices that exist in `states`, and each
        // later mention reports the limit again.
        index_.erase(it);
        limit(line_, at, errors::too_many("states", kMaxStates));
        return -1;
      }
      State s;
      s.id = std::string(id);
      s.label = s.id;
      // A new state belongs to the innermost open block and its current region.
      if (!scopes_.empty()) {
        s.parent = scopes_.back().state;
        s.region = scopes_.back().region;
      }
      model_.states.push_back(std::move(s));
    }
    return it->second;
  }

  // `states` is indexed by the ints used in transitions, notes and `parent`.
  Model model_;
  // Maps written ids, and the synthetic `[*]` keys from `endpoint`, to their position in
  // `model_.states`.
  std::unordered_map<std::string, int> index_;
  // Open blocks, innermost last. An empty stack means the top level.
  std::vector<Scope> scopes_;
  bool moved_ = false;  // a state was moved into another block
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over between texts.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::state
