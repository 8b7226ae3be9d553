// C4 syntax: one call a line, `Person(alias, "Label", "Description")`, with positional
// arguments, quoted or not, and `$name="value"` arguments that set a field by its name.
// Boundaries and deployment nodes open a `{` block (on their line or the next) closed by `}`.
#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/style_map.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::c4 {
namespace {

// What a statement adds to the model or changes in it.
enum class Action { Element, Boundary, Rel, ElementStyle, RelStyle, LayoutConfig };

// One row of the keyword table; fields that do not fit the action keep their defaults.
struct Statement {
  std::string_view name;
  Action action;
  ElementKind kind = ElementKind::System;
  Variant variant = Variant::Plain;
  bool external = false;
  RelKind rel = RelKind::Rel;
  std::string_view fixed_type = {};  // boundaries whose type the keyword names
  bool deployment_node = false;
  bool indexed = false;  // RelIndex: a leading index that is not drawn
};

// Elements, relationships and boundaries each fill only their own fields and leave the rest at the
// defaults.
constexpr Statement element(std::string_view name, ElementKind kind, Variant variant, bool external) {
  return {name, Action::Element, kind, variant, external};
}
constexpr Statement rel(std::string_view name, RelKind kind) {
  return {name, Action::Rel, ElementKind::System, Variant::Plain, false, kind};
}
constexpr Statement boundary(std::string_view name, std::string_view fixed_type, bool node) {
  return {name, Action::Boundary, ElementKind::System, Variant::Plain, false, RelKind::Rel, fixed_type, node};
}

// Looked up by exact name, case sensitive; a name not in this table or kSkipped is an error.
constexpr std::array kStatements = {
    element("Person", ElementKind::Person, Variant::Plain, false),
    element("Person_Ext", ElementKind::Person, Variant::Plain, true),
    element("System", ElementKind::System, Variant::Plain, false),
    element("SystemDb", ElementKind::System, Variant::Database, false),
    element("SystemQueue", ElementKind::System, Variant::Queue, false),
    element("System_Ext", ElementKind::System, Variant::Plain, true),
    element("SystemDb_Ext", ElementKind::System, Variant::Database, true),
    element("SystemQueue_Ext", ElementKind::System, Variant::Queue, true),
    element("Container", ElementKind::Container, Variant::Plain, false),
    element("ContainerDb", ElementKind::Container, Variant::Database, false),
    element("ContainerQueue", ElementKind::Container, Variant::Queue, false),
    element("Container_Ext", ElementKind::Container, Variant::Plain, true),
    element("ContainerDb_Ext", ElementKind::Container, Variant::Database, true),
    element("ContainerQueue_Ext", ElementKind::Container, Variant::Queue, true),
    element("Component", ElementKind::Component, Variant::Plain, false),
    element("ComponentDb", ElementKind::Component, Variant::Database, false),
    element("ComponentQueue", ElementKind::Component, Variant::Queue, false),
    element("Component_Ext", ElementKind::Component, Variant::Plain, true),
    element("ComponentDb_Ext", ElementKind::Component, Variant::Database, true),
    element("ComponentQueue_Ext", ElementKind::Component, Variant::Queue, true),
    boundary("Boundary", {}, false),
    boundary("Enterprise_Boundary", "ENTERPRISE", false),
    boundary("System_Boundary", "SYSTEM", false),
    boundary("Container_Boundary", "CONTAINER", false),
    boundary("Deployment_Node", {}, true),
    boundary("Node", {}, true),
    boundary("Node_L", {}, true),
    boundary("Node_R", {}, true),
    rel("Rel", RelKind::Rel),
    rel("BiRel", RelKind::BiRel),
    rel("Rel_Up", RelKind::Up),
    rel("Rel_U", RelKind::Up),
    rel("Rel_Down", RelKind::Down),
    rel("Rel_D", RelKind::Down),
    rel("Rel_Left", RelKind::Left),
    rel("Rel_L", RelKind::Left),
    rel("Rel_Right", RelKind::Right),
    rel("Rel_R", RelKind::Right),
    rel("Rel_Back", RelKind::Back),
    Statement{"RelIndex", Action::Rel, ElementKind::System, Variant::Plain, false, RelKind::Rel, {}, false, true},
    Statement{"UpdateElementStyle", Action::ElementStyle},
    Statement{"UpdateRelStyle", Action::RelStyle},
    Statement{"UpdateLayoutConfig", Action::LayoutConfig},
};

// Layout hints, tags and legends of C4-PlantUML that Mermaid's layout and look have no use for.
constexpr std::array<std::string_view, 22> kSkipped = {
    "Lay_U", "Lay_Up", "Lay_D", "Lay_Down", "Lay_L", "Lay_Left", "Lay_R", "Lay_Right", "Lay_Distance",
    "AddElementTag", "AddRelTag", "AddBoundaryTag", "UpdateBoundaryStyle", "SHOW_LEGEND", "SHOW_FLOATING_LEGEND",
    "HIDE_STEREOTYPE", "LAYOUT_TOP_DOWN", "LAYOUT_LEFT_RIGHT", "LAYOUT_LANDSCAPE", "LAYOUT_WITH_LEGEND",
    "LAYOUT_AS_SKETCH", "SHOW_PERSON_OUTLINE",
};

// The field each argument sets by its position; a `$name=` argument sets `name` instead.
using Fields = std::array<std::string_view, 10>;
// Unused slots hold empty names, so an argument past a table's end gets an empty field, and
// value_of never asks for that.
constexpr Fields kPersonOrSystem = {"alias", "label", "descr", "sprite", "tags", "link"};
constexpr Fields kContainerOrComponent = {"alias", "label", "techn", "descr", "sprite", "tags", "link"};
constexpr Fields kBoundary = {"alias", "label", "type", "tags", "link"};
constexpr Fields kNamedBoundary = {"alias", "label", "tags", "link"};
constexpr Fields kDeploymentNode = {"alias", "label", "type", "descr", "sprite", "tags", "link"};
// All of these are taken in order, but add_rel reads only from, to, label and techn.
constexpr Fields kRel = {"from", "to", "label", "techn", "descr", "sprite", "tags", "link"};
constexpr Fields kRelIndex = {"index", "from", "to", "label", "techn", "descr", "sprite", "tags", "link"};
constexpr Fields kElementStyle = {"elementName", "bgColor", "fontColor", "borderColor", "shadowing", "shape", "sprite", "techn", "legendText", "legendSprite"};
constexpr Fields kRelStyle = {"from", "to", "textColor", "lineColor", "offsetX", "offsetY"};
constexpr Fields kLayoutConfig = {"c4ShapeInRow", "c4BoundaryInRow"};

struct Argument {
  std::string_view field;
  std::string_view value;
};

// Matches only a whole word, so "title Shop" matches "title" but "titles" does not.
bool starts_with_word(std::string_view text, std::string_view word) {
  return text.starts_with(word) && (text.size() == word.size() || !is_word_byte(text[word.size()]));
}

// Reads the diagram line by line. It keeps a stack of open boundaries, so each new element or
// boundary joins the innermost one, and maps from each alias or "from\0to" pair to its index, so
// later definitions and style updates reach it.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    // Only the keyword may stand on the header line.
    expect_bare_header("unexpected text after '" + std::string(preamble_.keyword) + "'");
    // The diagram's settings size the rows until an `UpdateLayoutConfig` changes them.
    model_.shapes_in_row = int(number_setting(preamble_.config, "c4.c4ShapeInRow", model_.shapes_in_row, 1, kMaxInRow));
    model_.boundaries_in_row =
        int(number_setting(preamble_.config, "c4.c4BoundaryInRow", model_.boundaries_in_row, 1, kMaxInRow));
    for_each_body_line([&](std::string_view line) {
      // Lines of a multi-line accDescr block are dropped up to and including the one holding '}'.
      if (skipping_description_) {
        skipping_description_ = line.find('}') == std::string_view::npos;
        return;
      }
      statement(line);
    });
    // At the end, a boundary still waiting for its '{' is reported; if there is none, the
    // innermost block left open is reported instead.
    if (awaiting_brace_ >= 0) {
      error(awaiting_line_, strip_comment(preamble_.lines[awaiting_line_]), "'{' expected after '" + model_.boundaries[std::size_t(awaiting_brace_)].alias + "'");
    } else if (!open_.empty()) {
      error(open_line_.back(), strip_comment(preamble_.lines[open_line_.back()]),
            "'}' expected to close '" + model_.boundaries[std::size_t(open_.back())].alias + "'");
    }
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // After a boundary line without '{', the next line must be exactly "{". Any other line is
    // reported and dropped, not read as a statement, and the boundary stays closed.
    if (awaiting_brace_ >= 0) {
      if (line == "{") return open(awaiting_brace_);
      error(line_, line, "'{' expected after '" + model_.boundaries[std::size_t(awaiting_brace_)].alias + "'");
      awaiting_brace_ = -1;
      return;
    }
    if (line.starts_with('}')) return close_boundaries(line);
    if (starts_with_word(line, "title")) {
      // The title is the rest of the line after "title", trimmed.
      model_.title = std::string(trim(line.substr(5)));
      return;
    }
    if (starts_with_word(line, "direction") || starts_with_word(line, "accTitle") ||
        starts_with_word(line, "accDescription")) {
      return;
    }
    if (starts_with_word(line, "accDescr")) {
      const std::string_view rest = trim(line.substr(8));
      // "accDescr {" without a closing '}' on its line starts skipping; a block closed on the same
      // line skips nothing more.
      skipping_description_ = rest.starts_with('{') && rest.find('}') == std::string_view::npos;
      return;
    }
    // The statement's name is the run of word bytes at the start of the line.
    std::size_t name_end = 0;
    while (name_end < line.size() && is_word_byte(line[name_end])) ++name_end;
    const std::string_view name = line.substr(0, name_end);
    std::string_view rest = trim(line.substr(name_end));
    if (name.empty() || !rest.starts_with('(')) {
      return error(line_, line, "expected an element, boundary or relationship such as 'Person(alias, \"Label\")'");
    }
    // C4-PlantUML calls that Mermaid documents as not drawn are skipped whatever their
    // arguments (`$lineStyle = DashedLine()`), so a diagram copied from there still renders.
    if (std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) return;
    std::vector<std::pair<std::string_view, std::string_view>> raw;  // (key, value)
    // On success `rest` holds the trimmed text after the closing ')'.
    if (!arguments(rest, raw)) return;
    const Statement* found = nullptr;
    for (const Statement& s : kStatements) {
      // There is no break, so the last entry with the name wins.
      if (s.name == name) found = &s;
    }
    if (found == nullptr) {
      return error(line_, name, "unknown statement '" + std::string(name) + "'; expected an element, boundary, relationship or style update");
    }
    // Mermaid's grammar lets the '}' of the enclosing boundaries follow a statement on its line.
    std::string_view closing;
    // A trailing '}' moves into `closing`, which leaves `rest` empty, so the statement itself is
    // never taken as braced.
    if (rest.starts_with('}')) std::swap(closing, rest);
    // Only a boundary may be followed by "{", which opens its block on the same line.
    if (!rest.empty() && !(found->action == Action::Boundary && rest == "{")) {
      return error(line_, rest, "unexpected text after ')'");
    }
    apply(*found, raw, line, rest == "{");
    // The statement is applied before the braces close, so `Person(a, "A") }` puts `a` inside the
    // boundary and then closes it.
    if (!closing.empty()) close_boundaries(closing);
  }

  // Closes one boundary for each '}' of `text`, which holds only '}' and blanks.
  void close_boundaries(std::string_view text) {
    // The first byte that is neither blank nor '}' stops the loop with an error; the boundaries
    // closed before it stay closed.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (is_blank(text[i])) continue;
      if (text[i] != '}') return error(line_, text.substr(i), "unexpected text after '}'");
      if (open_.empty()) return error(line_, text.substr(i), "'}' without an open boundary");
      open_.pop_back();
      open_line_.pop_back();
    }
  }

  void apply(const Statement& found, const std::vector<std::pair<std::string_view, std::string_view>>& raw,
             std::string_view line, bool braced) {
    const auto fields = [&](const Fields& by_position) {
      std::vector<Argument> arguments;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // A `$name` key wins; otherwise the argument's position among all of them picks its field,
        // named ones counted too. In `Rel($from="a", b)`, `b` is second and so becomes "to".
        const std::string_view field = !raw[i].first.empty() ? raw[i].first : i < by_position.size() ? by_position[i] : std::string_view();
        arguments.push_back({field, raw[i].second});
      }
      return arguments;
    };
    switch (found.action) {
      case Action::Element:
        // People and systems take no technology argument, so their third argument is the
        // description.
        return add_element(found, fields(found.kind == ElementKind::Person || found.kind == ElementKind::System ? kPersonOrSystem : kContainerOrComponent), line);
      case Action::Boundary:
        // Deployment nodes take a type and a description; boundaries whose keyword fixes the type
        // do not take one by position.
        return add_boundary(found, fields(found.deployment_node ? kDeploymentNode : found.fixed_type.empty() ? kBoundary : kNamedBoundary), line, braced);
      case Action::Rel: return add_rel(found, fields(found.indexed ? kRelIndex : kRel), line);
      case Action::ElementStyle: return element_style(fields(kElementStyle));
      case Action::RelStyle: return rel_style(fields(kRelStyle));
      case Action::LayoutConfig: return layout_config(fields(kLayoutConfig));
    }
  }

  // Reads `(a, "b", $c="d")` from the front of `rest`; false (with the error recorded) when it
  // is not closed or not well formed.
  bool arguments(std::string_view& rest, std::vector<std::pair<std::string_view, std::string_view>>& out) {
    // Starts after the '(' that `rest` begins with.
    std::size_t i = 1;
    const auto skip_blanks = [&] {
      while (i < rest.size() && is_blank(rest[i])) ++i;
    };
    while (true) {
      skip_blanks();
      if (i >= rest.size()) {
        error(line_, rest.substr(rest.size()), "')' expected to close the arguments");
        return false;
      }
      // `()` gives no arguments. A ')' right after a comma instead yields one last empty argument,
      // through the bare-value branch.
      if (rest[i] == ')' && out.empty()) break;
      std::string_view key, value;
      // Quoted values have no escapes and end at the next '"'.
      if (rest[i] == '"') {
        const std::size_t close = rest.find('"', i + 1);
        if (close == std::string_view::npos) {
          error(line_, rest.substr(i), "unclosed '\"' in the arguments");
          return false;
        }
        value = rest.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (rest[i] == '$') {
        // `$bgColor="red"` sets the key to "bgColor", trimmed, and the value must be quoted.
        const std::size_t equals = rest.find('=', i);
        if (equals == std::string_view::npos) {
          error(line_, rest.substr(i), "expected '=\"value\"' after the argument's name");
          return false;
        }
        key = trim(rest.substr(i + 1, equals - i - 1));
        i = equals + 1;
        skip_blanks();
        const std::size_t close = i < rest.size() && rest[i] == '"' ? rest.find('"', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
          error(line_, rest.substr(std::min(i, rest.size())), "expected a quoted value after '$" + std::string(key) + "='");
          return false;
        }
        value = rest.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        // A bare value runs to the next ',' or ')', or to the line's end, which the check below
        // then reports.
        const std::size_t end = std::min(rest.find_first_of(",)", i), rest.size());
        value = trim(rest.substr(i, end - i));
        i = end;
      }
      // Quoted values are trimmed as well, so " x " is read as "x".
      out.emplace_back(key, trim(value));
      skip_blanks();
      if (i < rest.size() && rest[i] == ',') {
        ++i;
        continue;
      }
      if (i < rest.size() && rest[i] == ')') break;
      error(line_, rest.substr(std::min(i, rest.size())),
            i < rest.size() ? "expected ',' or ')' in the arguments" : "')' expected to close the arguments");
      return false;
    }
    rest = trim(rest.substr(i + 1));
    return true;
  }

  // Gives the first argument with the field; a missing one reads as empty, the same as an empty
  // value given.
  static std::string_view value_of(const std::vector<Argument>& arguments, std::string_view field) {
    for (const Argument& a : arguments) {
      if (a.field == field) return a.value;
    }
    return {};
  }

  static void set_colour(std::string& target, std::string_view value) {
    // The target keeps its old value when safe_style_value refuses the new one.
    if (safe_style_value(value)) target = std::string(value);
  }

  void apply_colours(Colours& colours, const std::vector<Argument>& arguments) {
    set_colour(colours.background, value_of(arguments, "bgColor"));
    set_colour(colours.border, value_of(arguments, "borderColor"));
    set_colour(colours.text, value_of(arguments, "fontColor"));
  }

  // New elements and boundaries go into the innermost open block, or into none (-1).
  int current_boundary() const { return open_.empty() ? -1 : open_.back(); }

  void add_element(const Statement& s, const std::vector<Argument>& arguments, std::string_view line) {
    const std::string_view alias = value_of(arguments, "alias");
    if (alias.empty()) return error(line_, line, "expected an alias as the first argument");
    // A new alias is mapped to the index the element is about to take; a known alias keeps its
    // index.
    const auto [it, inserted] = elements_.try_emplace(std::string(alias), int(model_.elements.size()));
    if (inserted) {
      if (model_.elements.size() >= kMaxElements) {
        // The map entry is removed again, so no alias points past the end of the element list.
        elements_.erase(it);
        return limit(line_, line, errors::too_many("elements", kMaxElements));
      }
      model_.elements.emplace_back();
    }
    // A second definition of an alias replaces the first, in its place.
    Element& e = model_.elements[std::size_t(it->second)];
    // The whole element is replaced, so colours from an earlier UpdateElementStyle are lost, and
    // it moves into the boundary now open.
    e = Element{s.kind, s.variant, s.external, std::string(alias), std::string(value_of(arguments, "label")),
                std::string(value_of(arguments, "techn")), std::string(value_of(arguments, "descr")), current_boundary(), {}};
    apply_colours(e.colours, arguments);
  }

  void add_boundary(const Statement& s, const std::vector<Argument>& arguments, std::string_view line, bool braced) {
    const std::string_view alias = value_of(arguments, "alias");
    if (alias.empty()) return error(line_, line, "expected an alias as the first argument");
    // The nesting limit is checked against the open blocks even when this boundary's block is not
    // opened yet.
    if (open_.size() >= kMaxNesting) return limit(line_, line, errors::too_many("nested boundaries", kMaxNesting));
    const auto [it, inserted] = boundaries_.try_emplace(std::string(alias), int(model_.boundaries.size()));
    if (inserted) {
      if (model_.boundaries.size() >= kMaxBoundaries) {
        boundaries_.erase(it);
        return limit(line_, line, errors::too_many("boundaries", kMaxBoundaries));
      }
      model_.boundaries.emplace_back();
    }
    Boundary& b = model_.boundaries[std::size_t(it->second)];
    std::string_view type = value_of(arguments, "type");
    if (!s.fixed_type.empty()) type = s.fixed_type;
    // A keyword's own type wins over the argument; with neither, nodes get "node" and the rest get
    // "system".
    if (type.empty()) type = s.deployment_node ? "node" : "system";
    // A boundary cannot be its own ancestor; reopening one inside itself keeps its old place.
    int parent = current_boundary();
    // The loop walks the ancestors of the open block. With B inside A, reopening A inside B finds
    // A on that walk, so A keeps its old parent.
    for (int p = parent; p >= 0; p = model_.boundaries[std::size_t(p)].parent) {
      if (p == it->second) parent = b.parent;
    }
    b = Boundary{std::string(alias), std::string(value_of(arguments, "label")), std::string(type),
                 std::string(value_of(arguments, "descr")), s.deployment_node, parent, {}};
    apply_colours(b.colours, arguments);
    // A braced boundary opens at once; otherwise its '{' is expected on the next line.
    if (braced) {
      open(it->second);
    } else {
      awaiting_brace_ = it->second;
      awaiting_line_ = line_;
    }
  }

  // Clears any pending brace and records the line, so an unclosed block can be reported where it
  // opened.
  void open(int boundary) {
    awaiting_brace_ = -1;
    open_.push_back(boundary);
    open_line_.push_back(line_);
  }

  void add_rel(const Statement& s, const std::vector<Argument>& arguments, std::string_view line) {
    const std::string_view from = value_of(arguments, "from");
    const std::string_view to = value_of(arguments, "to");
    if (from.empty() || to.empty()) return error(line_, line, "expected the aliases of both ends");
    // A second relationship between the same ends replaces the first in its place and resets its
    // colours and offsets; RelIndex's index is never read.
    Rel* r = find_rel(from, to);
    if (r == nullptr) {
      if (model_.rels.size() >= kMaxRels) return limit(line_, line, errors::too_many("relationships", kMaxRels));
      rels_.emplace(rel_key(from, to), model_.rels.size());
      r = &model_.rels.emplace_back();
    }
    *r = Rel{s.rel, std::string(from), std::string(to), std::string(value_of(arguments, "label")),
             std::string(value_of(arguments, "techn")), {}, {}, 0, 0};
  }

  static std::string rel_key(std::string_view from, std::string_view to) {
    std::string key(from);
    // The '\0' between the aliases keeps ("ab", "c") and ("a", "bc") apart.
    key += '\0';
    key += to;
    return key;
  }

  Rel* find_rel(std::string_view from, std::string_view to) {
    const auto found = rels_.find(rel_key(from, to));
    // The map holds indices into the relationship list, so the list may grow; the pointer stays
    // valid only until the next relationship is added.
    return found == rels_.end() ? nullptr : &model_.rels[found->second];
  }

  void element_style(const std::vector<Argument>& arguments) {
    const std::string name(value_of(arguments, "elementName"));
    // Elements are searched first, so a name used for an element and a boundary styles the
    // element; unknown names change nothing.
    if (auto e = elements_.find(name); e != elements_.end()) {
      apply_colours(model_.elements[std::size_t(e->second)].colours, arguments);
    } else if (auto b = boundaries_.find(name); b != boundaries_.end()) {
      apply_colours(model_.boundaries[std::size_t(b->second)].colours, arguments);
    }
  }

  // from_chars reads a leading integer: "12px" gives 12 and "-5" gives -5, while "+5", "abc" or a
  // value out of int's range give 0.
  static double integer_or_zero(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() ? double(value) : 0;
  }

  void rel_style(const std::vector<Argument>& arguments) {
    Rel* r = find_rel(value_of(arguments, "from"), value_of(arguments, "to"));
    if (r == nullptr) return;
    set_colour(r->text_colour, value_of(arguments, "textColor"));
    set_colour(r->line_colour, value_of(arguments, "lineColor"));
    // Offsets change only when given; when given, a value that cannot be read sets them to 0.
    if (const auto x = value_of(arguments, "offsetX"); !x.empty()) r->offset_x = integer_or_zero(x);
    if (const auto y = value_of(arguments, "offsetY"); !y.empty()) r->offset_y = integer_or_zero(y);
  }

  void layout_config(const std::vector<Argument>& arguments) {
    const auto count = [](std::string_view text, int& target) {
      const double value = integer_or_zero(text);
      // Values under 1 are ignored, and larger ones are capped at kMaxInRow.
      if (value >= 1) target = int(std::min<double>(value, kMaxInRow));
    };
    count(value_of(arguments, "c4ShapeInRow"), model_.shapes_in_row);
    count(value_of(arguments, "c4BoundaryInRow"), model_.boundaries_in_row);
  }

  Model model_;
  std::unordered_map<std::string, int> elements_;
  std::unordered_map<std::string, int> boundaries_;
  // Maps each "from\0to" pair to the index of its relationship.
  std::unordered_map<std::string, std::size_t> rels_;  // "from\0to" to its relationship
  std::vector<int> open_;  // boundaries whose block is open, innermost last
  // The line each open block began on, kept in step with `open_`.
  std::vector<std::size_t> open_line_;
  int awaiting_brace_ = -1;  // a boundary whose '{' is due on the next line
  std::size_t awaiting_line_ = 0;
  // True inside a multi-line accDescr block.
  bool skipping_description_ = false;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) {
  auto model = Parser(preamble).run();
  if (!model) return model;
  const std::string_view keyword = preamble.keyword;
  // Any keyword other than these four yields a context diagram.
  model->level = keyword == "C4Container"    ? Level::Container
                 : keyword == "C4Component"  ? Level::Component
                 : keyword == "C4Dynamic"    ? Level::Dynamic
                 : keyword == "C4Deployment" ? Level::Deployment
                                             : Level::Context;
  return model;
}

}  // namespace quillo::mermaid::c4
