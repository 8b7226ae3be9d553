// Entity-relationship syntax: relationships `A ||--o{ B : label` (or in words, `A only one to
// zero or more B : label`), entity blocks `NAME["Alias"] { type name PK "comment" }`,
// `direction`, `classDef`, `class` and `:::`.
#include <array>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::er {
namespace {

// Delegates to take_keyword with WordEnd::NonWord, which decides what may follow the word for it
// to count as matched; on a match `text` is advanced past it.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonWord); }

// A hyphen counts as a name byte so that `LINE-ITEM` reads as one name, but take_name still stops
// at a hyphen that begins a line token.
bool is_name_byte(char c) { return is_word_byte(c) || c == '-'; }

// An entity name: a word that may hold single hyphens (LINE-ITEM), or a quoted text.
std::string_view take_name(std::string_view& text) {
  text = trim(text);
  // A quoted name is everything up to the next quote, with no escapes; an unclosed quote yields an
  // empty name, which callers report as a missing name.
  if (text.starts_with('"')) {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {};
    const std::string_view name = text.substr(1, close - 1);
    text = trim(text.substr(close + 1));
    return name;
  }
  std::size_t end = 0;
  // The scan stops at the first `--` or `-.`, because those begin a relationship line. So in
  // `A-.-B` the name ends at `A` rather than taking the hyphen.
  while (end < text.size() && is_name_byte(text[end]) && !text.substr(end).starts_with("--") &&
         !text.substr(end).starts_with("-.")) {
    ++end;
  }
  // The name may be empty when `text` begins with a byte that is not a name byte. Callers treat
  // that as "no name".
  const std::string_view name = text.substr(0, end);
  text = trim(text.substr(end));
  return name;
}

// Either side of a relationship takes any marker; Mermaid reads `|o` and `o|` alike.
constexpr std::array<std::pair<std::string_view, Cardinality>, 7> kSymbolCardinalities = {{
    {"|o", Cardinality::ZeroOrOne}, {"o|", Cardinality::ZeroOrOne}, {"||", Cardinality::ExactlyOne},
    {"}o", Cardinality::ZeroOrMore}, {"o{", Cardinality::ZeroOrMore}, {"}|", Cardinality::OneOrMore},
    {"|{", Cardinality::OneOrMore},
}};

// Longer phrases first, so that "only one" is not read as "only" and "one or more" not as "one".
constexpr std::array<std::pair<std::string_view, Cardinality>, 14> kWordCardinalities = {{
    {"zero or one", Cardinality::ZeroOrOne}, {"one or zero", Cardinality::ZeroOrOne},
    {"zero or more", Cardinality::ZeroOrMore}, {"zero or many", Cardinality::ZeroOrMore},
    {"many(0)", Cardinality::ZeroOrMore}, {"0+", Cardinality::ZeroOrMore},
    {"one or more", Cardinality::OneOrMore}, {"one or many", Cardinality::OneOrMore},
    {"many(1)", Cardinality::OneOrMore}, {"1+", Cardinality::OneOrMore},
    {"many", Cardinality::ZeroOrMore}, {"only one", Cardinality::ExactlyOne},
    {"one", Cardinality::ExactlyOne}, {"1", Cardinality::ExactlyOne},
}};

// These are the four two-character line tokens: `--` is identifying, and take_link treats the
// other three as dashed.
bool starts_line(std::string_view text) {
  return text.starts_with("--") || text.starts_with("..") || text.starts_with(".-") || text.starts_with("-.");
}

// Symbols are tried before words, and the first table entry that matches wins. Blanks after the
// marker are trimmed, so the caller sees the line token at once.
std::optional<Cardinality> take_cardinality(std::string_view& text) {
  for (const auto& [symbol, cardinality] : kSymbolCardinalities) {
    if (text.starts_with(symbol)) {
      text = trim(text.substr(symbol.size()));
      return cardinality;
    }
  }
  for (const auto& [words, cardinality] : kWordCardinalities) {
    // Table order decides ties. `1+` is tried before `1`, and `many(0)` before `many`, so the
    // longer form is consumed whole.
    if (!text.starts_with(words)) continue;
    // A phrase ends where its last word does: "1--" and "many(0) to" are read, "oneness" is not.
    const std::string_view after = text.substr(words.size());
    if (!after.empty() && is_word_byte(after.front())) continue;
    text = trim(after);
    return cardinality;
  }
  return std::nullopt;
}

// The two cardinalities and line kind read by take_link, before the entity indices are known.
struct Link {
  Cardinality first, second;
  bool identifying;
};

// Reads a relationship from the front of `text`: a cardinality, a line (`--`, `..`, `.-`, `-.`,
// `to`, `optionally to`) and a cardinality, in symbols or words mixed at will.
std::optional<Link> take_link(std::string_view& text) {
  // Work on a copy and write it back only on success, so a failed read leaves the caller's `text`
  // at the start of the relationship for the error position.
  std::string_view rest = text;
  // Mermaid reads `u` as a marker only when a line follows it at once.
  const bool parent = rest.starts_with('u') && starts_line(rest.substr(1));
  if (parent) rest.remove_prefix(1);
  // Parent can only come from the `u` prefix, so it appears only as the first cardinality; the
  // second side goes through take_cardinality, whose tables never yield Parent.
  const auto first = parent ? std::optional(Cardinality::Parent) : take_cardinality(rest);
  if (!first) return std::nullopt;
  bool identifying = true;
  // For example `|o..o{` gives ZeroOrOne, then `..` sets non-identifying, then ZeroOrMore.
  // `}|--||` stays identifying.
  if (rest.starts_with("--")) {
    rest = trim(rest.substr(2));
  } else if (starts_line(rest)) {
    identifying = false;
    rest = trim(rest.substr(2));
  } else if (take_word(rest, "optionally")) {
    identifying = false;
    if (!take_word(rest, "to")) return std::nullopt;
  } else if (!take_word(rest, "to")) {
    return std::nullopt;
  }
  const auto second = take_cardinality(rest);
  if (!second) return std::nullopt;
  text = rest;
  return Link{*first, *second, identifying};
}

// Builds a Model line by line. It is either in statement mode, or in attribute mode while an
// entity's `{` block is open (block_ >= 0). It relies on the inherited preamble_, line_, error,
// limit, finish and for_each_body_line.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // Each body line is routed by the block state, so the `{` line switches later lines to attribute
  // parsing until a `}` line.
  std::expected<Model, ChainedError> run() {
    const auto& lines = preamble_.lines;
    for_each_body_line([&](std::string_view line) {
      if (block_ >= 0) {
        attribute(line);
      } else {
        statement(line);
      }
    });
    // A block left open at the end is reported at the line that opened it, not at the last line.
    if (block_ >= 0) error(block_line_, lines[block_line_], "'}' expected to close the attributes of '" + model_.entities[std::size_t(block_)].id + "'");
    return finish(std::move(model_));
  }

