// Treemap syntax: `treemap` or `treemap-beta`, then one item per line, its indentation placing
// it under the nearest less indented item: `"Section"` or `"Leaf": value`, either followed by
// `:::class`; `classDef name fill:...,color:...;` lines; `title` and accessibility lines.
#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/numbers.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::treemap {
namespace {

// Leading spaces count 1 each and tabs 4, and counting stops at the first other character: "  \tA"
// gives 6.
std::size_t indentation(std::string_view line) {
  std::size_t width = 0;
  for (char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width += 4;
    } else {
      break;
    }
  }
  return width;
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    // The configured title is the default; a later `title` line replaces it.
    model_.title = preamble_.config.title;
    // items[0] is pushed first, so it serves as the parent of every top-level item.
    model_.items.push_back({});
    expect_bare_header("expected nothing after the keyword");
    for_each_body_line([&](std::string_view line) { statement(line); });
    // A missing item is reported only when nothing else has gone wrong, so it never adds to other
    // errors.
    if (diagnostics_.empty() && model_.items.size() == 1) {
      error(preamble_.header_line, preamble_.lines[preamble_.header_line], "expected at least one '\"name\"' item");
    }
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    // A bare "title" leaves an empty title.
    if (line.starts_with("title ") || line == "title") {
      model_.title = std::string(trim(line.substr(5)));
      return;
    }
    if (line.starts_with("classDef ")) return class_def(trim(line.substr(9)));
    if (line.front() != '"') return error(line_, line, "expected '\"name\"', 'classDef' or 'title'");
    // Indentation is measured on the source line stored in the preamble, not on `line`.
    item(line, indentation(preamble_.lines[line_]));
  }

  void class_def(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    const std::string name(rest.substr(0, end));
    std::string_view declarations = trim(rest.substr(end));
    if (name.empty() || declarations.empty()) return error(line_, rest, "expected 'classDef name property:value'");
    if (declarations.ends_with(';')) declarations.remove_suffix(1);
    merge_style(model_.classes[name], parse_style_declarations(declarations));
  }

  // Reads a trailing ":::class", returning the text before it.
  std::string_view take_class(std::string_view text, std::string& style_class) {
    // Everything after the first ":::" is the class name, trimmed, and the text before it is what
    // is returned.
    const std::size_t mark = text.find(":::");
    if (mark == std::string_view::npos) return text;
    style_class = std::string(trim(text.substr(mark + 3)));
    return trim(text.substr(0, mark));
  }

  void item(std::string_view line, std::size_t indent) {
    // The name ends at the next quote; there is no escape for a quote inside a name.
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return error(line_, line, "unclosed '\"' in an item name");
    Item item;
    item.name = std::string(line.substr(1, close - 1));
    item.line = line_ + 1;
    std::string_view rest = take_class(trim(line.substr(close + 1)), item.style_class);
    if (!rest.empty()) {
      if (rest.front() != ':') return error(line_, rest, "expected ':' and a value after the item name");
      rest = trim(rest.substr(1));
      const auto value = read_number(rest);
      if (!value) return error(line_, rest, value.error() + " but found '" + std::string(rest) + "'");
      // Negative values are refused, since each value becomes an area in the layout.
      if (*value < 0) return error(line_, rest, "the value of '" + item.name + "' must not be negative");
      item.value = *value;
      item.has_value = true;
    }
    while (!open_.empty() && open_.back().first >= indent) open_.pop_back();
    // Checked before the push, so open_ never holds more than kMaxDepth entries.
    if (open_.size() == kMaxDepth) return limit(line_, line, errors::nested_too_deeply("items", kMaxDepth));
    // The count includes the root, so a size of kMaxItems + 1 means kMaxItems items have already
    // been read.
    if (model_.items.size() == kMaxItems + 1) return limit(line_, line, errors::too_many("items", kMaxItems));
    const std::size_t parent = open_.empty() ? 0 : open_.back().second;
    // An item with a value cannot hold children; the root is exempt.
    if (model_.items[parent].has_value && parent != 0) {
      return error(line_, line, "'" + model_.items[parent].name + "' has a value, so it cannot hold items");
    }
    model_.items.push_back(std::move(item));
    model_.items[parent].children.push_back(model_.items.size() - 1);
    // The new item stays open, so more deeply indented lines that follow go under it.
    open_.emplace_back(indent, model_.items.size() - 1);
  }

  Model model_;
  std::vector<std::pair<std::size_t, std::size_t>> open_;  // indentation, item index
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::treemap
