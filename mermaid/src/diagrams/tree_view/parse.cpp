// Tree view syntax: one name per line, nesting given by indentation alone. A name is quoted
// ("name" or 'name') or the bare rest of the line; after it may come `:::class`, `icon(name)`
// and a `## description`.
#include <algorithm>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::tree_view {
namespace {

// Keeps open_ as a stack of rows that can still take children, each with the indent its line
// started at. Each new line pops entries at the same or deeper indent, then becomes the child of
// the top entry.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    model_.rows.push_back({.name = "/", .depth = 0, .directory = true});
    // Every row's indent is at least 0, so this root entry at -1 is never popped and every row
    // lands under some open row.
    open_.push_back({-1, 0});
    expect_bare_header("expected the end of the line after 'treeView-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  struct Open {
    long indent;
    std::size_t row;
  };

  void statement(std::string_view line) {
    // Once a limit is hit, all later lines are ignored, so only one limit message is produced.
    if (stopped_) return;
    // Mermaid reads a title and accessibility lines here but draws none of them.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    if (line.starts_with("title") && (line.size() == 5 || is_blank(line[5]))) return;
    // Each leading space or tab counts as one column. Example: "  a" then "    b" then "  c" gives
    // a and c depth 1 and b depth 2; c's line pops b and a before c is attached to the root.
    const std::string_view raw = preamble_.lines[line_];
    const long indent = long(raw.find_first_not_of(" \t"));
    Row row;
    if (!read_row(line, row)) return;
    while (indent <= open_.back().indent) open_.pop_back();
    if (open_.size() > kMaxDepth) {
      stopped_ = true;
      return limit(line_, line, errors::nested_too_deeply("rows", kMaxDepth));
    }
    // The root is counted in rows, so up to kMaxRows written rows are accepted before this stops.
    if (model_.rows.size() > kMaxRows) {
      stopped_ = true;
      return limit(line_, line, errors::too_many("rows", kMaxRows));
    }
    row.depth = open_.size();
    const std::size_t index = model_.rows.size();
    // Each later child overwrites this, so it ends as the parent's last direct child, which layout
    // uses to end the parent's long stroke.
    model_.rows[open_.back().row].last_child = index;
    model_.rows.push_back(std::move(row));
    open_.push_back({indent, index});
  }

  // Splits `line` into the name and its trailing parts; false after an error.
  bool read_row(std::string_view line, Row& row) {
    std::string_view rest = line;
    if (line.front() == '"' || line.front() == '\'') {
      // No escape is read, so a quoted name cannot contain its own quote character.
      const std::size_t close = line.find(line.front(), 1);
      if (close == std::string_view::npos) {
        error(line_, line, std::string("unclosed ") + line.front() + " in the name");
        return false;
      }
      row.name = std::string(line.substr(1, close - 1));
      rest = line.substr(close + 1);
    } else {
      // If no marker occurs, the minimum stays npos and the whole trimmed line is the name. "
      // icon(" needs a blank before it, so "myicon(x)" stays in the name.
      const std::size_t end = std::min({line.find(":::"), line.find(" icon("), line.find("##")});
      row.name = std::string(trim(line.substr(0, std::min(end, line.size()))));
      rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    // The description is split off first and takes everything after the first "##", so a ":::" or
    // "icon(" after it is kept as text.
    if (const std::size_t hashes = rest.find("##"); hashes != std::string_view::npos) {
      row.description = std::string(trim(rest.substr(hashes + 2)));
      rest = rest.substr(0, hashes);
    }
    rest = trim(rest);
    while (!rest.empty()) {
      if (rest.starts_with(":::")) {
        std::size_t end = 3;
        while (end < rest.size() && (is_word_byte(rest[end]) || rest[end] == '-')) ++end;
        row.css_class = std::string(rest.substr(3, end - 3));
        rest = trim(rest.substr(end));
      } else if (rest.starts_with("icon(")) {
        const std::size_t close = rest.find(')');
        if (close == std::string_view::npos) {
          error(line_, rest, "unclosed 'icon(' after the name");
          return false;
        }
        row.icon = std::string(trim(rest.substr(5, close - 5)));
        // An empty "icon()" becomes "none", for which layout draws no icon.
        if (row.icon.empty()) row.icon = "none";
        rest = trim(rest.substr(close + 1));
      } else {
        error(line_, rest, "expected ':::class', 'icon(name)' or '## description' after the name");
        return false;
      }
    }
    // The size check keeps a lone "/" as the name "/" instead of emptying it.
    if (row.name.size() > 1 && row.name.back() == '/') {
      row.directory = true;
      row.name.pop_back();
    }
    if (row.name.empty()) {
      error(line_, line, "expected a name");
      return false;
    }
    return true;
  }

  Model model_;
  std::vector<Open> open_;
  bool stopped_ = false;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::tree_view
