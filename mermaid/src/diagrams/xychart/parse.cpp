// XY chart syntax: `xychart[-beta] [horizontal|vertical]`, then `title`, `x-axis`, `y-axis`,
// `bar` and `line` lines; accessibility lines are accepted and not drawn.
#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/numbers.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::xychart {
namespace {

bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonName); }

// True when text opens with an optional sign, an optional '.', then a digit. So "-3", "+.5" and
// "7x" qualify, while "-" and "abc" do not. Bare titles stop at such a word.
bool starts_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Only a pair of enclosing double quotes is removed, and trimming happens afterwards, so "\" a \""
// becomes "a" while a lone quote stays.
std::string unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(trim(text));
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // The config's title is the default, and a 'title' line replaces it. After the keyword,
  // 'horizontal' sets the orientation, 'vertical' is accepted as is, and any other text is an
  // error.
  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    std::string_view header = strip_comment(preamble_.lines[preamble_.header_line]);
    header = trim(header.substr(preamble_.keyword.size()));
    if (take_word(header, "horizontal")) {
      model_.horizontal = true;
    } else {
      take_word(header, "vertical");
    }
    if (!header.empty()) error(preamble_.header_line, header, "expected 'horizontal' or 'vertical'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    // An accDescr block still open at the end is reported at the line that opened it.
    if (in_description_) error(description_line_, preamble_.lines[description_line_], "unclosed 'accDescr {'");
    // Reported only when nothing else failed, so a series dropped for a bad number doesn't add
    // this error as well.
    if (model_.series.empty() && diagnostics_.empty()) {
      error(preamble_.header_line, preamble_.lines[preamble_.header_line], "expected at least one 'bar' or 'line' series");
    }
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Each line inside a multi-line accDescr block is skipped, and the first line containing '}'
    // ends the block.
    if (in_description_) {
      in_description_ = line.find('}') == std::string_view::npos;
      return;
    }
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) {
      // A '{' without a '}' on the same line opens a block that spans the lines after it.
      if (line.find('{') != std::string_view::npos && line.find('}') == std::string_view::npos) {
        in_description_ = true;
        description_line_ = line_;
      }
      return;
    }
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = unquote(rest);
    } else if (take_word(rest, "x-axis")) {
      axis(rest, model_.x, true);
    } else if (take_word(rest, "y-axis")) {
      axis(rest, model_.y, false);
    } else if (take_word(rest, "bar")) {
      series(rest, SeriesKind::Bar);
    } else if (take_word(rest, "line")) {
      series(rest, SeriesKind::Line);
    } else {
      error(line_, line, "expected 'title', 'x-axis', 'y-axis', 'bar' or 'line'");
    }
  }

  // A title: a quoted text, or bare words up to a '[' or a number.
  std::string text_before_data(std::string_view& rest) {
    // A quoted title ends at the next '"'; there is no escape for a quote inside it.
    if (rest.starts_with('"')) {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) {
        error(line_, rest, "unclosed '\"'");
        rest = {};
        return {};
      }
      std::string text(rest.substr(1, close - 1));
      rest = trim(rest.substr(close + 1));
      return text;
    }
    std::string text;
    // Bare words are joined by single spaces up to a '[' or a word that starts a number. For
    // example, "Revenue  in k 0 --> 100" gives the title "Revenue in k".
    while (!rest.empty() && rest.front() != '[' && !starts_number(rest)) {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '[') ++end;
      if (!text.empty()) text += ' ';
      text += rest.substr(0, end);
      rest = trim(rest.substr(end));
    }
    return text;
  }

  void axis(std::string_view rest, Axis& axis, bool categories_allowed) {
    axis.title = text_before_data(rest);
    if (rest.empty()) return;
    if (rest.front() == '[') {
      if (!categories_allowed) return error(line_, rest, "the y-axis takes a range 'min --> max', not categories");
      auto items = bracketed(rest);
      if (!items) return;
      // A later axis line replaces the earlier one: categories clear a written range, and a range
      // clears the categories.
      axis.categories.clear();
      for (std::string_view item : *items) axis.categories.push_back(unquote(item));
      axis.range.reset();
      return;
    }
    const std::size_t arrow = rest.find("-->");
    if (arrow == std::string_view::npos) return error(line_, rest, "expected '[categories]' or 'min --> max'");
    const auto min = number(trim(rest.substr(0, arrow)));
    const auto max = number(trim(rest.substr(arrow + 3)));
    // number() has already recorded the error, so the axis keeps its earlier data.
    if (!min || !max) return;
    axis.range = Range{*min, *max};
    axis.categories.clear();
  }

  void series(std::string_view rest, SeriesKind kind) {
    Series series{kind, text_before_data(rest), {}};
    if (!rest.starts_with('[')) return error(line_, rest, "expected '[' and the series' values");
    auto items = bracketed(rest);
    if (!items) return;
    // "[]" gives bracketed a single empty item, which is reported as having no numbers.
    if (items->size() == 1 && trim(items->front()).empty()) {
      return error(line_, rest, "expected at least one number between '[' and ']'");
    }
    for (std::string_view item : *items) {
      const auto value = number(trim(item));
      // One bad value drops the whole series; number() has already recorded why.
      if (!value) return;
      series.values.push_back(*value);
    }
    // The limit is checked after the values parse, so a series beyond kMaxSeries gets a limit
    // diagnostic and is not added.
    if (model_.series.size() == kMaxSeries) return limit(line_, rest, errors::too_many("series", kMaxSeries));
    model_.series.push_back(std::move(series));
  }

  std::optional<double> number(std::string_view text) {
    auto value = read_number(text);
    if (!value) {
      // The message names the text found unless it is empty.
      error(line_, text, value.error() + (text.empty() ? std::string() : " but found '" + std::string(text) + "'"));
      return std::nullopt;
    }
    return *value;
  }

  // The comma-separated items between `rest`'s '[' and its closing ']', quotes respected.
  std::optional<std::vector<std::string_view>> bracketed(std::string_view rest) {
    std::vector<std::string_view> items;
    // Scanning starts past the '['. Each '"' toggles quoting, so commas and ']' inside quotes do
    // not split. For example, [a, "b,c"] gives a and "b,c", with the quotes kept.
    std::size_t start = 1;
    bool quoted = false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c == '"') quoted = !quoted;
      if (quoted || (c != ',' && c != ']')) continue;
      // Checked before each item is added, so at most kMaxValues items are ever returned.
      if (items.size() == kMaxValues) {
        limit(line_, rest, errors::too_many("values in one list", kMaxValues));
        return std::nullopt;
      }
      items.push_back(trim(rest.substr(start, i - start)));
      start = i + 1;
      if (c == ']') {
        // Only blanks may follow the closing ']'.
        if (!trim(rest.substr(i + 1)).empty()) {
          error(line_, rest.substr(i + 1), "unexpected text after ']'");
          return std::nullopt;
        }
        return items;
      }
    }
    // Reached when no unquoted ']' appears, which includes a quote that is never closed.
    error(line_, rest, "unclosed '['");
    return std::nullopt;
  }

  Model model_;
  bool in_description_ = false;
  std::size_t description_line_ = 0;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::xychart
