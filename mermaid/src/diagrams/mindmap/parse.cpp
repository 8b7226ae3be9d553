// Mind map syntax: a node per line, its parent being the nearest earlier node indented less.
// A node is `text`, `id[text]`, `id(text)`, `id((text))`, `id)text(`, `id))text((` or
// `id{{text}}`, the text optionally a "quoted" or "`markdown`" string; `::icon(...)` and
// `:::classes` lines decorate the node before them.
#include <array>
#include <utility>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::mindmap {
namespace {

struct Delimiter {
  std::string_view text;
  Shape shape;
};

// Tried in this order, as Mermaid's lexer does: longer delimiters before their prefixes.
constexpr std::array kOpenings = {
    Delimiter{"(-", Shape::Default}, Delimiter{"))", Shape::Bang},    Delimiter{")", Shape::Cloud},
    Delimiter{"((", Shape::Circle},  Delimiter{"{{", Shape::Hexagon}, Delimiter{"(", Shape::Rounded},
    Delimiter{"[", Shape::Rect},
};
constexpr std::array<std::string_view, 8> kClosings = {"))", ")", "]", "}}", "(-", "-)", "((", "("};

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    const std::string_view header = strip_comment(preamble_.lines[preamble_.header_line]);
    const std::string_view rest = trim(header.substr(preamble_.keyword.size()));
    if (!rest.empty()) error(preamble_.header_line, rest, "expected the root node on a line of its own");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    const std::size_t indent = std::size_t(column_in(preamble_.lines[line_], line) - 1);
    if (line.starts_with("::icon(") || line.starts_with(":::")) return decoration(line);
    Node node;
    std::string_view rest = read_node(line, node);
    if (rest.data() == nullptr) return;
    settle_syntax(node);
    if (!add(indent, std::move(node), line)) return;
    rest = trim(rest);
    if (!rest.empty()) decoration(rest);
  }

  // `::icon(name)` or `:::classes`, for the last node read.
  void decoration(std::string_view text) {
    if (model_.nodes.empty()) return error(line_, text, "expected a node before its icon or classes");
    Node& node = model_.nodes.back();
    if (text.starts_with(":::")) {
      node.classes = std::string(trim(text.substr(3)));
      return;
    }
    if (!text.starts_with("::icon(")) return error(line_, text, "expected '::icon(...)' or ':::class' after the node");
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return error(line_, text, "unclosed '::icon(' (expected ')')");
    node.icon = std::string(trim(text.substr(7, close - 7)));
    const std::string_view after = trim(text.substr(close + 1));
    if (!after.empty()) decoration(after);
  }

  // Reads one node from the front of `line` into `node`; returns what follows it, or a null
  // view after an error.
  std::string_view read_node(std::string_view line, Node& node) {
    const std::size_t id_end = std::min(line.find_first_of("([{)}"), line.size());
    const std::string_view id = trim(line.substr(0, id_end));
    std::string_view rest = line.substr(id_end);
    const Delimiter* opening = nullptr;
    for (const Delimiter& d : kOpenings) {
      if (rest.starts_with(d.text)) {
        opening = &d;
        break;
      }
    }
    if (opening == nullptr) {
      if (!rest.empty()) {
        error(line_, rest, "unexpected '" + std::string(1, rest.front()) + "' in a node");
        return {};
      }
      node.text = std::string(id);
      return line.substr(line.size());
    }
    rest = rest.substr(opening->text.size());
    if (rest.starts_with("\"`")) {
      const std::size_t start_line = line_;
      const std::size_t close = find_closing(rest, "`\"", 2);
      if (close == std::string_view::npos) {
        error(start_line, rest, "unclosed '\"`' string (expected '`\"')");
        return {};
      }
      node.text = std::string(rest.substr(2, close - 2));
      node.markdown = true;
      rest = rest.substr(close + 2);
    } else if (rest.starts_with('"')) {
      const std::size_t start_line = line_;
      const std::size_t close = find_closing(rest, "\"", 1);
      if (close == std::string_view::npos) {
        error(start_line, rest, "unclosed '\"' string");
        return {};
      }
      node.text = std::string(rest.substr(1, close - 1));
      rest = rest.substr(close + 1);
    } else {
      // Unquoted text ends at the first closing bracket, which may be lines further down.
      const std::size_t start_line = line_;
      const std::size_t end = find_closing_bracket(rest);
      if (end == std::string_view::npos) {
        // Like an open string, the text took every line after it, so each line is read once.
        error(start_line, line.substr(line.size()), "expected the closing of '" + std::string(opening->text) + "'");
        return {};
      }
      unquoted_text(rest.substr(0, end), node);
      rest = rest.substr(end);
    }
    std::string_view closing;
    for (std::string_view c : kClosings) {
      if (rest.starts_with(c)) {
        closing = c;
        break;
      }
    }
    if (closing.empty()) {
      error(line_, rest, "expected the closing of '" + std::string(opening->text) + "'");
      return {};
    }
    node.shape = opening->shape;
    if (opening->text == "(" && closing != ")") node.shape = Shape::Cloud;
    return rest.substr(closing.size());
  }

  // Finds `closing` in `text` from `from`. A string may run over several lines, as Mermaid's
  // markdown strings do: `text` then grows over the following source lines (the lines are
  // views into one buffer) and `line_` moves to the line where the string ends, so those lines
  // are not read again. Each line is searched once, and a string left open takes every line
  // after it.
  std::size_t find_closing(std::string_view& text, std::string_view closing, std::size_t from) {
    std::size_t close = text.find(closing, from);
    while (close == std::string_view::npos && line_ + 1 < preamble_.lines.size()) {
      const std::size_t searched = text.size() < closing.size() ? 0 : text.size() - closing.size() + 1;
      const std::string_view next = preamble_.lines[++line_];
      text = std::string_view(text.data(), std::size_t(next.data() + next.size() - text.data()));
      close = text.find(closing, std::max(from, searched));
    }
    return close;
  }

  // The first of Mermaid's node-text terminators in `text`, which grows over the following
  // lines as in `find_closing`.
  std::size_t find_closing_bracket(std::string_view& text) {
    constexpr std::string_view kClosers = ")](}";
    std::size_t close = text.find_first_of(kClosers);
    while (close == std::string_view::npos && line_ + 1 < preamble_.lines.size()) {
      const std::size_t searched = text.size();
      const std::string_view next = preamble_.lines[++line_];
      text = std::string_view(text.data(), std::size_t(next.data() + next.size() - text.data()));
      close = text.find_first_of(kClosers, searched);
    }
    return close;
  }

  // Text between brackets without quotes. Mermaid reads every node's text as Markdown, so
  // its line ends break lines and a "`...`" around it (quoted or not) is a Markdown string.
  static void unquoted_text(std::string_view raw, Node& node) {
    const std::string_view text = trim_lines(raw);
    if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
      node.text = std::string(text.substr(1, text.size() - 2));
      node.markdown = true;
      return;
    }
    node.text.clear();
    for (std::string_view rest = text; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = trim(rest.substr(0, end));
      if (!line.empty()) node.text += std::string(node.text.empty() ? "" : "\n") + std::string(line);
      rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    }
  }

  // Mermaid draws every node's text as Markdown (emphasis, line ends) with HTML tags such as
  // <br/> passed through. Text without tags that breaks lines or has emphasis is read as
  // Markdown here too; any other keeps the plain reading, so a lone `*` or `_` stays a
  // character as it does in Mermaid. Text with tags keeps the HTML reading, its line ends
  // made into <br/>.
  static void settle_syntax(Node& node) {
    if (node.markdown) return;
    if (node.text.find('<') == std::string::npos) {
      node.markdown = node.text.find('\n') != std::string::npos || has_emphasis(node.text);
      return;
    }
    std::string html;
    for (char c : node.text) html += c == '\n' ? std::string("<br/>") : std::string(1, c);
    node.text = std::move(html);
  }

  // Whether `text` has a `*` or `_` run (one or two long) that opens, before a run of the same
  // that closes: the opener not followed by a blank, the closer not preceded by one, and an
  // underscore opener not inside a word.
  static bool has_emphasis(std::string_view text) {
    for (const char mark : {'*', '_'}) {
      bool open = false;
      for (std::size_t i = 0; i < text.size();) {
        if (text[i] != mark) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == mark) ++end;
        const bool blank_before = i == 0 || is_blank(text[i - 1]);
        const bool blank_after = end == text.size() || is_blank(text[end]);
        if (end - i <= 2) {
          if (open && !blank_before) return true;
          if (!blank_after && (mark == '*' || i == 0 || !is_word_byte(text[i - 1]))) open = true;
        }
        i = end;
      }
    }
    return false;
  }

  // `text` without the blanks and line ends around it.
  static std::string_view trim_lines(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
  }

  // Hangs `node` under the nearest earlier node indented less than `indent`.
  bool add(std::size_t indent, Node node, std::string_view at) {
    if (model_.nodes.size() == kMaxNodes) {
      limit(line_, at, errors::too_many("nodes", kMaxNodes));
      return false;
    }
    const int index = int(model_.nodes.size());
    if (model_.nodes.empty()) {
      base_indent_ = indent;
      path_.push_back({0, 0});
      model_.nodes.push_back(std::move(node));
      return true;
    }
    const long level = long(indent) - long(base_indent_);
    while (!path_.empty() && path_.back().first >= level) path_.pop_back();
    if (path_.empty()) {
      error(line_, at, "a mind map has one root: this node is not indented below it");
      return false;
    }
    const int parent = path_.back().second;
    node.parent = parent;
    node.depth = model_.nodes[std::size_t(parent)].depth + 1;
    if (std::size_t(node.depth) > kMaxDepth) {
      limit(line_, at, errors::nested_too_deeply("mind map nodes", kMaxDepth));
      return false;
    }
    model_.nodes[std::size_t(parent)].children.push_back(index);
    model_.nodes.push_back(std::move(node));
    path_.push_back({level, index});
    return true;
  }

  Model model_;
  std::size_t base_indent_ = 0;
  std::vector<std::pair<long, int>> path_;  // (level, node) of the nodes a new line may hang under
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::mindmap
