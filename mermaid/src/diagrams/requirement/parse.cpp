// Requirement diagram syntax: `requirement name { id: .. text: .. risk: .. verifymethod: .. }`
// and its five other kinds, `element name { type: .. docref: .. }`, relationships
// `a - satisfies -> b` and `b <- satisfies - a`, `direction`, `style`, `classDef`, `class` and
// `:::`. Keywords are read without regard to case, as Mermaid reads them.
#include <array>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::requirement {
namespace {

// Reads a requirement diagram line by line into a Model. run sends each body line to field while a
// definition's braces are open, and to statement otherwise; statement handles direction,
// accessibility, title, style and class statements, node definitions and relationships. index_
// maps each node name to its position in the model's node list, so a second definition of a name
// reuses the first node. Classes from `class` and `a:::c`, and styles from `style`, are queued by
// name and attached by attach_styles only after the last line, because they may name nodes defined
// later. Keywords and enumerated values are compared with ASCII case folding only.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded; every other byte, including the bytes of multibyte UTF-8 letters,
    // must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The leading word of `text` (letters, digits, '_'), without taking it.
std::string_view peek_word(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  // The result is empty when text is empty or starts with a byte that is not a word byte.
  return text.substr(0, end);
}

// Matches whole words only. For `classDef`, peek_word reads the whole word, so the lengths differ
// and it does not match `class`. On a match, text loses the keyword and is trimmed; on a mismatch,
// text is left untouched.
bool take_keyword(std::string_view& text, std::string_view keyword) {
  if (!same_letters(peek_word(text), keyword)) return false;
  text = trim(text.substr(keyword.size()));
  return true;
}

// same_letters does the matching, so `FunctionalRequirement` and `functionalrequirement` both give
// Kind::Functional.
constexpr std::array<std::pair<std::string_view, Kind>, 7> kKinds = {{
    {"requirement", Kind::Requirement}, {"functionalRequirement", Kind::Functional},
    {"interfaceRequirement", Kind::Interface}, {"performanceRequirement", Kind::Performance},
    {"physicalRequirement", Kind::Physical}, {"designConstraint", Kind::DesignConstraint},
    {"element", Kind::Element},
}};

// relation_name also searches this table in reverse, so a Relation without an entry here would get
// empty text.
constexpr std::array<std::pair<std::string_view, Relation>, 7> kRelations = {{
    {"contains", Relation::Contains}, {"copies", Relation::Copies}, {"derives", Relation::Derives},
    {"satisfies", Relation::Satisfies}, {"verifies", Relation::Verifies}, {"refines", Relation::Refines},
    {"traces", Relation::Traces},
}};

// The whole field value must equal one word: `High` is accepted, `very high` is not. Unset has no
// spelling.
constexpr std::array<std::pair<std::string_view, Risk>, 3> kRisks = {{
    {"low", Risk::Low}, {"medium", Risk::Medium}, {"high", Risk::High}}};

constexpr std::array<std::pair<std::string_view, VerifyMethod>, 4> kMethods = {{
    {"analysis", VerifyMethod::Analysis}, {"demonstration", VerifyMethod::Demonstration},
    {"inspection", VerifyMethod::Inspection}, {"test", VerifyMethod::Test}}};

// A linear search that returns a pointer into the table, or nullptr when nothing matches. An empty
// word never matches, because no entry has an empty name.
template <typename Table>
auto find_word(const Table& table, std::string_view word) -> const typename Table::value_type* {
  for (const auto& entry : table) {
    if (same_letters(entry.first, word)) return &entry;
  }
  return nullptr;
}

// A name: a quoted text, or plain text up to a byte Mermaid does not allow in one (':', ',',
// '{', '<', '>', '-', '='), trimmed.
std::string_view take_name(std::string_view& text) {
  // If an opening quote has no closing quote, the empty result makes callers report a missing
  // name. An empty quoted name `""` is treated the same way.
  text = trim(text);
  if (text.starts_with('"')) {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {};
    const std::string_view name = text.substr(1, close - 1);
    text = trim(text.substr(close + 1));
    return name;
  }
  // For example, `a - satisfies -> b` gives name `a` and leaves `- satisfies -> b`. An unquoted
  // `sub-system` would be read as `sub` followed by a relationship.
  const std::size_t end = std::min(text.find_first_of(":,{<>-="), text.size());
  const std::string_view name = trim(text.substr(0, end));
  text = trim(text.substr(end));
  return name;
}

// A field's value: a quoted text, or the rest of the line.
std::string_view field_value(std::string_view text) {
  text = trim(text);
  // Quotes are removed only when both ends are quotes. A lone `"` has size 1, so it is kept as
  // typed.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    expect_bare_header("unexpected text after '" + std::string(preamble_.keyword) + "'");
    for_each_body_line([&](std::string_view line) {
      // Mermaid's requirement grammar also takes '#' to the line end as a comment.
      if (line.starts_with('#')) return;
      // An open accDescr block swallows lines up to and including the first line that holds `}`.
      // This test comes before the field test, and a block can only open while no definition is
      // open.
      if (skipping_description_) {
        skipping_description_ = line.find('}') == std::string_view::npos;
      } else if (open_ >= 0) {
        field(line);
      } else {
        statement(line);
      }
    });
    // This is reached when the last definition's `{` is never closed. The error points back at the
    // line that opened it.
    if (open_ >= 0) {
      error(open_line_, strip_comment(preamble_.lines[open_line_]), "'}' expected to close '" + model_.nodes[std::size_t(open_)].name + "'");
    }
    // This must run after every line has been read, so that classes and styles naming later nodes
    // find them in index_.
    attach_styles();
    return finish(std::move(model_));
  }

