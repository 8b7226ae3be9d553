// Class diagram syntax: `class` declarations with or without a body, `Name : member` lines,
// relations `A "1" <|-- "*" B : label`, annotations, namespaces, notes, `direction`, and the
// styling and interaction lines (`style`, `classDef`, `cssClass`, `click`, `link`, `callback`).
#include <algorithm>
#include <array>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::class_diagram {
namespace {

// Consumes `word` only when it ends at a byte that is not a name byte; statement tests "class"
// before "classDef" and "style", so this end check is what keeps a `classDef` line from being read
// as `class` followed by `Def`.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonName); }

// Class names may contain '-', '.' and '$' as well as word bytes; a tilde is not a name byte, so
// take_class_ref stops there and reads the generics separately.
bool is_name_byte(char c) { return is_word_byte(c) || c == '-' || c == '.' || c == '$'; }

// Mermaid writes generics with tildes: List~List~int~~ is List<List<int>>. A tilde closes the
// innermost open generic unless a word follows it directly.
std::string generics(std::string_view text) {
  std::string out;
  // Count of '<' written and not yet closed; at zero a tilde can only open, so a stray tilde
  // becomes '<' rather than an unmatched '>'.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '~') {
      out += text[i];
      continue;
    }
    // Trace of "List~List~int~~": the first tilde opens (depth 1), the second is followed by 'i'
    // and opens again (depth 2), the third is followed by '~' and closes (depth 1), the last ends
    // the text and closes (depth 0), giving "List<List<int>>".
    const bool word_follows = i + 1 < text.size() && is_word_byte(text[i + 1]);
    if (depth > 0 && !word_follows) {
      out += '>';
      --depth;
    } else {
      out += '<';
      ++depth;
    }
  }
  return out;
}

// A member is a method only when it has both '(' and ')'; the text after the last ')' is its
// return type. Example: "getItems()$ List~T~" has a leading '$' on the result, so it becomes
// static with text "getItems() : List<T>", and "+area()*" becomes abstract "+area()".
Member member_of(std::string_view raw) {
  Member member;
  std::string_view text = trim(raw);
  // Strips any run of trailing '$' and '*' marks, setting the matching flag for each, so "count$*"
  // ends up both static and abstract with text "count".
  const auto classifier = [&](std::string_view& part) {
    while (!part.empty() && (part.back() == '$' || part.back() == '*')) {
      (part.back() == '$' ? member.is_static : member.is_abstract) = true;
      part = trim(part.substr(0, part.size() - 1));
    }
  };
  // The last ')' is used so that a parameter list containing parentheses stays whole in the
  // signature.
  const std::size_t close = text.rfind(')');
  if (text.find('(') != std::string_view::npos && close != std::string_view::npos) {
    std::string_view signature = text.substr(0, close + 1);
    std::string_view result = trim(text.substr(close + 1));
    classifier(result);
    // A classifier may also lead the return type, as in "foo()$ int"; only one leading mark is
    // taken here.
    if (!result.empty() && (result.front() == '$' || result.front() == '*')) {
      (result.front() == '$' ? member.is_static : member.is_abstract) = true;
      result = trim(result.substr(1));
    }
    member.text = generics(signature);
    if (!result.empty()) member.text += " : " + generics(result);
  } else {
    classifier(text);
    member.text = generics(text);
  }
  return member;
}

// Where a relation operator sits in the line and which ends it draws; relation() cuts the line at
// start and end into the text before and after the operator.
struct Operator {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the operator
  End left = End::None;
  End right = End::None;
  bool dashed = false;
};

