// Sequence diagram syntax, one statement per line: participant declarations, messages, notes,
// blocks (loop, alt/else, opt, par/and, critical/option, break, rect) closed by `end`,
// activations, autonumber, boxes, and lines accepted without drawing (links, properties, acc*).
#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

#include "../common/diagnostics.hpp"
#include "../common/page.hpp"
#include "../common/style_map.hpp"
#include "../common/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::sequence {
namespace {

// One entry of the arrow table: `text` is matched literally in the message line, and the other
// three fields are copied straight into the Message.
struct ArrowToken {
  std::string_view text;
  LineStyle line;
  Head head;
  bool both_ends;
};

// Longest first, so that "-->>" is not read as "-->" followed by ">".
constexpr std::array kArrows = {
    ArrowToken{"<<-->>", LineStyle::Dotted, Head::Filled, true},
    ArrowToken{"<<->>", LineStyle::Solid, Head::Filled, true},
    ArrowToken{"-->>", LineStyle::Dotted, Head::Filled, false},
    ArrowToken{"->>", LineStyle::Solid, Head::Filled, false},
    ArrowToken{"--x", LineStyle::Dotted, Head::Cross, false},
    ArrowToken{"-x", LineStyle::Solid, Head::Cross, false},
    ArrowToken{"--)", LineStyle::Dotted, Head::Open, false},
    ArrowToken{"-)", LineStyle::Solid, Head::Open, false},
    ArrowToken{"-->", LineStyle::Dotted, Head::None, false},
    ArrowToken{"->", LineStyle::Solid, Head::None, false},
};

// Colour words Mermaid users put in front of a box label; anything else is part of the label.
constexpr std::array<std::string_view, 24> kColourWords = {
    "transparent", "black", "white", "gray", "grey", "red", "green", "blue", "yellow", "orange",
    "purple", "pink", "brown", "cyan", "magenta", "aqua", "lightblue", "lightgreen", "lightgrey",
    "lightgray", "lightyellow", "lavender", "beige", "teal"};

// Returns a lowercased copy; each byte passes through unsigned char so that bytes above 127 do not
// reach std::tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Consumes `word` (case-insensitive) at the front of `text` when it stands as a whole word.
bool take_word(std::string_view& text, std::string_view word) {
  // Only `text` is lowercased, so `word` must be passed in lowercase; "Note over A" matches
  // "note", but the word "Note" would never match.
  if (text.size() < word.size() || lower(text.substr(0, word.size())) != word) return false;
  // Whole-word check: "noted" does not yield "note" because 'd' continues the word, and the text
  // is then left unchanged.
  if (text.size() > word.size() && is_word_byte(text[word.size()])) return false;
  text = trim(text.substr(word.size()));
  return true;
}

// Stops at a blank or at ':', so "title:Report" gives "title" and "accTitle: x" gives "accTitle".
std::string_view first_word(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !is_blank(text[end]) && text[end] != ':') ++end;
  return text.substr(0, end);
}

// An empty or unknown name keeps `fallback`, so a metadata object with no "type" leaves the kind
// chosen by the keyword.
ParticipantKind kind_named(std::string_view name, ParticipantKind fallback) {
  const std::string word = lower(name);
  if (word == "actor") return ParticipantKind::Actor;
  if (word == "participant") return ParticipantKind::Participant;
  if (word == "boundary") return ParticipantKind::Boundary;
  if (word == "control") return ParticipantKind::Control;
  if (word == "entity") return ParticipantKind::Entity;
  if (word == "database") return ParticipantKind::Database;
  if (word == "collections") return ParticipantKind::Collections;
  if (word == "queue") return ParticipantKind::Queue;
  return fallback;
}

// The value of "key" in a small `@{ "type": "database", "alias": "x" }` object.
std::string_view metadata_value(std::string_view body, std::string_view key) {
  // Tries each occurrence of `key` in turn and uses the first one followed by an optional closing
  // quote, blanks and ':'.
  for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
    std::size_t colon = at + key.size();
    // Skips the closing quote of a quoted key, as in `"type": ...`, so the colon can be found.
    if (colon < body.size() && body[colon] == '"') ++colon;
    while (colon < body.size() && is_blank(body[colon])) ++colon;
    // This occurrence is not a key, for example when the word appears inside another value; the
    // search goes on from the next byte.
    if (colon >= body.size() || body[colon] != ':') continue;
    std::string_view value = trim(body.substr(colon + 1));
    // A quoted value returns the text between its quotes; with no closing quote it falls through
    // to the unquoted scan below.
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
      const std::size_t close = value.find(value.front(), 1);
      if (close != std::string_view::npos) return value.substr(1, close - 1);
    }
    // An unquoted value is the leading run of word bytes, so `type: database, alias: x` gives
    // "database".
    std::size_t end = 0;
    while (end < value.size() && is_word_byte(value[end])) ++end;
    return value.substr(0, end);
  }
  // An absent key gives an empty view, which callers treat as not given.
  return {};
}

