// ZenUML syntax, one statement a line: `title`, participant declarations (`@Actor A as "B"`),
// sync calls `[x =] [S->]T.method(args) [{`, async messages `S->T: text`, `new T(args)`,
// `return x` and `@return`, `//` comments, fragments `if(c) {` ... `} else {` ... `}`, the loops
// `while`/`for`/`forEach`/`loop`, `try`/`catch`/`finally`, `opt`, `par` and `critical`.
// A block opens with `{` at the end of a line and closes with `}` at the start of one.
#include <string>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::zenuml {
namespace {

// Parses ZenUML body lines one at a time into a Model, keeping a stack of open blocks. Each Block
// records where new statements go, who sends calls that name no source, whom a return answers,
// and, for fragment branches, which fragment a following `} else {` extends. statement()
// dispatches each line: comment lines gather until the next added statement takes them, a leading
// `}` pops a block, and fragments, `T.m() {` and `new T() {` push one. Participants are appended
// on first mention, so their indices follow order of appearance. After the first structural or
// limit error, failed_ makes every later line be ignored.
bool is_name_byte(char c) { return is_word_byte(c) || c == '$'; }

// Consumes `word` at the front of `text` when it stands as a whole word.
bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  // The byte after the word must not continue a name, so "if" matches `if(x) {` but not `iffy`. On
  // success the rest is trimmed.
  if (text.size() > word.size() && is_name_byte(text[word.size()])) return false;
  text = trim(text.substr(word.size()));
  return true;
}

// A participant name at the front of `text`: an identifier or a "quoted" name.
std::string_view take_name(std::string_view& text) {
  std::size_t end = 0;
  std::string_view name;
  if (!text.empty() && text.front() == '"') {
    end = text.find('"', 1);
    // An unclosed quote yields an empty name and leaves text unchanged; callers report that as a
    // missing name. A pair of quotes with nothing between them also yields an empty name.
    if (end == std::string_view::npos) return {};
    name = text.substr(1, end - 1);
    ++end;
  } else {
    while (end < text.size() && is_name_byte(text[end])) ++end;
    name = text.substr(0, end);
  }
  text = trim(text.substr(end));
  return name;
}

// "(with, parameters)" as ZenUML shows it: "(with,parameters)".
std::string tighten(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only spaces right after a comma are dropped, so "a ,b" stays as it is.
    if (text[i] == ' ' && !out.empty() && out.back() == ',') continue;
    out += text[i];
  }
  return out;
}

// The text between the outer parentheses at the front of `text`; npos-free: false when unclosed.
bool take_parenthesised(std::string_view& text, std::string_view& inside) {
  if (text.empty() || text.front() != '(') return false;
  // Depth counting lets the inner text hold parentheses: `(f(x)) {` gives f(x) and leaves `{`. If
  // the group never closes, text stays as it was.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) {
      inside = trim(text.substr(1, i - 1));
      text = trim(text.substr(i + 1));
      return true;
    }
  }
  return false;
}