// Finds a relation operator such as "<|--", "*--", "..>", "--()" or "<|--|>" outside quotes.
std::optional<Operator> find_operator(std::string_view line) {
  // Double quotes and backticks toggle the same flag, so a "--" inside a quoted cardinality or a
  // backticked name is not taken as an operator.
  bool quoted = false;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '"' || line[i] == '`') quoted = !quoted;
    // Only an unquoted "--" or ".." anchors an operator, and the first one found wins; the end
    // marks are then read from the bytes right next to it.
    if (quoted || !((line[i] == '-' && line[i + 1] == '-') || (line[i] == '.' && line[i + 1] == '.'))) continue;
    Operator op;
    op.dashed = line[i] == '.';
    op.start = i;
    op.end = i + 2;
    const std::string_view before = line.substr(0, i);
    // A '*' or 'o' counts as an end only when preceded by a blank, a quote or the start of the
    // line. In "Foo--Bar" the byte before 'o' is 'o', so no diamond; in "A o-- B" it is a blank,
    // giving HollowDiamond with start 2.
    const auto blank_before = [&](std::size_t length) {
      return before.size() == length || is_blank(before[before.size() - length - 1]) || before[before.size() - length - 1] == '"';
    };
    // "<|", "()" and "<" need no blank before them, so "A<|--B" works. Trace of "A <|-- B": the
    // pair is at 4, "<|" moves start to 2, end stays 6, giving left Triangle and right None.
    if (before.ends_with("<|")) op.left = End::Triangle, op.start -= 2;
    else if (before.ends_with("()")) op.left = End::Lollipop, op.start -= 2;
    else if (before.ends_with("<")) op.left = End::Arrow, op.start -= 1;
    else if (before.ends_with("*") && blank_before(1)) op.left = End::FilledDiamond, op.start -= 1;
    else if (before.ends_with("o") && blank_before(1)) op.left = End::HollowDiamond, op.start -= 1;
    const std::string_view after = line.substr(i + 2);
    // Mirrors blank_before on the right side: in "A --o B" the byte after 'o' is a blank, so the
    // right end is HollowDiamond, while "A --oB" leaves 'o' as part of the class name.
    const auto blank_after = [&](std::size_t length) {
      return after.size() == length || is_blank(after[length]) || after[length] == '"';
    };
    if (after.starts_with("|>")) op.right = End::Triangle, op.end += 2;
    else if (after.starts_with("()")) op.right = End::Lollipop, op.end += 2;
    else if (after.starts_with(">")) op.right = End::Arrow, op.end += 1;
    else if (after.starts_with("*") && blank_after(1)) op.right = End::FilledDiamond, op.end += 1;
    else if (after.starts_with("o") && blank_after(1)) op.right = End::HollowDiamond, op.end += 1;
    return op;
  }
  return std::nullopt;
}

// A class reference: a name, a `backticked name`, optionally with ~generics~; consumed from `text`.
struct ClassRef {
  std::string id;
  std::string label;
};

// A backticked name is taken verbatim as both id and label, with no generics and the empty name ``
// refused. A plain name keeps its id without generics while the label is rewritten: "List~int~ :
// x" gives id "List", label "List<int>", and leaves ": x" in `text`.
std::optional<ClassRef> take_class_ref(std::string_view& text) {
  text = trim(text);
  if (text.starts_with('`')) {
    const std::size_t close = text.find('`', 1);
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    ClassRef ref{std::string(text.substr(1, close - 1)), std::string(text.substr(1, close - 1))};
    text = trim(text.substr(close + 1));
    return ref;
  }
  std::size_t end = 0;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  if (end == 0) return std::nullopt;
  ClassRef ref{std::string(text.substr(0, end)), std::string(text.substr(0, end))};
  // Walks the tildes with the same open/close rule as generics() until the depth returns to zero;
  // if it never does, the label stays the bare name and the unread tildes remain in `text`.
  if (end < text.size() && text[end] == '~') {
    std::size_t close = end;
    int depth = 0;
    for (; close < text.size(); ++close) {
      if (text[close] != '~') continue;
      const bool word_follows = close + 1 < text.size() && is_word_byte(text[close + 1]);
      depth += depth > 0 && !word_follows ? -1 : 1;
      if (depth == 0) break;
    }
    if (close < text.size()) {
      ref.label = generics(text.substr(0, close + 1));
      end = close + 1;
    }
  }
  text = trim(text.substr(end));
  return ref;
}