// One entry of the stack of open boxes and blocks; `kind` is compared by else/and/option, and
// `line` locates the error when the scope is never closed.
struct OpenScope {
  bool is_box = false;
  BlockKind kind = BlockKind::Loop;
  std::size_t line = 0;
};

// Reads the lines once, in order, into a Model; `run` must be called only once because every field
// below carries state from line to line.
class Parser {
 public:
  // Only a reference is kept, so `preamble` must outlive the parser; the Model it builds holds its
  // own strings.
  explicit Parser(const Preamble& preamble) : preamble_(preamble) {}

  std::expected<Model, ChainedError> run() {
    // Settings supply the defaults; a `title` statement read later replaces this value.
    model_.title = preamble_.config.title;
    model_.mirror_actors = preamble_.config.mirror_actors;
    // Numbers asked for in the settings begin at 1 before any `autonumber` line.
    if (preamble_.config.show_sequence_numbers) {
      numbering_ = true;
      next_number_ = 1;
    }
    const auto& lines = preamble_.lines;
    // Anything after the diagram keyword on the header line is read as a statement of its own.
    const std::string_view header = strip_comment(lines[preamble_.header_line]).substr(preamble_.keyword.size());
    if (!trim(header).empty()) read_statement(preamble_.header_line, trim(header));
    for (std::size_t i = preamble_.header_line + 1; i < lines.size(); ++i) {
      // Inside a multi-line accDescr every line is dropped up to and including the first one
      // containing '}'.
      if (skipping_description_) {
        if (lines[i].find('}') != std::string_view::npos) skipping_description_ = false;
        continue;
      }
      std::string_view line = strip_comment(lines[i]);
      while (!line.empty() && line.back() == ';') line = trim(line.substr(0, line.size() - 1));
      // Lines left empty once comments and trailing semicolons are removed produce nothing.
      if (!line.empty()) read_statement(i, line);
    }
    // Each scope still open is reported, innermost first, at the line that opened it.
    for (auto scope = open_.rbegin(); scope != open_.rend(); ++scope) {
      const std::string_view what = scope->is_box ? "box" : "block";
      error(scope->line, lines[scope->line], "'end' expected to close this " + std::string(what));
    }
    // One error anywhere fails the whole parse; a partly read model is never returned.
    if (!diagnostics_.empty()) return std::unexpected(diagnostics_.to_error());
    return std::move(model_);
  }