 private:
  // Keyword statements are tried first. Anything else must be an entity name, optionally followed
  // by a block opener or a relationship.
  void statement(std::string_view line) {
    std::string_view rest = line;
    if (take_word(rest, "direction")) {
      if (const auto direction = layout::direction_named(rest)) model_.direction = *direction;
      else error(line_, rest, "expected TB, TD, BT, LR or RL after 'direction'");
      return;
    }
    if (take_word(rest, "classDef")) {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      merge_style(model_.class_defs[std::string(rest.substr(0, end))], parse_style_declarations(rest.substr(end)));
      return;
    }
    if (take_word(rest, "class")) return assign_class(rest);
    if (take_word(rest, "style")) {
      const std::string_view name = take_name(rest);
      // entity() creates unknown names, so `style X ...` declares X if it was not seen before.
      const int index = entity(name, line);
      if (index >= 0) merge_style(model_.entities[std::size_t(index)].style, parse_style_declarations(rest));
      return;
    }
    // Accessibility lines are skipped without being stored.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;

    const std::string_view first_name = take_name(rest);
    if (first_name.empty()) return error(line_, line, "expected an entity name");
    const int first = entity(first_name, line);
    if (first < 0) return;
    decorate(first, rest);
    // A bare name on its own line just declares the entity, with no attributes.
    if (rest.empty()) return;
    // `NAME {` opens a block for the following lines. `NAME {}` on one line closes it at once.
    if (rest.starts_with('{')) {
      block_ = first;
      block_line_ = line_;
      rest = trim(rest.substr(1));
      if (rest == "}") block_ = -1;
      return;
    }
    // On failure the error points at whatever follows the first entity, such as `foo` in `A foo
    // B`.
    const auto link = take_link(rest);
    if (!link) return error(line_, rest, "expected a relationship such as '||--o{' or '{' after the entity name");
    const std::string_view second_name = take_name(rest);
    if (second_name.empty()) return error(line_, rest, "expected an entity name after the relationship");
    const int second = entity(second_name, rest);
    if (second < 0) return;
    decorate(second, rest);
    Relationship r{first, second, link->first, link->second, link->identifying, {}};
    // Mermaid requires every relationship to be named.
    const std::string_view label_text = trim(rest.substr(rest.starts_with(':') ? 1 : 0));
    if (!rest.starts_with(':') || label_text.empty()) {
      // With nothing left after the second entity, the error points at an empty view at the end of
      // the line, such as right after `B` in `A ||--o{ B`.
      return error(line_, rest.empty() ? line.substr(line.size()) : rest, "expected ':' and a label after the relationship");
    }
    std::string_view label = label_text;
    // One pair of surrounding quotes is removed, so `: "places order"` stores `places order`.
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
    r.label = std::string(label);
    // The limit is checked after both entities exist, so entities named on a refused line are
    // still kept.
    if (model_.relationships.size() >= kMaxRelationships) {
      return limit(line_, line, errors::too_many("relationships", kMaxRelationships));
    }
    model_.relationships.push_back(std::move(r));
  }