 private:
  // The seven keywords are tried before the node kinds. Each of them returns, so any line whose
  // first word is one of them is always taken as that statement.
  void statement(std::string_view line) {
    std::string_view rest = line;
    if (take_keyword(rest, "direction")) {
      // An unknown direction is reported, and the previous direction stays in place.
      if (const auto direction = layout::direction_named(rest)) model_.direction = *direction;
      else error(line_, rest, "expected TB, BT, LR or RL after 'direction'");
      return;
    }
    if (take_keyword(rest, "accDescr")) {
      // A one-line `accDescr: ...` or `accDescr { ... }` is dropped here. Skipping starts only
      // when `{` appears without a `}` on the same line.
      skipping_description_ = rest.starts_with('{') && rest.find('}') == std::string_view::npos;
      return;
    }
    // Titles are accepted and discarded; the Model has no field for them.
    if (take_keyword(rest, "accTitle") || take_keyword(rest, "title")) return;
    if (take_keyword(rest, "classDef")) {
      // The first blank or tab separates the comma list of class names from the declarations. If
      // there is no blank or tab, the whole rest is the list and the declaration text is empty.
      const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      const StyleMap style = parse_style_declarations(rest.substr(end));
      // operator[] creates the class entry on first use, so repeated classDefs of one name merge
      // into the same entry.
      for_each_listed(rest.substr(0, end), [&](std::string_view name) { merge_style(model_.class_defs[std::string(name)], style); });
      return;
    }
    if (take_keyword(rest, "class")) return assign_classes(rest);
    if (take_keyword(rest, "style")) {
      const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      const StyleMap style = parse_style_declarations(rest.substr(end));
      // Each style statement is queued as its own StyleMap per name. attach_styles merges them in
      // statement order and drops those whose name has no node.
      for_each_listed(rest.substr(0, end), [&](std::string_view name) { styles_[std::string(name)].push_back(style); });
      return;
    }
    // With nothing after the kind word, the line falls through as well. `requirement` alone is
    // then read as a bare name without an arrow and reported.
    if (const auto* kind = find_word(kKinds, peek_word(rest))) {
      std::string_view after = trim(rest.substr(kind->first.size()));
      // A bare name followed by a relationship (`requirement - traces -> x`) is a node called so.
      if (!after.empty() && after.front() != '-' && after.front() != '<') return definition(kind->second, after);
    }
    relationship_or_class(line);
  }