 private:
  // Dispatches on the lowercased first word; only a line matching no keyword and no block word is
  // tried as a message.
  void read_statement(std::size_t index, std::string_view line) {
    // Helpers report errors and look up the line through `line_`, so it must be set before any of
    // them runs.
    line_ = index;
    // At the limit one error is reported and a BlockEnd is pushed so the count exceeds the limit;
    // every later line, declarations included, then returns here silently.
    if (model_.statements.size() >= kMaxStatements) {
      if (model_.statements.size() == kMaxStatements) {
        error(index, line, "too many statements (at most " + std::to_string(kMaxStatements) + ")");
        model_.statements.emplace_back(BlockEnd{});
      }
      return;
    }
    std::string_view rest = line;
    const std::string keyword = lower(first_word(line));
    if (keyword == "participant" || keyword == "actor") return declare(line, false);
    // `create` must be followed by a whole declaration, so `create participant B` is read as a
    // declaration marked created.
    if (keyword == "create") {
      take_word(rest, "create");
      return declare(rest, true);
    }
    // `destroy` emits no statement; it only marks the participant, adding it if new, for the next
    // message that touches it.
    if (keyword == "destroy") {
      take_word(rest, "destroy");
      const int who = participant(rest, index);
      if (who >= 0) pending_destroy_.push_back(who);
      return;
    }
    // Counts are kept per participant, so nested activations work: two `activate A` need two
    // `deactivate A`.
    if (keyword == "activate" || keyword == "deactivate") {
      take_word(rest, keyword);
      const int who = participant(rest, index);
      if (who < 0) return;
      if (keyword == "activate") {
        ++activations(who);
      } else if (!end_activation(who)) {
        return error(index, rest, "'deactivate' of '" + std::string(trim(rest)) + "', which is not active");
      }
      // Only a valid activation change is stored; a refused `deactivate` adds nothing.
      model_.statements.emplace_back(Activation{who, keyword == "activate"});
      return;
    }
    if (keyword == "note") return note(line);
    if (keyword == "autonumber") return autonumber(line);
    if (keyword == "box") return box(line);
    if (keyword == "end") return end(line);
    if (keyword == "title") {
      take_word(rest, "title");
      // Accepts both `title Report` and `title: Report`.
      if (rest.starts_with(':')) rest = trim(rest.substr(1));
      model_.title = std::string(rest);
      return;
    }
    // Accessibility lines are accepted and dropped; a `{` with no `}` on the same line starts
    // skipping the following lines in `run`.
    if (keyword.starts_with("acctitle") || keyword.starts_with("accdescr")) {
      if (keyword.starts_with("accdescr") && line.find('{') != std::string_view::npos &&
          line.find('}') == std::string_view::npos) {
        skipping_description_ = true;
      }
      return;
    }
    // Link and property lines are dropped only when they carry a colon; `links --> B` has none and
    // falls through to be read as a message.
    if (keyword == "link" || keyword == "links" || keyword == "properties" || keyword == "details") {
      if (line.find(':') != std::string_view::npos) return;
    }
    if (block(keyword, line)) return;
    message(line);
  }

  // Reads `participant ID [@{...}] [as Label]`; declaring an existing id updates its label and
  // kind in place instead of adding a column.
  void declare(std::string_view line, bool created) {
    std::string_view rest = line;
    const std::string keyword = lower(first_word(rest));
    if (keyword != "participant" && keyword != "actor") {
      return error(line_, rest, "expected 'participant' or 'actor'");
    }
    take_word(rest, keyword);
    ParticipantKind kind = keyword == "actor" ? ParticipantKind::Actor : ParticipantKind::Participant;
    std::size_t id_end = 0;
    while (id_end < rest.size() && !is_blank(rest[id_end]) && !rest.substr(id_end).starts_with("@{")) ++id_end;
    const std::string_view id = rest.substr(0, id_end);
    if (id.empty()) return error(line_, rest, "expected a participant name");
    rest = trim(rest.substr(id_end));
    std::string label(id);
    if (rest.starts_with("@{")) {
      const std::size_t close = rest.find('}');
      if (close == std::string_view::npos) return error(line_, rest, "'}' expected to close '@{'");
      const std::string_view body = rest.substr(2, close - 2);
      // A metadata type overrides the keyword's kind, and an alias replaces the label, though a
      // later `as` still takes precedence.
      kind = kind_named(metadata_value(body, "type"), kind);
      if (const std::string_view alias = metadata_value(body, "alias"); !alias.empty()) label = alias;
      rest = trim(rest.substr(close + 1));
    }
    // Everything after `as`, blanks included, becomes the label.
    if (take_word(rest, "as")) {
      label = std::string(rest);
    } else if (!rest.empty()) {
      return error(line_, rest, "expected 'as' and a label after the participant name");
    }
    // New ids are appended, so columns follow the order of first mention; the label passed here
    // matters only for a new entry and is then set again below.
    const int index = find_or_add(id, label);
    if (index < 0) return;
    Participant& p = model_.participants[std::size_t(index)];
    p.label = label;
    p.kind = kind;
    // Boxes open only when nothing else is open, so an open box on top of the stack is always the
    // last group pushed.
    if (!open_.empty() && open_.back().is_box) p.group = int(model_.groups.size()) - 1;
    if (created) {
      p.created = true;
      pending_create_.push_back(index);
    }
  }

