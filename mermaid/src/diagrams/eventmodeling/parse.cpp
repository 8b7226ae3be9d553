// Event model syntax: `tf|timeframe|rf|resetframe <number> <type> <Namespace.Name>` with
// optional `->> <number>` sources, a `[[data]]` reference and inline data `{ ... }`;
// `data <name> { ... }` blocks whose `}` starts a line; `note <number> { ... }`, `gwt ...` and
// `entity <name>` statements, which are read and not drawn; `//` and `/* */` comments.
#include <algorithm>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::eventmodeling {
namespace {

// Wraps take_keyword with WordEnd::NonWord, and every keyword and entity-type test in this parser
// goes through it.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonWord); }

// Takes the run of word bytes at the front and trims what follows. The result is empty, and `text`
// is left unchanged, when there is no word byte or the run starts with a digit, so a frame number
// such as `01` is never read as a name.
std::string_view take_identifier(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  if (end > 0 && text[0] >= '0' && text[0] <= '9') return {};
  const std::string_view word = text.substr(0, end);
  text = trim(text.substr(end));
  return word;
}

// Tries each spelling in turn and returns the first that take_word accepts. When none matches it
// returns nullopt and leaves `text` as it was.
std::optional<EntityType> take_type(std::string_view& text) {
  struct Named {
    std::string_view word;
    EntityType type;
  };
  static constexpr Named kTypes[] = {
      {"ui", EntityType::Ui},          {"pcr", EntityType::Processor},      {"processor", EntityType::Processor},
      {"cmd", EntityType::Command},    {"command", EntityType::Command},    {"rmo", EntityType::ReadModel},
      {"readmodel", EntityType::ReadModel}, {"evt", EntityType::Event},     {"event", EntityType::Event},
  };
  for (const Named& named : kTypes) {
    if (take_word(text, named.word)) return named.type;
  }
  return std::nullopt;
}

// A frame number: one to three digits.
std::string_view take_frame_id(std::string_view& text) {
  // Counts the leading digits and rejects the id when there are none, more than three, or a word
  // byte directly after them. For example, "007 ui" gives "007" and leaves "ui", while "1234" and
  // "01a" both give empty.
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == 0 || end > 3 || (end < text.size() && is_word_byte(text[end]))) return {};
  const std::string_view id = text.substr(0, end);
  text = trim(text.substr(end));
  return id;
}

// Skips a data type tag such as `json` before data.
void skip_data_type(std::string_view& text) {
  // Only a backtick-delimited tag is skipped. An unclosed backtick leaves `text` unchanged, so the
  // caller then fails on it.
  if (!text.starts_with('`')) return;
  const std::size_t close = text.find('`', 1);
  if (close != std::string_view::npos) text = trim(text.substr(close + 1));
}

// `text` without a `//` comment.
std::string_view without_line_comment(std::string_view text) {
  const std::size_t comment = text.find("//");
  // "uri" data holds "//" of its own; a comment only follows a blank or starts the line.
  if (comment != std::string_view::npos && (comment == 0 || is_blank(text[comment - 1]))) {
    return trim(text.substr(0, comment));
  }
  return text;
}

enum class Block { None, Data, Ignored, Comment, Gwt };

// One entry is pushed for each frame stored, in the same order, so resolve can index pending_ and
// model_.frames with the same i. It holds the `[[name]]` reference until every data block is
// known.
struct PendingFrame {
  std::size_t line = 0;
  std::string_view at;
  std::string data_reference;
};