// One open block; the innermost is on top of stack_. body points into the parent's statement
// vector. It stays valid because statements are only ever appended to the innermost block's body,
// so a parent's vector never grows while a child is open.
struct Block {
  std::vector<Statement>* body;
  int owner;   // who sends the calls that name no source
  int caller;  // whom `return` answers
  Statement* fragment;  // the fragment whose branch this is, for `else`/`catch`/`finally`
  std::size_t line = 0;  // where the block opens, for an unclosed block's error
  std::string_view at;
};

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    // The root block sends and answers as the starter.
    stack_.push_back({&model_.statements, kStarter, kStarter, nullptr, 0, {}});
    for_each_body_line([&](std::string_view line) { statement(line); });
    // An unclosed block is reported at the innermost block's opening line, and only when no
    // earlier error has left the stack out of step with the text.
    if (stack_.size() > 1 && !failed_) {
      error(stack_.back().line, stack_.back().at, "expected '}' to close the block opened here");
    }
    return finish(std::move(model_));
  }

 private:
  void fail(std::string_view at, std::string message) {
    failed_ = true;
    error(line_, at, std::move(message));
  }

  // The order of checks matters. For example, fragment keywords are tried before messages, so
  // `if(x) {` is not taken as a call on a participant named if.
  void statement(std::string_view line) {
    if (failed_) return;
    if (line.size() > kMaxTextBytes) {
      failed_ = true;
      return limit(line_, line, "line of " + std::to_string(line.size()) + " bytes; at most " +
                                    std::to_string(kMaxTextBytes) + " are supported");
    }
    // Consecutive comment lines join with newlines. add() moves them onto the next statement, and
    // a declaration discards them.
    if (line.starts_with("//")) {
      if (!comment_.empty()) comment_ += '\n';
      comment_ += trim(line.substr(2));
      if (comment_.size() > kMaxTextBytes) {
        failed_ = true;
        limit(line_, line, "comment of more than " + std::to_string(kMaxTextBytes) + " bytes");
      }
      return;
    }
    if (line.front() == '}') return close(line);
    if (take_word(line, "title")) {
      model_.title = std::string(line);
      return;
    }
    // Accessibility lines are accepted and dropped.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    if (fragment(line)) return;
    if (line.starts_with('@')) {
      std::string_view rest = line.substr(1);
      // A lone @return or @reply turns the next message line into a Return. With a message on the
      // same line, it applies to that message.
      if (take_word(rest, "return") || take_word(rest, "reply")) {
        if (rest.empty()) {
          return_next_ = true;
          return;
        }
        return_next_ = true;
        return message(rest);
      }
      // Any other @word is an annotation for a declaration, as in `@Database Db`.
      const std::string_view annotation = take_name(rest);
      if (annotation.empty()) return fail(line, "expected an annotation such as '@Actor' after '@'");
      return declaration(rest, annotation);
    }
    std::string_view rest = line;
    // Only a whole word return starts a reply, so a participant named returned can still be a call
    // target.
    if (take_word(rest, "return")) return reply(rest);
    message(line);
  }

  // `Name`, `Name as Label` or `"Name"` alone on a line.
  void declaration(std::string_view text, std::string_view annotation) {
    const std::string_view start = text;
    const std::string_view name = take_name(text);
    if (name.empty()) return fail(start, "expected a participant name");
    std::string label(name);
    if (take_word(text, "as")) {
      const std::string_view alias = take_name(text);
      if (alias.empty()) return fail(text, "expected a name after 'as'");
      label = std::string(alias);
    }
    if (text.starts_with('<') && text.ends_with('>')) text = {};  // `<<stereotype>>` is not drawn
    if (!text.empty()) return fail(text, "unexpected text after the participant name");
    // Declaring an existing name relabels that participant. A later declaration without an
    // annotation keeps the earlier one.
    const int index = participant(name, start);
    if (index < 0) return;
    Participant& p = model_.participants[std::size_t(index)];
    p.label = label;
    if (!annotation.empty()) p.annotation = std::string(annotation);
    // Comments above a declaration belong to no statement and are dropped.
    comment_.clear();
  }

  // Finds a participant by name or appends it. At the limit it returns -2, which can never be
  // taken for kStarter (-1); callers test for < 0.
  int participant(std::string_view name, std::string_view at) {
    for (std::size_t i = 0; i < model_.participants.size(); ++i) {
      if (model_.participants[i].name == name) return int(i);
    }
    if (model_.participants.size() == kMaxParticipants) {
      failed_ = true;
      limit(line_, at, errors::too_many("participants", kMaxParticipants));
      return -2;
    }
    model_.participants.push_back({std::string(name), std::string(name), {}, false});
    return int(model_.participants.size() - 1);
  }

  // Counts every statement, fragments included, against the limit, hands over the pending comment
  // and appends to the innermost block. Returns a pointer to the stored statement so its block can
  // be pushed, or null past the limit.
  Statement* add(Statement statement, std::string_view at) {
    if (++statements_ > kMaxStatements) {
      failed_ = true;
      limit(line_, at, errors::too_many("statements", kMaxStatements));
      return nullptr;
    }
    statement.comment = std::move(comment_);
    comment_.clear();
    if (statement.from == kStarter || statement.to == kStarter) {
      // Only a message touching the starter makes the starter a column. A top-level fragment has
      // the starter as its source but draws no arrow.
      model_.uses_starter = model_.uses_starter || statement.kind != StatementKind::Fragment;
    }
    auto& body = *stack_.back().body;
    body.push_back(std::move(statement));
    return &body.back();
  }

  // Strips a trailing '{' and reports whether the line opens a block.
  bool open(std::string_view& text) {
    if (!text.ends_with('{')) return false;
    text = trim(text.substr(0, text.size() - 1));
    return true;
  }

  void push(Block block, std::string_view at) {
    // The root counts in the stack's size, so at most kMaxNesting blocks nest beneath it.
    if (stack_.size() > kMaxNesting) {
      failed_ = true;
      limit(line_, at, errors::nested_too_deeply("blocks", kMaxNesting));
      return;
    }
    block.line = line_;
    block.at = at;
    stack_.push_back(block);
  }

  // `}`, `} else {`, `} else if(c) {`, `} catch(e) {`, `} finally {`.
  void close(std::string_view line) {
    if (stack_.size() == 1) return fail(line, "'}' without an open block");
    // Read before the pop. The closed block's fragment receives any next branch, and the closed
    // block's owner and caller carry over to that branch.
    Statement* owner = stack_.back().fragment;
    const Block closed = stack_.back();
    stack_.pop_back();
    std::string_view rest = trim(line.substr(1));
    // A bare `}` ends the block, and the fragment keeps the branches it has.
    if (rest.empty()) return;
    const std::string_view start = rest;
    if (!open(rest)) return fail(start, "expected '{' at the end of the line");
    // Only fragment branches can continue; a call's block cannot be followed by else.
    if (owner == nullptr) return fail(start, "expected only '}' after a message block");
    std::string condition;
    if (take_word(rest, "else")) {
      condition = "else";
      if (take_word(rest, "if")) {
        std::string_view inside;
        if (!take_parenthesised(rest, inside)) return fail(rest, "expected '(condition)' after 'else if'");
        // `else if(c)` keeps only c as the condition, so it is drawn like an if. A plain else uses
        // the word itself.
        condition = std::string(inside);
      }
    } else if (take_word(rest, "catch")) {
      std::string_view inside;
      // catch keeps its parenthesised part, as in catch(e), and stays plain catch without one.
      condition = take_parenthesised(rest, inside) ? "catch(" + std::string(inside) + ")" : "catch";
    } else if (take_word(rest, "finally")) {
      condition = "finally";
    } else {
      return fail(start, "expected 'else', 'catch' or 'finally' after '}'");
    }
    if (!rest.empty()) return fail(rest, "unexpected text before '{'");
    owner->branches.push_back({std::move(condition), {}});
    // The body pointer is taken after push_back, because growing branches may move earlier bodies.
    // The previous branch's block has already been popped.
    push({&owner->branches.back().body, closed.owner, closed.caller, owner, 0, {}}, start);
  }

  // `if(c) {`, `while(c) {`, `try {`, `par {`, ...; false when `line` is no fragment.
  bool fragment(std::string_view line) {
    // Maps each keyword to the frame title the layout shows.
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"if", "Alt"},     {"while", "Loop"}, {"forEach", "Loop"}, {"for", "Loop"}, {"loop", "Loop"},
        {"try", "Try"},    {"opt", "Opt"},    {"par", "Par"},      {"critical", "Critical"},
    };
    std::string_view rest = line;
    for (const auto& [word, title] : kKinds) {
      if (!take_word(rest, word)) continue;
      // A keyword followed by anything but ( or { is not a fragment, so `loop.run()` stays a call
      // on a participant named loop. rest is reset before trying the next keyword.
      if (!rest.empty() && rest.front() != '(' && rest.front() != '{') {
        rest = line;
        continue;
      }
      std::string_view condition;
      if (!rest.empty() && rest.front() == '(' && !take_parenthesised(rest, condition)) {
        fail(rest, "unclosed '(' in the condition");
        return true;
      }
      if (!open(rest) || !rest.empty()) {
        // When nothing is left, the error points at the end of the line.
        fail(rest.empty() ? line.substr(line.size()) : rest, "expected '{' after the " + std::string(word) + " condition");
        return true;
      }
      Statement s;
      s.kind = StatementKind::Fragment;
      s.fragment = std::string(title);
      // The fragment records the block's owner as its source, so the layout can place a frame that
      // holds no arrows.
      s.from = stack_.back().owner;
      s.branches.push_back({std::string(condition), {}});
      Statement* added = add(std::move(s), line);
      if (added == nullptr) return true;
      // Branch blocks keep the enclosing owner and caller, so calls and returns inside a fragment
      // behave as they would outside it.
      push({&added->branches.back().body, stack_.back().owner, stack_.back().caller, added, 0, {}}, line);
      return true;
    }
    return false;
  }

  // A return goes from the block's owner to its caller, that is, from the target of the enclosing
  // call back to its sender.
  void reply(std::string_view text) {
    Statement s;
    s.kind = StatementKind::Return;
    s.from = stack_.back().owner;
    s.to = stack_.back().caller;
    s.text = std::string(text);
    if (s.from == s.to) return;  // a return at the top level answers nobody
    add(std::move(s), text);
  }

  // Reads an optional assignment, then takes `new`, an async `S->T: text`, or falls through to a
  // call with an optional `S->` source. The pending @return flag is used up here, whatever kind of
  // line this turns out to be.
  void message(std::string_view line) {
    const std::string_view start = line;
    const bool as_return = return_next_;
    return_next_ = false;
    std::string_view rest = line;
    // An optional assignment `x = ` or `Type x = ` in front of a call.
    std::string assigned;
    // The part before '=' must hold no (, ., :, quote or ->, so `A.m(a=1)` and `A->B: x = 1` are
    // not assignments.
    if (const std::size_t eq = rest.find('='); eq != std::string_view::npos && eq > 0 &&
                                               rest.substr(0, eq).find_first_of("(.:\"") == std::string_view::npos &&
                                               rest.substr(0, eq).find("->") == std::string_view::npos) {
      std::string_view target = trim(rest.substr(0, eq));
      // Only the last word is kept, so `int x = A.m()` assigns to x.
      if (const std::size_t space = target.rfind(' '); space != std::string_view::npos) target = target.substr(space + 1);
      assigned = std::string(target);
      rest = trim(rest.substr(eq + 1));
    }
    if (take_word(rest, "new")) return create(rest, start, assigned);
    int from = stack_.back().owner;
    // An arrow counts only when it comes before any ( or :, so an arrow inside arguments or after
    // a colon names no source.
    if (const std::size_t arrow = rest.find("->"); arrow != std::string_view::npos &&
                                                 rest.substr(0, arrow).find_first_of("(:") == std::string_view::npos) {
      std::string_view source = trim(rest.substr(0, arrow));
      const std::string_view name = take_name(source);
      if (name.empty() || !source.empty()) return fail(start, "expected a participant name before '->'");
      from = participant(name, start);
      if (from < 0) return;
      rest = trim(rest.substr(arrow + 2));
      std::string_view target = rest;
      const std::string_view to_name = take_name(target);
      if (to_name.empty()) return fail(rest, "expected a participant name after '->'");
      // A target followed by ':' or by nothing is an async message. `A->B.m()` instead goes on as
      // a call from A.
      if (target.starts_with(':') || target.empty()) {
        const int to = participant(to_name, rest);
        if (to < 0) return;
        Statement s;
        s.kind = as_return ? StatementKind::Return : StatementKind::Async;
        s.from = from;
        s.to = to;
        // The text comes after the colon, so `A->B: hello` gives hello, and `A->B` alone gives
        // empty text.
        s.text = std::string(trim(target.empty() ? target : target.substr(1)));
        add(std::move(s), start);
        return;
      }
    }
    call(rest, from, start, assigned, as_return);
  }

  // `T.method(args) [{`, or a lone participant name.
  void call(std::string_view text, int from, std::string_view start, const std::string& assigned, bool as_return) {
    const bool block = open(text);
    const std::string_view name = take_name(text);
    if (name.empty()) return fail(start, "expected a participant, a message or a fragment");
    // A bare name with the default sender and no assignment is a declaration, so `A` alone adds
    // participant A.
    if (text.empty() && !block) {
      if (from == stack_.back().owner && assigned.empty()) return declaration(start, {});
      return fail(text, "expected '.method()' or ': message' after the participant name");
    }
    if (!text.starts_with('.')) return fail(text, "expected '.method()' after the participant name");
    // Everything after the dot is the label, with commas tightened: `A.m(a, b)` gives m(a,b), or x
    // = m(a,b) when assigned.
    std::string method = tighten(trim(text.substr(1)));
    if (method.empty()) return fail(text, "expected a method name after '.'");
    const int to = participant(name, start);
    if (to < 0) return;
    Statement s;
    s.kind = as_return ? StatementKind::Return : StatementKind::Call;
    s.from = from;
    s.to = to;
    s.text = assigned.empty() ? method : assigned + " = " + method;
    Statement* added = add(std::move(s), start);
    // Inside the block, calls that name no source come from the target, and returns answer the
    // sender.
    if (added != nullptr && block) push({&added->body, to, from, nullptr, 0, {}}, start);
  }

  // Reads `new T(args) [{`, marks T as created and sends from the block's owner.
  void create(std::string_view text, std::string_view start, const std::string& assigned) {
    const bool block = open(text);
    const std::string_view name = take_name(text);
    if (name.empty()) return fail(text, "expected a participant name after 'new'");
    std::string_view args;
    if (!text.empty() && !take_parenthesised(text, args)) return fail(text, "expected '(arguments)' after the name");
    if (!text.empty()) return fail(text, "unexpected text after 'new'");
    const int to = participant(name, start);
    if (to < 0) return;
    Participant& p = model_.participants[std::size_t(to)];
    p.created = true;
    // An assignment names the instance, so `a = new A()` labels the box a:A.
    if (!assigned.empty()) p.label = assigned + ":" + std::string(name);
    Statement s;
    s.kind = StatementKind::Create;
    s.from = stack_.back().owner;
    s.to = to;
    // Arguments are shown tightened between guillemets, or the word create between them when there
    // are none.
    s.text = args.empty() ? "\u00abcreate\u00bb" : "\u00ab " + tighten(args) + " \u00bb";
    Statement* added = add(std::move(s), start);
    // The new participant owns the block, and returns inside it answer the creator.
    if (added != nullptr && block) push({&added->body, to, added->from, nullptr, 0, {}}, start);
  }

  Model model_;
  std::vector<Block> stack_;
  std::string comment_;
  std::size_t statements_ = 0;
  // Set by a lone @return and cleared by the next message line, whatever kind of message that line
  // holds.
  bool return_next_ = false;
  bool failed_ = false;  // after a structural error the blocks no longer match the text
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::zenuml