  // Arrows are searched for only before the first colon, so "A->>B: x->y" finds "->>" and leaves
  // the text whole.
  void message(std::string_view line) {
    std::size_t at = std::string_view::npos;
    const ArrowToken* arrow = nullptr;
    const std::size_t colon = line.find(':');
    const std::string_view head_part = line.substr(0, colon);
    // Scans left to right and at each '-' or '<' tries the tokens longest first; in "my-svc->>B",
    // "-s" matches no token, so the arrow is found at "->>".
    for (std::size_t i = 0; i < head_part.size() && arrow == nullptr; ++i) {
      if (head_part[i] != '-' && head_part[i] != '<') continue;
      for (const ArrowToken& token : kArrows) {
        if (head_part.substr(i).starts_with(token.text)) {
          at = i;
          arrow = &token;
          break;
        }
      }
    }
    if (arrow == nullptr) {
      return error(line_, line, "expected a message such as 'Alice->>Bob: text', or a statement");
    }
    std::string_view from = trim(line.substr(0, at));
    std::string_view to = trim(head_part.substr(at + arrow->text.size()));
    // The target text is kept before its prefix is stripped, so a deactivation error points at the
    // '-'.
    const std::string_view deactivation = to;
    Message m;
    m.line = arrow->line;
    m.head = arrow->head;
    m.both_ends = arrow->both_ends;
    // `()` against the arrow connects to a dot on that lifeline; `+`/`-` (de)activate instead.
    if (from.ends_with("()")) {
      m.central_from = true;
      from = trim(from.substr(0, from.size() - 2));
    }
    // A target takes at most one of "()", "+" and "-"; "+-B" keeps "-B" as the name.
    if (to.starts_with("()")) {
      m.central_to = true;
      to = trim(to.substr(2));
    } else if (to.starts_with('+')) {
      m.activate_target = true;
      to = trim(to.substr(1));
    } else if (to.starts_with('-')) {
      m.deactivate_source = true;
      to = trim(to.substr(1));
    }
    if (from.empty()) return error(line_, line, "expected a participant before the arrow");
    if (to.empty()) return error(line_, head_part.substr(at), "expected a participant after the arrow");
    if (colon != std::string_view::npos) m.text = std::string(trim(line.substr(colon + 1)));
    // Unknown names are added here, sender first, which fixes their column order.
    m.from = find_or_add(from, std::string(from));
    m.to = find_or_add(to, std::string(to));
    // A negative index means the participant limit was reached, and that error has already been
    // recorded.
    if (m.from < 0 || m.to < 0) return;
    if (m.activate_target) ++activations(m.to);
    // The '-' closes an activation of the sender: "B-->>-A: done" ends B's.
    if (m.deactivate_source && !end_activation(m.from)) {
      return error(line_, deactivation, "'-' deactivates '" + std::string(from) + "', which is not active");
    }
    // A number is taken only by an accepted message; with `autonumber 10 5` the messages get 10,
    // 15, 20.
    if (numbering_) {
      m.number = next_number_;
      next_number_ += number_step_;
    }
    // Only the first message whose target is awaiting creation marks it; a message sent by that
    // participant does not.
    const auto created = std::find(pending_create_.begin(), pending_create_.end(), m.to);
    if (created != pending_create_.end()) {
      m.creates_target = true;
      pending_create_.erase(created);
    }
    // A message ends at most one participant: when both ends await destruction the sender is
    // chosen and the receiver stays pending.
    for (int end : {m.from, m.to}) {
      const auto destroyed = std::find(pending_destroy_.begin(), pending_destroy_.end(), end);
      if (destroyed != pending_destroy_.end() && !m.destroys_participant) {
        m.destroys_participant = true;
        m.destroyed = end;
        pending_destroy_.erase(destroyed);
      }
    }
    model_.statements.emplace_back(std::move(m));
  }

  // Reads `Note left of A: text`, `Note right of A: text` or `Note over A[,B]: text`.
  void note(std::string_view line) {
    std::string_view rest = line;
    take_word(rest, "note");
    Note n;
    if (take_word(rest, "left")) {
      n.placement = NotePlacement::LeftOf;
    } else if (take_word(rest, "right")) {
      n.placement = NotePlacement::RightOf;
    } else if (take_word(rest, "over")) {
      n.placement = NotePlacement::Over;
    } else {
      return error(line_, rest, "expected 'left of', 'right of' or 'over' after 'Note'");
    }
    // `left` and `right` need `of`, whereas `over` takes the names directly.
    if (n.placement != NotePlacement::Over && !take_word(rest, "of")) {
      return error(line_, rest, "expected 'of'");
    }
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return error(line_, rest, "expected ':' and the note text");
    const std::string_view who = rest.substr(0, colon);
    // The text after the first comma names the second participant, so a note can span from A to B.
    const std::size_t comma = who.find(',');
    n.first = participant(who.substr(0, comma), line_);
    n.last = comma == std::string_view::npos ? n.first : participant(who.substr(comma + 1), line_);
    if (n.first < 0 || n.last < 0) return;
    n.text = std::string(trim(rest.substr(colon + 1)));
    model_.statements.emplace_back(std::move(n));
  }