  // Accepts `name {`, `name:::a,b {` and an empty `name { }` on one line. Fields may only follow
  // on later lines.
  void definition(Kind kind, std::string_view rest) {
    const std::string_view name = take_name(rest);
    if (name.empty()) return error(line_, rest, "expected a name");
    std::vector<std::string> classes;
    // take_name stops at ':', so any classes follow directly. For example, `r1:::hot,cold {` gives
    // name `r1` with classes hot and cold.
    if (rest.starts_with(":::")) {
      rest.remove_prefix(3);
      const std::size_t end = std::min(rest.find('{'), rest.size());
      for_each_listed(trim(rest.substr(0, end)), [&](std::string_view c) { classes.emplace_back(c); });
      rest = trim(rest.substr(end));
    }
    if (!rest.starts_with('{')) return error(line_, rest, "expected '{' after the name");
    rest = trim(rest.substr(1));
    // For a repeated name, add_node returns the existing index. The redefinition therefore still
    // adds its classes, and it opens a block whose fields go to a scratch node.
    const int index = add_node(kind, name, line_, rest);
    // This is -1 only when the node limit is hit. No block is opened then, so any field lines that
    // follow are read as statements.
    if (index < 0) return;
    for (std::string& c : classes) model_.nodes[std::size_t(index)].css_classes.push_back(std::move(c));
    // After trimming, both `{}` and `{ }` leave just `}`, so nothing stays open.
    if (rest == "}") return;
    if (!rest.empty()) return error(line_, rest, "expected the fields on the lines after '{'");
    // open_line_ is kept for run's error about an unclosed block.
    open_ = index;
    open_line_ = line_;
  }

  // A line that is exactly `}` closes the block. Any other line must be `key: value`, so a `}`
  // after a value on the same line becomes part of the value.
  void field(std::string_view line) {
    if (line == "}") {
      open_ = -1;
      return;
    }
    Node& node = model_.nodes[std::size_t(open_)];
    // A node defined twice keeps its first fields, as in Mermaid.
    Node scratch;
    // The fields of a redefinition are checked and reported like any others, but they are written
    // to a throwaway Node.
    Node& target = redefined_ ? scratch : node;
    std::string_view rest = line;
    const std::string_view key = peek_word(rest);
    // For example, `id: 1` gives key `id` and value `1`. If no colon follows the key, the error
    // points at what does follow it.
    rest = trim(rest.substr(key.size()));
    if (!rest.starts_with(':')) return error(line_, rest, "expected ':' after the field name");
    const std::string_view value = field_value(rest.substr(1));
    // The block follows the first definition's kind, because node is the stored node even when
    // redefined_ is set. A repeated key overwrites the earlier value.
    if (node.kind == Kind::Element) {
      if (same_letters(key, "type")) target.type = std::string(value);
      else if (same_letters(key, "docref")) target.doc_ref = std::string(value);
      else error(line_, key.empty() ? rest : key, "expected 'type' or 'docref' in an element");
      return;
    }
    if (same_letters(key, "id")) {
      target.id = std::string(value);
    } else if (same_letters(key, "text")) {
      target.text = std::string(value);
    } else if (same_letters(key, "risk")) {
      // Matched whole and without regard to case. An unknown word is reported and leaves risk as
      // it was.
      if (const auto* risk = find_word(kRisks, value)) target.risk = risk->second;
      else error(line_, value, "expected low, medium or high after 'risk:'");
    } else if (same_letters(key, "verifymethod")) {
      if (const auto* method = find_word(kMethods, value)) target.verify_method = method->second;
      else error(line_, value, "expected analysis, demonstration, inspection or test after 'verifymethod:'");
    } else {
      error(line_, key.empty() ? rest : key, "expected 'id', 'text', 'risk' or 'verifymethod' in a requirement");
    }
  }