  // An alias `["Name"]` and a class `:::name` may follow an entity's name.
  void decorate(int index, std::string_view& rest) {
    Entity& e = model_.entities[std::size_t(index)];
    if (rest.starts_with("[")) {
      // Without a closing `]` the alias is left unread in `rest`, and the caller then fails to
      // find a link or block.
      const std::size_t close = rest.find(']');
      if (close != std::string_view::npos) {
        std::string_view alias = trim(rest.substr(1, close - 1));
        if (alias.size() >= 2 && alias.front() == '"' && alias.back() == '"') alias = alias.substr(1, alias.size() - 2);
        e.label = std::string(alias);
        rest = trim(rest.substr(close + 1));
      }
    }
    if (rest.starts_with(":::")) {
      rest.remove_prefix(3);
      std::size_t end = 0;
      while (end < rest.size() && is_name_byte(rest[end])) ++end;
      e.css_classes.emplace_back(rest.substr(0, end));
      rest = trim(rest.substr(end));
    }
  }

  // Only a line equal to `}` ends the block. Every other line must be `type name [keys]
  // ["comment"]`.
  void attribute(std::string_view line) {
    if (line == "}") {
      block_ = -1;
      return;
    }
    Entity& e = model_.entities[std::size_t(block_)];
    // The limit is checked before parsing, so the 501st attribute line is refused however it is
    // written.
    if (e.attributes.size() >= kMaxAttributes) {
      return limit(line_, line, errors::too_many("attributes in '" + e.id + "'", kMaxAttributes));
    }
    Attribute a;
    std::string_view rest = line;
    // Takes the next run of non-blank bytes and advances `rest` past it and its trailing blanks.
    const auto word = [&]() {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      const std::string_view taken = rest.substr(0, end);
      rest = trim(rest.substr(end));
      return taken;
    };
    a.type = std::string(word());
    a.name = std::string(word());
    // A one-word line like `string` leaves the name empty and is refused.
    if (a.name.empty()) return error(line_, rest, "expected an attribute type and name");
    // Keys are read until a quote begins the comment. Trailing commas are cut, so `PK, FK` is read
    // as `PK` and `FK` and stored as "PK, FK".
    while (!rest.empty() && !rest.starts_with('"')) {
      std::string_view key = word();
      while (key.ends_with(',')) key.remove_suffix(1);
      if (key != "PK" && key != "FK" && key != "UK") return error(line_, key, "expected PK, FK, UK or a \"comment\"");
      if (!a.keys.empty()) a.keys += ", ";
      a.keys += key;
    }
    if (rest.starts_with('"')) {
      // The comment must run to the end of the line; everything between the first and the last
      // quote is kept.
      if (rest.size() < 2 || !rest.ends_with('"')) return error(line_, rest, "unclosed '\"' in the attribute comment");
      a.comment = std::string(rest.substr(1, rest.size() - 2));
    }
    e.attributes.push_back(std::move(a));
  }

  // The last blank-separated word is the class, and what precedes it is a comma list of entities.
  // For example, `class A, B hot` adds "hot" to both A and B, creating either if new.
  void assign_class(std::string_view rest) {
    const std::size_t end = rest.find_last_of(" \t");
    if (end == std::string_view::npos) return error(line_, rest, "expected entity names and a class name after 'class'");
    const std::string_view name = trim(rest.substr(end));
    std::string_view ids = trim(rest.substr(0, end));
    while (!ids.empty()) {
      const std::size_t comma = ids.find(',');
      const int index = entity(trim(ids.substr(0, comma)), rest);
      if (index >= 0) model_.entities[std::size_t(index)].css_classes.emplace_back(name);
      ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    }
  }

  // Returns the entity's index, creating it with label equal to id if unseen. try_emplace reserves
  // the would-be index, so one lookup serves both cases.
  int entity(std::string_view id, std::string_view at) {
    const auto [it, inserted] = index_.try_emplace(std::string(id), int(model_.entities.size()));
    if (inserted) {
      if (model_.entities.size() >= kMaxEntities) {
        // The reserved entry is removed when the limit refuses the entity, so index_ never holds
        // an index past the end of entities. Callers skip on -1.
        index_.erase(it);
        limit(line_, at, errors::too_many("entities", kMaxEntities));
        return -1;
      }
      model_.entities.push_back({std::string(id), std::string(id), {}, {}, {}});
    }
    return it->second;
  }

  Model model_;
  // Maps an entity id to its position in model_.entities.
  std::unordered_map<std::string, int> index_;
  int block_ = -1;  // entity whose attribute block is open
  // The line that opened the current block, used by run() for the unclosed-block error.
  std::size_t block_line_ = 0;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::er