  // Reads `autonumber`, `autonumber off`, `autonumber START` or `autonumber START STEP`.
  void autonumber(std::string_view line) {
    std::string_view rest = line;
    take_word(rest, "autonumber");
    if (take_word(rest, "off")) {
      // Numbers asked for in the settings stay on, as in Mermaid.
      numbering_ = preamble_.config.show_sequence_numbers;
      return;
    }
    numbering_ = true;
    // With no arguments, numbering resumes at the next unused number, so after messages 1 to 3 and
    // `autonumber off` a bare `autonumber` continues at 4; any start given resets the step to 1
    // unless a step follows.
    int values[2] = {next_number_ > 0 && rest.empty() ? next_number_ : 1, 1};
    for (int& value : values) {
      if (rest.empty()) break;
      const auto [end, status] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      // from_chars reads a minus sign, so negative numbers parse and are refused here along with
      // values above one million and non-numeric text.
      if (status != std::errc() || value < 0 || value > 1'000'000) {
        return error(line_, rest, "expected a start and a step after 'autonumber'");
      }
      rest = trim(rest.substr(std::size_t(end - rest.data())));
    }
    next_number_ = values[0];
    number_step_ = values[1];
  }

  // Reads `box [colour] [label]`; a colour is recognised only as a leading rgb/hsl function, a
  // #hex word or one of kColourWords, otherwise the whole rest is the label.
  void box(std::string_view line) {
    std::string_view rest = line;
    take_word(rest, "box");
    Group group;
    const std::string_view word = first_word(rest);
    const std::string colour = lower(word);
    if (colour.starts_with("rgb") || colour.starts_with("hsl") || colour.starts_with('#')) {
      const std::size_t close = rest.find(')');
      // For "box rgb(33, 66, 99) Team" the first word is "rgb(33," and the colour runs up to the
      // first ')', leaving "Team" as the label; a #hex colour is its first word alone.
      const std::size_t length = colour.starts_with('#') ? word.size() : close == std::string_view::npos ? word.size() : close + 1;
      group.colour = std::string(rest.substr(0, length));
      rest = trim(rest.substr(length));
    } else if (std::find(kColourWords.begin(), kColourWords.end(), colour) != kColourWords.end()) {
      // "transparent" is stored as an empty colour, meaning no fill.
      group.colour = colour == "transparent" ? "" : colour;
      rest = trim(rest.substr(word.size()));
    }
    group.label = std::string(rest);
    // A colour that safe_style_value rejects is cleared and the box is drawn without a fill.
    if (!safe_style_value(group.colour)) group.colour.clear();
    // Boxes cannot nest inside anything; on this error no group is stored and no scope is opened.
    if (!open_.empty()) return error(line_, line, "a box cannot be opened inside a block or another box");
    model_.groups.push_back(std::move(group));
    // `kind` is unused for boxes; only `is_box` and `line` matter.
    open_.push_back({true, BlockKind::Loop, line_});
  }