  // Reads `a - rel -> b`, `b <- rel - a` or `a:::c1,c2`. The backward form is stored with its ends
  // swapped; for example, `b <- satisfies - a` gives source a and target b.
  void relationship_or_class(std::string_view line) {
    std::string_view rest = line;
    const std::string_view first = take_name(rest);
    if (first.empty()) return error(line_, line, "expected a requirement, an element, a relationship or a style statement");
    if (rest.starts_with(":::")) {
      const std::string name(first);
      // These classes are queued like those of `class` statements, because `a` may be defined
      // later.
      for_each_listed(trim(rest.substr(3)), [&](std::string_view c) { late_classes_.push_back({name, std::string(c)}); });
      return;
    }
    // `<-` is tested first because a test for `-` alone would also accept it.
    const bool backwards = rest.starts_with("<-");
    if (!backwards && !rest.starts_with('-')) {
      // `line.substr(line.size())` is an empty view at the line's end, so the error points just
      // past the name.
      return error(line_, rest.empty() ? line.substr(line.size()) : rest, "expected '- relationship ->' or '<- relationship -' after '" + std::string(first) + "'");
    }
    rest = trim(rest.substr(backwards ? 2 : 1));
    const std::string_view word = peek_word(rest);
    const auto* relation = find_word(kRelations, word);
    if (relation == nullptr) {
      return error(line_, rest, "expected contains, copies, derives, satisfies, verifies, refines or traces");
    }
    rest = trim(rest.substr(word.size()));
    const std::string_view arrow = backwards ? "-" : "->";
    // `->` also starts with `-`, so the backward form refuses it explicitly: `b <- satisfies -> a`
    // is an error.
    if (!rest.starts_with(arrow) || (backwards && rest.starts_with("->"))) {
      return error(line_, rest, "expected '" + std::string(arrow) + "' after '" + std::string(word) + "'");
    }
    rest = trim(rest.substr(arrow.size()));
    const std::string_view second = take_name(rest);
    if (second.empty()) return error(line_, rest, "expected a name after the relationship");
    if (!rest.empty()) return error(line_, rest, "unexpected text after the relationship");
    // This check runs after the syntax checks and before push_back, so at most kMaxRelationships
    // are kept. The ends are stored by name and are not checked against defined nodes.
    if (model_.relationships.size() >= kMaxRelationships) {
      return limit(line_, line, errors::too_many("relationships", kMaxRelationships));
    }
    Relationship r{relation->second, std::string(backwards ? second : first), std::string(backwards ? first : second)};
    model_.relationships.push_back(std::move(r));
  }

  // `class a,b important,other`: the classes apply to nodes defined before or after.
  void assign_classes(std::string_view rest) {
    // The names and the classes are split at the first blank or tab. For example, `class a,b x,y`
    // queues (a,x), (a,y), (b,x) and (b,y).
    const std::size_t split = rest.find_first_of(" \t");
    if (split == std::string_view::npos) return error(line_, rest, "expected names and a class name after 'class'");
    const std::string_view classes = trim(rest.substr(split));
    for_each_listed(rest.substr(0, split), [&](std::string_view name) {
      for_each_listed(classes, [&](std::string_view c) { late_classes_.push_back({std::string(name), std::string(c)}); });
    });
  }

  // Splits on commas, trims each piece and skips empty pieces. `a,,b,` yields a and b, and an
  // empty list yields nothing.
  template <typename Each>
  static void for_each_listed(std::string_view list, Each each) {
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view item = trim(list.substr(0, comma));
      if (!item.empty()) each(item);
      // After the last piece, which has no comma, the list is cleared to end the loop.
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }

