// Pie chart syntax: `pie [showData] [title ...]`, then `title`, `showData` and `"label" : value`
// lines; accessibility lines are accepted and not drawn.
#include <charconv>
#include <cmath>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::pie {
namespace {

// Consumes `word` at the front of `text` when it stands as a whole word.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonWord); }

// Reads what may follow the keyword on the header line or stand on a line of its own.
// Returns false when `text` is none of these statements.
bool read_setting(std::string_view text, Model& model) {
  if (take_word(text, "showData")) {
    model.show_data = true;
    if (text.empty()) return true;
  }
  if (take_word(text, "title")) {
    model.title = std::string(text);
    return true;
  }
  return text.empty();
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    const auto& lines = preamble_.lines;
    model_.title = preamble_.config.title;
    std::string_view header = strip_comment(lines[preamble_.header_line]);
    header = trim(header.substr(preamble_.keyword.size()));
    if (!read_setting(header, model_)) {
      error(preamble_.header_line, header, "expected 'showData' or 'title' after 'pie'");
    }
    for (std::size_t i = preamble_.header_line + 1; i < lines.size(); ++i) read_line(i);
    return finish(std::move(model_));
  }

 private:
  void read_line(std::size_t index) {
    const std::string_view line = strip_comment(preamble_.lines[index]);
    if (line.empty()) return;
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    if (line.front() != '"') {
      if (!read_setting(line, model_)) error(index, line, "expected '\"label\" : value', 'title' or 'showData'");
      return;
    }
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return error(index, line, "unclosed '\"' in slice label");
    std::string_view rest = trim(line.substr(close + 1));
    if (!rest.starts_with(':')) return error(index, rest, "expected ':' after the slice label");
    rest = trim(rest.substr(1));
    double value = 0;
    const auto [end, status] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (status != std::errc() || end != rest.data() + rest.size() || !std::isfinite(value)) {
      return error(index, rest, "expected a number as the slice value");
    }
    if (value < 0) return error(index, rest, "slice values must not be negative");
    if (model_.slices.size() == kMaxSlices) {
      return limit(index, line, errors::too_many("slices", kMaxSlices));
    }
    model_.slices.push_back({std::string(line.substr(1, close - 1)), value});
  }

  Model model_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::pie