// Uses LineParser's preamble_, line_, diagnostics_ and its error, limit, finish and
// for_each_body_line helpers. All parsing state across lines lives in the fields below.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // Checks the header, feeds each body line to statement, reports a block still open at its
  // opening line, and resolves data references only when nothing has been diagnosed. Either way,
  // finish receives the model.
  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    expect_bare_header("unexpected text after 'eventmodeling'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    // A gwt run needs no closing line, so ending inside one is not an error.
    if (block_ == Block::Data || block_ == Block::Ignored) {
      error(block_line_, block_at_, "unclosed '{' block (expected '}' at the start of a line)");
    } else if (block_ == Block::Comment) {
      error(block_line_, block_at_, "unclosed '/*' comment");
    }
    if (diagnostics_.empty()) resolve();
    return finish(std::move(model_));
  }

 private:
  // An open block takes the line first. A gwt run ends at the first line that is not a clause, and
  // that line then falls through (break, not return) to be parsed as a statement of its own.
  void statement(std::string_view line) {
    switch (block_) {
      case Block::Data:
      case Block::Ignored:
        return block_line(line);
      case Block::Comment:
        if (line.find("*/") != std::string_view::npos) block_ = Block::None;
        return;
      case Block::Gwt:
        if (continues_gwt(line)) return;
        block_ = Block::None;
        break;
      case Block::None:
        break;
    }
    if (line.starts_with("/*")) {
      if (line.find("*/", 2) == std::string_view::npos) open_block(Block::Comment, line);
      return;
    }
    line = without_line_comment(line);
    if (line.empty()) return;
    std::string_view rest = line;
    if (take_word(rest, "tf") || take_word(rest, "timeframe")) return frame(rest, false);
    if (take_word(rest, "rf") || take_word(rest, "resetframe")) return frame(rest, true);
    if (take_word(rest, "data")) return data(rest);
    if (take_word(rest, "note")) return note(rest);
    if (take_word(rest, "gwt")) {
      block_ = Block::Gwt;
      return;
    }
    if (take_word(rest, "entity")) {
      if (take_identifier(rest).empty()) error(line_, rest, "expected an entity name after 'entity'");
      return;
    }
    // The rest of the line replaces the title that run copied from the preamble's config.
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
      return;
    }
    // starts_with rather than take_word, so `accTitle:` with the colon attached still matches.
    if (rest.starts_with("accTitle") || rest.starts_with("accDescr")) return accessibility(rest);
    error(line_, line, "expected a frame (tf, timeframe, rf, resetframe) or a data, note, gwt or entity statement");
  }

  // A given/when/then block goes on over the lines of its clauses.
  static bool continues_gwt(std::string_view line) {
    std::string_view rest = line;
    // A clause line starts with given, when or then, or with an entity type word.
    return take_word(rest, "given") || take_word(rest, "when") || take_word(rest, "then") || take_type(rest);
  }

  void accessibility(std::string_view rest) {
    const bool description = rest.starts_with("accDescr");
    // Both keywords are eight characters long, so this drops either one.
    rest = trim(rest.substr(8));
    // `accDescr {` opens an ignored block unless its `}` is on the same line; any other form must
    // continue with ':'.
    if (description && rest.starts_with('{')) {
      if (rest.find('}') == std::string_view::npos) open_block(Block::Ignored, rest);
      return;
    }
    if (!rest.starts_with(':')) error(line_, rest, "expected ':' after accTitle or accDescr");
  }

  // Records where the block opened for the unclosed-block error, and clears any lines left from an
  // earlier block.
  void open_block(Block kind, std::string_view at) {
    block_ = kind;
    block_line_ = line_;
    block_at_ = at;
    block_lines_.clear();
  }

  // A `{` block ends at a line that starts with `}`, as Mermaid reads it, so nested braces
  // inside (indented JSON) stay part of the data.
  void block_line(std::string_view line) {
    // The test uses the line as stored in preamble_.lines, so `}` must be its very first byte; an
    // indented `}` stays part of the data.
    const std::string_view raw = preamble_.lines[line_];
    // A brace-opened ignored block (`accDescr {`) also ends at any line containing `}`. A note's
    // block_at_ starts at its frame number, so a note needs `}` at the start of a line.
    if (raw.starts_with('}') || (block_ == Block::Ignored && line.find('}') != std::string_view::npos &&
                                 block_at_.starts_with('{'))) {
      // emplace keeps an existing entry, so a later block with the same name is dropped.
      if (block_ == Block::Data) blocks_.emplace(block_name_, std::move(block_lines_));
      block_ = Block::None;
      return;
    }
    if (block_ != Block::Data) return;
    // At the limit further lines are dropped and the limit is reported once for this block; data()
    // resets the flag for the next one.
    if (block_lines_.size() == kMaxDataLines) {
      if (!block_limit_reported_) limit(line_, line, errors::too_many("lines in one data block", kMaxDataLines));
      block_limit_reported_ = true;
      return;
    }
    block_lines_.emplace_back(line);
  }

  // Reads, in order, the id, type, identifier, `->>` sources, `[[ref]]`, type tag and inline data.
  // The first failure reports and returns, so that frame is not stored.
  void frame(std::string_view rest, bool reset) {
    const std::string_view at = rest;
    Frame frame;
    frame.reset = reset;
    const std::string_view id = take_frame_id(rest);
    if (id.empty()) return error(line_, at, "expected a frame number of 1 to 3 digits");
    frame.id = std::string(id);
    const auto type = take_type(rest);
    if (!type) {
      return error(line_, rest, "expected an entity type: ui, pcr, processor, cmd, command, rmo, readmodel, evt or event");
    }
    frame.type = *type;
    std::vector<std::string_view> parts;
    std::string_view identifier_at = rest;
    // Each part after a '.' must again be an identifier; blanks around the dots are allowed
    // because each step trims.
    while (true) {
      const std::string_view part = take_identifier(rest);
      if (part.empty()) return error(line_, identifier_at, "expected an entity identifier such as Cart.ItemAdded");
      parts.push_back(part);
      if (!rest.starts_with('.')) break;
      rest = trim(rest.substr(1));
      identifier_at = rest;
    }
    // Only a two-part identifier names a namespace; longer ones are shown whole.
    if (parts.size() == 2) {
      frame.name_space = std::string(parts[0]);
      frame.name = std::string(parts[1]);
    } else {
      // Spans the source text from the first part's start to the last part's end, so `A.B.C` shows
      // as written, dots included. A single part is just that part.
      frame.name = std::string(parts[0].data(), std::size_t(parts.back().data() + parts.back().size() - parts[0].data()));
    }
    while (rest.starts_with("->>")) {
      rest = trim(rest.substr(3));
      const std::string_view source = take_frame_id(rest);
      if (source.empty()) return error(line_, rest, "expected a frame number after '->>'");
      // Only a source past kMaxSources triggers this, and the return drops the whole frame.
      if (frame.sources.size() == kMaxSources) return limit(line_, rest, errors::too_many("sources of one frame", kMaxSources));
      frame.sources.emplace_back(source);
    }
    PendingFrame pending{line_, at, {}};
    if (rest.starts_with("[[")) {
      const std::size_t close = rest.find("]]");
      // A missing "]]" yields an empty name and so the error below, which also keeps close + 2
      // from being used with npos.
      std::string_view name = close == std::string_view::npos ? std::string_view() : trim(rest.substr(2, close - 2));
      if (name.empty()) return error(line_, rest, "expected '[[data name]]'");
      pending.data_reference = std::string(name);
      rest = trim(rest.substr(close + 2));
    }
    skip_data_type(rest);
    // Anything left must be inline data running to the end of the line; `{}` still sets has_data
    // but adds no line.
    if (!rest.empty()) {
      const std::optional<std::string_view> inline_data = take_inline_data(rest);
      if (!inline_data) return error(line_, rest, "expected '->> number', '[[data]]' or inline data '{ ... }' after the identifier");
      frame.has_data = true;
      if (!inline_data->empty()) frame.data.emplace_back(*inline_data);
    }
    // Checked after the line is fully parsed, so the first frame past kMaxFrames is reported and
    // dropped.
    if (model_.frames.size() == kMaxFrames) return limit(line_, at, errors::too_many("frames", kMaxFrames));
    model_.frames.push_back(std::move(frame));
    pending_.push_back(std::move(pending));
  }

  // `{ ... }`, "..." or '...' to the end of the line; the text inside, trimmed.
  static std::optional<std::string_view> take_inline_data(std::string_view text) {
    const char open = text.front();
    const char close = open == '{' ? '}' : open;
    if (open != '{' && open != '"' && open != '\'') return std::nullopt;
    if (text.size() < 2 || text.back() != close) return std::nullopt;
    return trim(text.substr(1, text.size() - 2));
  }

  // After the name and optional tag, `{` must follow. Text after the brace on the same line must
  // form a complete one-line block ending in `}`; otherwise a multi-line data block opens.
  void data(std::string_view rest) {
    const std::string_view at = rest;
    const std::string_view name = take_identifier(rest);
    if (name.empty()) return error(line_, at, "expected a data block name after 'data'");
    skip_data_type(rest);
    if (!rest.starts_with('{')) return error(line_, rest, "expected '{' after the data block's name");
    block_name_ = std::string(name);
    block_limit_reported_ = false;
    const std::string_view after = trim(rest.substr(1));
    if (!after.empty()) {
      // A one-line block: `data X { a: 1 }`.
      const auto inside = take_inline_data(rest);
      if (!inside) return error(line_, after, "expected the data block's lines after '{'");
      // Empty braces give a block with no lines, and a name already present keeps its first block.
      blocks_.emplace(block_name_, inside->empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(*inside)});
      return;
    }
    open_block(Block::Data, at);
  }

  // Only a `{` that ends the line opens a block to skip; any text after the brace keeps the note
  // on this one line.
  void note(std::string_view rest) {
    const std::string_view at = rest;
    if (take_frame_id(rest).empty()) return error(line_, at, "expected a frame number after 'note'");
    skip_data_type(rest);
    if (!rest.starts_with('{')) return error(line_, rest, "expected '{' after the note's frame number");
    if (trim(rest.substr(1)).empty()) open_block(Block::Ignored, at);
  }

  // Data references point at blocks anywhere in the text.
  void resolve() {
    for (std::size_t i = 0; i < model_.frames.size(); ++i) {
      const std::string& reference = pending_[i].data_reference;
      if (reference.empty()) continue;
      const auto block = blocks_.find(reference);
      // An unknown reference shows no data, as in Mermaid.
      if (block == blocks_.end()) continue;
      model_.frames[i].has_data = true;
      model_.frames[i].data = block->second;
    }
  }

  Model model_;
  std::vector<PendingFrame> pending_;
  std::unordered_map<std::string, std::vector<std::string>> blocks_;  // the first block of a name wins
  // Carries the open construct from one line to the next; run checks it at the end.
  Block block_ = Block::None;
  std::size_t block_line_ = 0;
  std::string_view block_at_;
  // Name of the data block being collected, used as its key when its `}` line arrives.
  std::string block_name_;
  std::vector<std::string> block_lines_;
  bool block_limit_reported_ = false;
};

}  // namespace

// Builds a Parser on the preamble and runs it once.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::eventmodeling