  int add_node(Kind kind, std::string_view name, std::size_t line, std::string_view at) {
    // try_emplace looks up the name and reserves the next index in one step. That index equals
    // nodes.size() because it is taken before push_back.
    const auto [it, inserted] = index_.try_emplace(std::string(name), int(model_.nodes.size()));
    // field reads this flag for the block that this definition opens.
    redefined_ = !inserted;
    if (!inserted) return it->second;
    if (model_.nodes.size() >= kMaxNodes) {
      // Without this erase, the name would keep an index past the end of nodes. A later definition
      // of the same name would then find it instead of being refused by the limit.
      index_.erase(it);
      limit(line, at, errors::too_many("requirements and elements", kMaxNodes));
      return -1;
    }
    Node node;
    node.kind = kind;
    node.name = std::string(name);
    model_.nodes.push_back(std::move(node));
    return it->second;
  }

  // Classes and styles name nodes that may be defined later; they are attached at the end.
  void attach_styles() {
    // Names without a node are skipped. Classes queued here come after those given in the
    // definition, in statement order. styles_ is visited by name, but for each name the statements
    // merge in source order.
    for (const auto& [name, css] : late_classes_) {
      if (auto it = index_.find(name); it != index_.end()) model_.nodes[std::size_t(it->second)].css_classes.push_back(css);
    }
    for (const auto& [name, list] : styles_) {
      const auto it = index_.find(name);
      if (it == index_.end()) continue;
      for (const StyleMap& s : list) merge_style(model_.nodes[std::size_t(it->second)].style, s);
    }
  }

  Model model_;
  // This map is filled only by add_node; each value is a position in model_.nodes.
  std::unordered_map<std::string, int> index_;
  // Holds (node name, class) pairs from `class` statements and from `a:::c` lines outside a
  // definition.
  std::vector<std::pair<std::string, std::string>> late_classes_;
  std::map<std::string, std::vector<StyleMap>> styles_;
  // open_ is -1 when no block is open. Otherwise it is the index of the node whose fields are
  // being read.
  int open_ = -1;  // node whose field block is open
  std::size_t open_line_ = 0;
  // Set when the open block belongs to a name that was already defined.
  bool redefined_ = false;
  bool skipping_description_ = false;
};

}  // namespace

std::string_view kind_title(Kind kind) {
  // The return after the switch is reached only for a value outside the enumerators.
  switch (kind) {
    case Kind::Requirement: return "Requirement";
    case Kind::Functional: return "Functional Requirement";
    case Kind::Interface: return "Interface Requirement";
    case Kind::Performance: return "Performance Requirement";
    case Kind::Physical: return "Physical Requirement";
    case Kind::DesignConstraint: return "Design Constraint";
    case Kind::Element: return "Element";
  }
  return "";
}

std::string_view relation_name(Relation relation) {
  // Searches the same table the parser reads, so the keyword printed is the spelling the parser
  // expects.
  for (const auto& [name, value] : kRelations) {
    if (value == relation) return name;
  }
  return "";
}

std::string_view risk_title(Risk risk) {
  switch (risk) {
    // Unset gives empty text, so callers can leave the field out.
    case Risk::Unset: return "";
    case Risk::Low: return "Low";
    case Risk::Medium: return "Medium";
    case Risk::High: return "High";
  }
  return "";
}

std::string_view verify_method_title(VerifyMethod method) {
  switch (method) {
    // Unset gives empty text, as in risk_title.
    case VerifyMethod::Unset: return "";
    case VerifyMethod::Analysis: return "Analysis";
    case VerifyMethod::Demonstration: return "Demonstration";
    case VerifyMethod::Inspection: return "Inspection";
    case VerifyMethod::Test: return "Test";
  }
  return "";
}

std::expected<Model, ChainedError> parse(const Preamble& preamble) {
  // Each call builds a fresh Parser, so no state carries over from one diagram to the next.
  return Parser(preamble).run();
}

}  // namespace quillo::mermaid::requirement