// The value runs to the next double quote with no escapes, and "" gives an empty string; `text` is
// left trimmed even when nothing is taken.
std::optional<std::string> take_quoted(std::string_view& text) {
  text = trim(text);
  if (!text.starts_with('"')) return std::nullopt;
  const std::size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string value(text.substr(1, close - 1));
  text = trim(text.substr(close + 1));
  return value;
}

// Reads one line at a time through statement(); once a class body opens with '{', every later line
// goes to body_line() until one ends in '}'. Each error returns from the current step and the loop
// moves on to the next line.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    const auto& lines = preamble_.lines;
    for_each_body_line([&](std::string_view line) {
      if (body_ >= 0) {
        body_line(line);
      } else {
        statement(line);
      }
    });
    // Unclosed blocks are reported after the last line, at the line where the class body or the
    // innermost open namespace began.
    if (body_ >= 0) error(body_line_, lines[body_line_], "'}' expected to close the class body");
    if (!namespaces_.empty()) error(namespaces_.back().second, lines[namespaces_.back().second], "'}' expected to close the namespace");
    // Only the exact value "false" switches to the flattened form; any other value keeps the
    // nesting.
    if (setting_or(preamble_.config, "class.hierarchicalNamespaces", "true") == "false") keep_declared_namespaces();
    return finish(std::move(model_));
  }

 private:
  // Order of checks matters: a lone '}', then the keyword lines, then ignored lines, annotations,
  // relations, and anything else is read as `Name : member`.
  void statement(std::string_view line) {
    std::string_view rest = line;
    // A '}' reaching statement() can only close a namespace, because the '}' of a class body is
    // consumed by body_line().
    if (line == "}") {
      if (namespaces_.empty()) return error(line_, line, "'}' without an open namespace or class");
      namespaces_.pop_back();
      return;
    }
    if (take_word(rest, "direction")) {
      if (const auto direction = layout::direction_named(rest)) model_.direction = *direction;
      else error(line_, rest, "expected TB, TD, BT, LR or RL after 'direction'");
      return;
    }
    if (take_word(rest, "class")) return declare(rest);
    if (take_word(rest, "namespace")) return open_namespace(rest);
    if (take_word(rest, "note")) return note(rest);
    if (take_word(rest, "classDef")) return class_def(rest);
    // Styling a class that has not been mentioned yet creates it.
    if (take_word(rest, "style")) {
      auto ref = take_class_ref(rest);
      if (!ref) return error(line_, rest, "expected a class name after 'style'");
      const int index = find_or_add(*ref);
      if (index >= 0) merge_style(model_.classes[std::size_t(index)].style, parse_style_declarations(rest));
      return;
    }
    if (take_word(rest, "cssClass")) return css_class(rest);
    // Matched as plain prefixes with no word-end check, so any line starting with one of these
    // words is dropped.
    for (std::string_view ignored : {"click", "link", "callback", "accTitle", "accDescr"}) {
      if (line.starts_with(ignored)) return;
    }
    if (line.starts_with("<<")) return annotation_line(line);
    // Any line with an unquoted "--" or ".." is read as a relation, even one shaped like `Name :
    // member`.
    if (auto op = find_operator(line)) return relation(line, *op);
    member_line(line);
  }

  // The optional parts must come in this order: ["label"], <<annotation>>, :::cssClass, then '{'.
  void declare(std::string_view rest) {
    auto ref = take_class_ref(rest);
    if (!ref) return error(line_, rest, "expected a class name after 'class'");
    if (rest.starts_with("[\"")) {
      const std::size_t close = rest.find("\"]");
      if (close == std::string_view::npos) return error(line_, rest, "expected '\"]' to close the class label");
      ref->label = std::string(rest.substr(2, close - 2));
      rest = trim(rest.substr(close + 2));
    }
    const int index = find_or_add(*ref);
    if (index < 0) return;
    ClassBox& box = model_.classes[std::size_t(index)];
    // Each declaration replaces the label, so a later plain `class A` resets a label given by an
    // earlier `class A["..."]`.
    box.label = ref->label;
    // Declaring a class inside a namespace moves it there, even if an earlier line created it
    // elsewhere.
    if (!namespaces_.empty()) box.namespace_index = namespaces_.back().first;
    if (rest.starts_with("<<")) {
      const std::size_t close = rest.find(">>");
      if (close == std::string_view::npos) return error(line_, rest, "expected '>>' to close the annotation");
      box.annotations.emplace_back(trim(rest.substr(2, close - 2)));
      rest = trim(rest.substr(close + 2));
    }
    if (rest.starts_with(":::")) {
      rest.remove_prefix(3);
      std::size_t end = 0;
      while (end < rest.size() && is_name_byte(rest[end])) ++end;
      box.css_classes.emplace_back(rest.substr(0, end));
      rest = trim(rest.substr(end));
    }
    // Text after '{' on the same line is a body line, so `class A { +x }` adds "+x" and closes the
    // body at once.
    if (rest.starts_with('{')) {
      rest = trim(rest.substr(1));
      body_ = index;
      body_line_ = line_;
      if (!rest.empty()) body_line(rest);
      return;
    }
    if (!rest.empty()) error(line_, rest, "expected '{' or the end of the line after the class name");
  }

  // A trailing '}' closes the body after the rest of the line is added; a '}' alone just closes
  // it.
  void body_line(std::string_view line) {
    const bool closes = line.ends_with('}');
    if (closes) line = trim(line.substr(0, line.size() - 1));
    if (!line.empty()) {
      ClassBox& box = model_.classes[std::size_t(body_)];
      if (line.starts_with("<<") && line.ends_with(">>")) {
        box.annotations.emplace_back(trim(line.substr(2, line.size() - 4)));
      } else {
        add_member(box, line);
      }
    }
    if (closes) body_ = -1;
  }

  // The limit counts attributes and methods together; past it each further member is reported and
  // dropped.
  void add_member(ClassBox& box, std::string_view text) {
    if (box.attributes.size() + box.methods.size() >= kMaxMembers) {
      return limit(line_, text, errors::too_many("members in class '" + box.id + "'", kMaxMembers));
    }
    Member member = member_of(text);
    (text.find('(') != std::string_view::npos ? box.methods : box.attributes).push_back(std::move(member));
  }

  // Example: "Animal : +int age" creates Animal if needed and adds the attribute "+int age".
  void member_line(std::string_view line) {
    std::string_view rest = line;
    auto ref = take_class_ref(rest);
    if (!ref || !rest.starts_with(':')) {
      return error(line_, line, "expected a class, a relation such as 'A <|-- B' or 'Name : member'");
    }
    const int index = find_or_add(*ref);
    if (index >= 0) add_member(model_.classes[std::size_t(index)], trim(rest.substr(1)));
  }

  // Reads `<<interface>> Shape`; anything after the class name is not checked.
  void annotation_line(std::string_view line) {
    const std::size_t close = line.find(">>");
    if (close == std::string_view::npos) return error(line_, line, "expected '>>' to close the annotation");
    std::string_view rest = line.substr(close + 2);
    auto ref = take_class_ref(rest);
    if (!ref) return error(line_, rest, "expected a class name after the annotation");
    const int index = find_or_add(*ref);
    if (index >= 0) model_.classes[std::size_t(index)].annotations.emplace_back(trim(line.substr(2, close - 2)));
  }

  // Reads `From "card" op "card" To : label`. Example: `Customer "1" --> "*" Order : places` gives
  // from_cardinality "1", to_cardinality "*", to_end Arrow and label "places".
  void relation(std::string_view line, const Operator& op) {
    std::string_view left = line.substr(0, op.start);
    std::string_view right = line.substr(op.end);
    Relation r;
    r.from_end = op.left;
    r.to_end = op.right;
    r.dashed = op.dashed;
    auto from = take_class_ref(left);
    if (!from) return error(line_, line, "expected a class name before the relation");
    if (auto card = take_quoted(left)) r.from_cardinality = *card;
    if (!trim(left).empty()) return error(line_, left, "unexpected text before the relation");
    if (auto card = take_quoted(right)) r.to_cardinality = *card;
    auto to = take_class_ref(right);
    if (!to) return error(line_, right, "expected a class name after the relation");
    if (right.starts_with(':')) {
      r.label = std::string(trim(right.substr(1)));
    } else if (!right.empty()) {
      return error(line_, right, "expected ':' and a label after the relation");
    }
    // Checked before find_or_add, so a refused relation creates none of its classes.
    if (model_.relations.size() >= kMaxRelations) {
      return limit(line_, line, errors::too_many("relations", kMaxRelations));
    }
    r.from = find_or_add(*from);
    r.to = find_or_add(*to);
    // If the class limit refuses either end, the relation is dropped, though the other end may
    // already have been created.
    if (r.from >= 0 && r.to >= 0) model_.relations.push_back(std::move(r));
  }

  void open_namespace(std::string_view rest) {
    // The '{' must end the line; an optional ["label"] may sit between the name and the brace.
    if (!rest.ends_with('{')) return error(line_, rest, "expected '{' after the namespace name");
    std::string_view name = trim(rest.substr(0, rest.size() - 1));
    std::string label;
    if (const std::size_t open = name.find("[\""); open != std::string_view::npos && name.ends_with("\"]")) {
      label = std::string(name.substr(open + 2, name.size() - open - 4));
      name = trim(name.substr(0, open));
    }
    if (name.empty()) return error(line_, rest, "expected a namespace name");
    // Limits how many namespaces are open at once; the loop below separately limits how many
    // dotted parts the full name has.
    if (namespaces_.size() >= kMaxNamespaceDepth) {
      return limit(line_, rest, errors::nested_too_deeply("namespaces", kMaxNamespaceDepth));
    }
    // `A.B.C` (or `C` written inside `A.B`) is the namespace C inside B inside A; each dotted
    // part is a namespace of its own, made on first mention and shared by later mentions.
    std::string qualified = namespaces_.empty() ? std::string() : namespace_ids_[std::size_t(namespaces_.back().first)] + ".";
    qualified += name;
    int parent = -1;
    std::size_t depth = 0;
    // Walks each dotted prefix. Example: inside A.B, `namespace C.D {` gives "A.B.C.D"; A and A.B
    // already exist, A.B.C and A.B.C.D are created with their parents, and `parent` ends at
    // A.B.C.D.
    for (std::size_t start = 0; start <= qualified.size(); ++depth) {
      std::size_t dot = qualified.find('.', start);
      if (dot == std::string::npos) dot = qualified.size();
      if (depth >= kMaxNamespaceDepth) {
        return error(line_, rest, "namespaces nested too deeply (at most " + std::to_string(kMaxNamespaceDepth) + ")");
      }
      const std::string id = qualified.substr(0, dot);
      const auto [it, inserted] = namespace_index_.try_emplace(id, int(model_.namespaces.size()));
      if (inserted) {
        // A namespace is labelled with its own dotted part only, such as "D" for A.B.C.D.
        model_.namespaces.push_back({qualified.substr(start, dot - start), parent});
        namespace_ids_.push_back(id);
      }
      parent = it->second;
      start = dot + 1;
    }
    // A ["label"] and the declared mark apply only to the innermost part.
    if (!label.empty()) model_.namespaces[std::size_t(parent)].label = std::move(label);
    model_.namespaces[std::size_t(parent)].declared = true;
    namespaces_.emplace_back(parent, line_);
  }

  // Mermaid's compact mode: only declared namespaces are drawn, side by side, each titled with
  // its full dotted name; a class goes to its nearest declared namespace, if any.
  void keep_declared_namespaces() {
    // Kept namespaces are titled with their full dotted name and all become top level, so none is
    // nested in another.
    std::vector<Namespace> kept;
    std::vector<int> new_index(model_.namespaces.size(), -1);
    for (std::size_t i = 0; i < model_.namespaces.size(); ++i) {
      if (!model_.namespaces[i].declared) continue;
      new_index[i] = int(kept.size());
      kept.push_back({namespace_ids_[i], -1, true});
    }
    for (ClassBox& box : model_.classes) {
      int ns = box.namespace_index;
      while (ns >= 0 && !model_.namespaces[std::size_t(ns)].declared) ns = model_.namespaces[std::size_t(ns)].parent;
      box.namespace_index = ns >= 0 ? new_index[std::size_t(ns)] : -1;
    }
    model_.namespaces = std::move(kept);
  }

  // Accepts `note for X "text"` or a free `note "text"`; the target class is created before the
  // text is checked.
  void note(std::string_view rest) {
    Note n;
    if (take_word(rest, "for")) {
      auto ref = take_class_ref(rest);
      if (!ref) return error(line_, rest, "expected a class name after 'note for'");
      n.target = find_or_add(*ref);
      if (n.target < 0) return;
    }
    // A note's text may run over several lines until its closing quote.
    std::string text(rest);
    std::size_t index = line_;
    // Example: `note "first` followed by the line `second"` builds "\"first<br>second\"", giving
    // the text "first<br>second". Reading stops at the last line of the diagram.
    while (std::count(text.begin(), text.end(), '"') < 2 && index + 1 < preamble_.lines.size()) {
      text += "<br>";
      text += trim(preamble_.lines[++index]);
    }
    std::string_view quoted = text;
    auto value = take_quoted(quoted);
    if (!value) return error(line_, rest, "expected the note text in double quotes");
    // line_ is moved to the last line the note used.
    line_ = index;
    n.text = std::move(*value);
    model_.notes.push_back(std::move(n));
  }

  // Reads `classDef a,b fill:#f9f`: the names run to the first blank and are split at commas; each
  // gets the same style, merged into any earlier one with that name.
  void class_def(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    const StyleMap style = parse_style_declarations(rest.substr(end));
    std::string_view names = rest.substr(0, end);
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      merge_style(model_.class_defs[std::string(trim(names.substr(0, comma)))], style);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
  }

  // Reads `cssClass "A,B" highlight`: each listed class, created if unknown, gets the whole
  // trimmed text after the closing quote as one css class.
  void css_class(std::string_view rest) {
    auto names = take_quoted(rest);
    if (!names) return error(line_, rest, "expected the class names in double quotes after 'cssClass'");
    std::string_view list = *names;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      std::string_view name = trim(list.substr(0, comma));
      if (auto ref = take_class_ref(name)) {
        const int index = find_or_add(*ref);
        if (index >= 0) model_.classes[std::size_t(index)].css_classes.emplace_back(trim(rest));
      }
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }

  // The map entry is made with the index the new class would get; when the class limit refuses it,
  // the entry is erased, so a later mention is refused again and callers skip on -1.
  int find_or_add(const ClassRef& ref) {
    const auto [it, inserted] = index_.try_emplace(ref.id, int(model_.classes.size()));
    if (inserted) {
      if (model_.classes.size() >= kMaxClasses) {
        index_.erase(it);
        limit(line_, preamble_.lines[line_], errors::too_many("classes", kMaxClasses));
        return -1;
      }
      ClassBox box;
      box.id = ref.id;
      box.label = ref.label;
      // A new class joins the open namespace; an existing one is not moved here.
      if (!namespaces_.empty()) box.namespace_index = namespaces_.back().first;
      model_.classes.push_back(std::move(box));
    }
    return it->second;
  }

  Model model_;
  // Index into model_.classes for each class id.
  std::unordered_map<std::string, int> index_;
  std::vector<std::pair<int, std::size_t>> namespaces_;  // open namespace, line it opened on
  std::unordered_map<std::string, int> namespace_index_;  // by dotted name from the outermost
  std::vector<std::string> namespace_ids_;                // dotted name of each namespace
  // -1 when no class body is open.
  int body_ = -1;  // class whose body is open
  // The line the open body began on, used only for the unclosed-body error.
  std::size_t body_line_ = 0;
};

}  // namespace

// A fresh Parser for each call, so no state carries over between diagrams.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::class_diagram
