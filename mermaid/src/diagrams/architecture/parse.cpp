// Architecture syntax, one statement a line:
//   group ID(icon)?[title]? (in GROUP)?
//   service ID(icon)?|("text")? [title]? (in GROUP)?
//   junction ID (in GROUP)?
//   ID{group}?:SIDE <?--|-[label]- >?SIDE:ID{group}?
// Every name must be declared before it is used, as Mermaid requires.
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::architecture {
namespace {

// Hyphens count as id bytes so that ids like "api-gw" read whole; Scan::id then gives back any
// trailing ones.
bool is_id_byte(char c) { return is_word_byte(c) || c == '-'; }

// Any other byte gives nullopt, including the '\0' that Scan::peek returns past the end.
std::optional<Side> side_of(char c) {
  switch (c) {
    case 'L': return Side::Left;
    case 'R': return Side::Right;
    case 'T': return Side::Top;
    case 'B': return Side::Bottom;
    default: return std::nullopt;
  }
}

// A view over one statement with a read position; `rest()` is what error columns point at.
struct Scan {
  // The statement being read; the positions passed to error() are substrings of it.
  std::string_view text;
  std::size_t at = 0;

  [[nodiscard]] std::string_view rest() const { return text.substr(at); }
  [[nodiscard]] bool done() const { return at >= text.size(); }
  // Returns '\0' past the end, so callers can compare a byte without checking done() first.
  [[nodiscard]] char peek(std::size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  void blanks() {
    while (!done() && is_blank(text[at])) ++at;
  }
  // Consumes only on an exact prefix match and leaves the position alone otherwise, so callers can
  // try alternatives in turn, such as "--" before "-[".
  bool take(std::string_view token) {
    if (!rest().starts_with(token)) return false;
    at += token.size();
    return true;
  }
  // An identifier: word bytes and inner hyphens (a trailing hyphen belongs to an arrow).
  std::string_view id() {
    const std::size_t from = at;
    while (!done() && is_id_byte(text[at])) ++at;
    while (at > from && text[at - 1] == '-') --at;
    return text.substr(from, at - from);
  }
  // Text enclosed by `open`/`close`, without them; nullopt (nothing consumed) when unclosed.
  std::optional<std::string_view> enclosed(char open, char close) {
    if (peek() != open) return std::nullopt;
    // The first `close` ends the text, so brackets do not nest: "[a [b] c]" yields "a [b" and
    // leaves " c]" to be reported as trailing text.
    const std::size_t end = text.find(close, at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inside = text.substr(at + 1, end - at - 1);
    at = end + 1;
    return inside;
  }
};

std::string unquoted(std::string_view title) {
  title = trim(title);
  // After trimming, only a matching pair of double or single quotes is stripped. A lone '"' stays
  // as it is because of the size check.
  if (title.size() >= 2 && (title.front() == '"' || title.front() == '\'') && title.back() == title.front()) {
    title = title.substr(1, title.size() - 2);
  }
  return std::string(title);
}

// From the calls made here, the LineParser base supplies the header check, the loop over body
// lines, error and limit reporting, and finish, which receives model_. Parser only fills the model
// one statement at a time.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    expect_bare_header("expected a line end after '" + std::string(preamble_.keyword) + "'");
    // statement returns nothing, so a bad line does not stop this loop; the outcome is left to
    // finish.
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // While a multi-line accDescr block is open, lines are skipped until one containing '}' closes
    // it.
    if (in_description_) {
      if (line.find('}') != std::string_view::npos) in_description_ = false;
      return;
    }
    // "title" must be followed by a blank or the line end, so an id such as "titlebar" still
    // reaches edge parsing. The title text itself is ignored.
    if (line.starts_with("title") && (line.size() == 5 || is_blank(line[5]))) return;
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) {
      const std::size_t brace = line.find('{');
      // Only a line whose '{' has no '}' after it opens a multi-line block.
      if (brace != std::string_view::npos && line.find('}', brace) == std::string_view::npos) in_description_ = true;
      return;
    }
    Scan scan{line};
    for (std::string_view keyword : {"group", "service", "junction"}) {
      // A keyword counts only when a blank follows it. A bare "group" or "groupA:R -- L:b" falls
      // through to edge and is read as an id.
      if (line.starts_with(keyword) && line.size() > keyword.size() && is_blank(line[keyword.size()])) {
        scan.at = keyword.size();
        scan.blanks();
        return declaration(keyword, scan);
      }
    }
    edge(scan);
  }

  // Order: id, then icon text (services only) or an icon name in "()", then "[title]", then an
  // optional "in GROUP", then the line end. No blanks are skipped before "(", "[" or '"', so
  // "service a (x)" fails as unexpected text.
  void declaration(std::string_view keyword, Scan& scan) {
    const std::string_view id = scan.id();
    if (id.empty()) return error(line_, scan.rest(), "expected the " + std::string(keyword) + "'s id");
    std::string icon, icon_text, title;
    if (keyword != "junction") {
      if (keyword == "service" && scan.peek() == '"') {
        const std::size_t end = scan.text.find('"', scan.at + 1);
        if (end == std::string_view::npos) return error(line_, scan.rest(), "unclosed '\"' of the icon text");
        icon_text = std::string(scan.text.substr(scan.at + 1, end - scan.at - 1));
        scan.at = end + 1;
      } else if (scan.peek() == '(') {
        const std::string_view at = scan.rest();
        const auto inside = scan.enclosed('(', ')');
        if (!inside) return error(line_, at, "unclosed '(' of the icon name");
        if (trim(*inside).empty()) return error(line_, at, "expected an icon name inside '()'");
        icon = std::string(trim(*inside));
      }
      if (scan.peek() == '[') {
        const std::string_view at = scan.rest();
        const auto inside = scan.enclosed('[', ']');
        if (!inside) return error(line_, at, "unclosed '[' of the title");
        title = unquoted(*inside);
      }
    }
    scan.blanks();
    std::optional<std::size_t> parent;
    if (scan.take("in") && (scan.done() || is_blank(scan.peek()))) {
      scan.blanks();
      const std::string_view parent_at = scan.rest();
      const std::string_view parent_id = scan.id();
      if (parent_id.empty()) return error(line_, parent_at, "expected a group id after 'in'");
      const auto found = groups_.find(std::string(parent_id));
      // Parents must already be declared, so a parent's index is always lower than its child's,
      // which the layout's frame pass depends on.
      if (found == groups_.end()) return error(line_, parent_at, "unknown group '" + std::string(parent_id) + "' (declare it first)");
      parent = found->second;
      scan.blanks();
    }
    if (!scan.done()) return error(line_, scan.rest(), "unexpected text after the " + std::string(keyword) + " '" + std::string(id) + "'");
    const std::string key(id);
    // Groups and nodes share one namespace, so a group and a service cannot have the same id.
    if (groups_.contains(key) || nodes_.contains(key)) return error(line_, id, "'" + key + "' is already declared");
    if (keyword == "group") {
      if (model_.groups.size() == kMaxGroups) return limit(line_, id, errors::too_many("groups", kMaxGroups));
      // Roots have depth 0, so with a limit of 16 the deepest group accepted has depth 15, which
      // makes 16 levels in all.
      if (parent && depth_[*parent] + 1 >= kMaxGroupDepth) {
        return limit(line_, id, errors::nested_too_deeply("groups", kMaxGroupDepth));
      }
      groups_.emplace(key, model_.groups.size());
      // depth_ runs in step with model_.groups, index for index.
      depth_.push_back(parent ? depth_[*parent] + 1 : 0);
      model_.groups.push_back({key, std::move(icon), std::move(title), parent});
      return;
    }
    // Limits are checked before each insert, so a count can reach the maximum but never pass it.
    if (model_.nodes.size() == kMaxNodes) return limit(line_, id, errors::too_many("services and junctions", kMaxNodes));
    nodes_.emplace(key, model_.nodes.size());
    model_.nodes.push_back({key, keyword == "junction" ? NodeKind::Junction : NodeKind::Service, std::move(icon),
                            std::move(icon_text), std::move(title), parent});
  }

  // One end of an edge: the node's index and whether `{group}` follows it.
  std::optional<std::pair<std::size_t, bool>> edge_end(Scan& scan) {
    // The position is saved before the id is read, so errors point at the start of this end even
    // when the id is empty.
    const std::string_view at = scan.rest();
    const std::string_view id = scan.id();
    if (id.empty()) {
      error(line_, at, "expected a statement (group, service, junction or an edge like 'a:R -- L:b')");
      return std::nullopt;
    }
    const std::string key(id);
    const auto found = nodes_.find(key);
    if (found == nodes_.end()) {
      // A group id gets a hint about {group} instead of "unknown".
      error(line_, id, groups_.contains(key) ? "'" + key + "' is a group; an edge joins services and junctions (add {group} to one of them)"
                                             : "unknown service or junction '" + key + "' (declare it first)");
      return std::nullopt;
    }
    // "{group}" must follow the id directly, with no blank between them.
    const bool whole_group = scan.take("{group}");
    if (whole_group && !model_.nodes[found->second].group) {
      error(line_, at, "'" + key + "{group}' needs '" + key + "' to be in a group");
      return std::nullopt;
    }
    return std::pair{found->second, whole_group};
  }

  std::optional<Side> side(Scan& scan) {
    const auto found = side_of(scan.peek());
    if (!found) {
      error(line_, scan.rest(), "expected a side: L, R, T or B");
      return std::nullopt;
    }
    // Exactly one byte is consumed: "Right" reads as 'R' and leaves "ight" to fail at the next
    // check.
    ++scan.at;
    return found;
  }

  // Trace for "a:R <-[calls]-> L:b": end a, side Right, arrow at from, label "calls", arrow at to,
  // side Left, end b. Blanks are allowed around ':' and the sides, but not inside the arrow.
  void edge(Scan& scan) {
    const auto from = edge_end(scan);
    if (!from) return;
    scan.blanks();
    if (!scan.take(":")) return error(line_, scan.rest(), "expected ':' and a side after '" + model_.nodes[from->first].id + "'");
    scan.blanks();
    const auto from_side = side(scan);
    if (!from_side) return;
    scan.blanks();
    Edge edge;
    edge.arrow_at_from = scan.take("<");
    std::string label;
    if (scan.take("--")) {
    } else if (scan.peek() == '-' && scan.peek(1) == '[') {
      // Steps past the '-' so that enclosed() starts at '['.
      ++scan.at;
      const std::string_view at = scan.rest();
      const auto inside = scan.enclosed('[', ']');
      if (!inside) return error(line_, at, "unclosed '[' of the edge label");
      if (!scan.take("-")) return error(line_, scan.rest(), "expected '-' after the edge label");
      label = unquoted(*inside);
    } else {
      return error(line_, scan.rest(), "expected '--' or '-[label]-' between the sides of an edge");
    }
    edge.arrow_at_to = scan.take(">");
    scan.blanks();
    const auto to_side = side(scan);
    if (!to_side) return;
    scan.blanks();
    if (!scan.take(":")) return error(line_, scan.rest(), "expected ':' after the side");
    scan.blanks();
    const auto to = edge_end(scan);
    if (!to) return;
    scan.blanks();
    if (!scan.done()) return error(line_, scan.rest(), "unexpected text after the edge");
    // The edge is appended only after every part has parsed, so a failing line never leaves a
    // partial edge. An edge from a node to itself is accepted here.
    if (model_.edges.size() == kMaxEdges) return limit(line_, scan.text, errors::too_many("edges", kMaxEdges));
    edge.from = from->first;
    edge.from_group = from->second;
    edge.to = to->first;
    edge.to_group = to->second;
    edge.from_side = *from_side;
    edge.to_side = *to_side;
    edge.label = std::move(label);
    model_.edges.push_back(std::move(edge));
  }

  Model model_;
  // Map each id to its index in model_.groups or model_.nodes.
  std::unordered_map<std::string, std::size_t> groups_, nodes_;
  std::vector<std::size_t> depth_;  // nesting depth of each group
  bool in_description_ = false;
};

}  // namespace

// A fresh Parser is built and run once for each call.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::architecture