  // Returns true for every block word, even after an error, so the line is never tried again as a
  // message.
  bool block(const std::string& keyword, std::string_view line) {
    static constexpr std::pair<std::string_view, BlockKind> kStarts[] = {
        {"loop", BlockKind::Loop}, {"alt", BlockKind::Alt}, {"opt", BlockKind::Opt},
        {"par", BlockKind::Par}, {"par_over", BlockKind::Par}, {"critical", BlockKind::Critical},
        {"break", BlockKind::Break}, {"rect", BlockKind::Rect}};
    std::string_view rest = line;
    for (const auto& [word, kind] : kStarts) {
      if (keyword != word) continue;
      take_word(rest, word);
      // The depth includes an open box, since boxes share this stack.
      if (open_.size() >= kMaxBlockDepth) {
        error(line_, line, "blocks nested too deeply (at most " + std::to_string(kMaxBlockDepth) + ")");
        return true;
      }
      open_.push_back({false, kind, line_});
      // A rect's colour ends up in a fill attribute; anything but a plain colour is dropped.
      if (kind == BlockKind::Rect && !safe_style_value(rest)) rest = "rgba(0, 0, 0, 0.1)";
      // The text after the keyword becomes the label: the condition, or the colour for `rect`.
      model_.statements.emplace_back(BlockStart{kind, std::string(rest)});
      return true;
    }
    static constexpr std::pair<std::string_view, BlockKind> kSections[] = {
        {"else", BlockKind::Alt}, {"and", BlockKind::Par}, {"option", BlockKind::Critical}};
    for (const auto& [word, kind] : kSections) {
      if (keyword != word) continue;
      take_word(rest, word);
      // Only the innermost scope is checked, so `else` inside a loop nested in an alt is refused.
      if (open_.empty() || open_.back().is_box || open_.back().kind != kind) {
        error(line_, line, "'" + std::string(word) + "' outside " +
                               (kind == BlockKind::Alt ? "'alt'" : kind == BlockKind::Par ? "'par'" : "'critical'"));
        return true;
      }
      model_.statements.emplace_back(BlockSection{std::string(rest)});
      return true;
    }
    return false;
  }

  // Closes the innermost scope; only blocks emit BlockEnd, because a box is recorded through each
  // participant's `group` instead.
  void end(std::string_view line) {
    if (open_.empty()) return error(line_, line, "'end' without an open block or box");
    if (!open_.back().is_box) model_.statements.emplace_back(BlockEnd{});
    open_.pop_back();
  }

  // The index of participant `name`, added on first mention; -1 after an error.
  int participant(std::string_view name, std::size_t index) {
    // `index` is used only to place the error when the name is blank.
    name = trim(name);
    if (name.empty()) {
      error(index, name, "expected a participant name");
      return -1;
    }
    return find_or_add(name, std::string(name));
  }

  // Grows the counters lazily with zeros to cover `who`; callers pass only indexes already checked
  // to be non-negative.
  int& activations(int who) {
    if (active_count_.size() <= std::size_t(who)) active_count_.resize(std::size_t(who) + 1, 0);
    return active_count_[std::size_t(who)];
  }

  // Closes one activation of `who`; false when it has none open, which Mermaid refuses.
  bool end_activation(int who) {
    int& count = activations(who);
    if (count == 0) return false;
    --count;
    return true;
  }

  // Returns the existing index for a known id and ignores `label`; otherwise reserves the next
  // index in the map first.
  int find_or_add(std::string_view id, std::string label) {
    const auto [it, inserted] = index_.try_emplace(std::string(id), int(model_.participants.size()));
    if (inserted) {
      if (model_.participants.size() >= kMaxParticipants) {
        // The reserved map entry is removed so the map and the vector stay the same size.
        index_.erase(it);
        error(line_, preamble_.lines[line_], "too many participants (at most " + std::to_string(kMaxParticipants) + ")");
        return -1;
      }
      Participant p;
      p.id = std::string(id);
      p.label = std::move(label);
      model_.participants.push_back(std::move(p));
    }
    return it->second;
  }

  // Lines are reported counting from 1; the column is taken from where `at` sits in the stored
  // line, so callers pass a view taken from that line.
  void error(std::size_t index, std::string_view at, std::string message) {
    diagnostics_.add(int(index) + 1, column_in(preamble_.lines[index], at), std::move(message));
  }

  const Preamble& preamble_;
  Model model_;
  Diagnostics diagnostics_;
  // Participant id to its index in model_.participants.
  std::unordered_map<std::string, int> index_;
  // Open boxes and blocks, innermost last.
  std::vector<OpenScope> open_;
  // Participants declared with `create` that no message has reached yet.
  std::vector<int> pending_create_;
  // Participants named by `destroy` that no message has touched yet.
  std::vector<int> pending_destroy_;
  std::vector<int> active_count_;  // per participant: activations opened and not yet closed
  std::size_t line_ = 0;
  bool numbering_ = false;
  // Zero until numbering first starts.
  int next_number_ = 0;
  int number_step_ = 1;
  // True between the opening line of a multi-line accDescr and its '}'.
  bool skipping_description_ = false;
};

}  // namespace

// A new Parser per call, so no state carries over between diagrams.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::sequence
