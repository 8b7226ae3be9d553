// Kanban syntax: indentation alone says what is a column and what is a card. A line at the
// first line's indentation (or less) opens a column, deeper lines are its cards. Each is
// `id[text]`, `[text]` or a bare word, optionally followed by `@{ key: value, ... }` with
// `assigned`, `ticket`, `priority` and `label`.
#include <algorithm>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::kanban {
namespace {

// One parsed line, column or card alike; a non-empty `label` takes the place of `text` when the
// model is built.
struct Item {
  std::string id, text, ticket, assigned, label;
  Priority priority = Priority::None;
};

// Characters that open a card's bracketed text; '>' opens the asymmetric shape.
constexpr std::string_view kOpeners = "[({>";

// Trims, then strips one pair of matching outer quotes; a value like `'a"` or a lone quote is kept
// as it is.
std::string unquoted(std::string_view value) {
  value = trim(value);
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

char closer_of(char opener) {
  switch (opener) {
    case '[': return ']';
    case '(': return ')';
    case '{': return '}';
    default: return ']';  // `>text]`, the asymmetric shape
  }
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    const auto found = preamble_.config.settings.find("kanban.ticketBaseUrl");
    if (found != preamble_.config.settings.end()) model_.ticket_base_url = found->second;
    expect_bare_header("expected the end of the line after 'kanban'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    // Counts leading spaces and tabs one character each on the raw source line, so a tab and a
    // space indent equally.
    const std::size_t indent = preamble_.lines[line_].find_first_not_of(" \t");
    Item item;
    // A line that fails to read is reported and then neither opens a column nor adds a card.
    if (!read_item(line, item)) return;
    // The first good item always opens a column, and each column resets the threshold to its own
    // indent. So after a column at 2 and a card at 4, a column at 0 makes a later line at 2 a
    // card.
    if (!column_indent_ || indent <= *column_indent_) {
      column_indent_ = indent;
      if (model_.columns.size() == kMaxColumns) return limit(line_, line, errors::too_many("columns", kMaxColumns));
      model_.columns.push_back({item.id, item.label.empty() ? item.text : item.label, {}});
      return;
    }
    // `cards_` counts over the whole board. `columns` can't be empty here, because the first good
    // item always becomes a column.
    if (cards_ == kMaxCards) return limit(line_, line, errors::too_many("cards", kMaxCards));
    ++cards_;
    model_.columns.back().cards.push_back(
        {item.id, item.label.empty() ? item.text : item.label, item.ticket, item.assigned, item.priority});
  }

  // Everything before the first opener or "@{" is the id. `t1[Fix login] @{ priority: 'High' }`
  // gives id "t1", text "Fix login" and priority High.
  bool read_item(std::string_view line, Item& item) {
    std::size_t open = 0;
    while (open < line.size() && kOpeners.find(line[open]) == std::string_view::npos && line.substr(open, 2) != "@{") ++open;
    item.id = std::string(trim(line.substr(0, open)));
    std::string_view rest = line.substr(open);
    if (!rest.empty() && kOpeners.find(rest.front()) != std::string_view::npos) {
      // Doubled brackets such as ((text)) or {{text}} are shapes of the same text.
      const char opener = rest.front();
      std::size_t depth = 0;
      while (depth < rest.size() && kOpeners.find(rest[depth]) != std::string_view::npos) ++depth;
      const char closer = closer_of(opener);
      // The first closer ends the text, so the text can't contain it. Any repeated closers after
      // it are skipped next.
      const std::size_t close = rest.find(closer, depth);
      if (close == std::string_view::npos) {
        error(line_, rest, std::string("unclosed '") + opener + "' in the text");
        return false;
      }
      item.text = unquoted(rest.substr(depth, close - depth));
      std::size_t after = close;
      while (after < rest.size() && rest[after] == closer) ++after;
      rest = trim(rest.substr(after));
    } else {
      // A bare word, or an id followed directly by "@{", uses the id as its text.
      item.text = item.id;
    }
    if (rest.starts_with("@{")) {
      // The last '}' on the line ends the metadata, so braces inside values stay part of them.
      const std::size_t close = rest.rfind('}');
      if (close == std::string_view::npos || close < 2) {
        error(line_, rest, "unclosed '@{' after the card");
        return false;
      }
      if (!read_metadata(rest.substr(2, close - 2), item)) return false;
      rest = trim(rest.substr(close + 1));
    }
    // Anything else after the text, as in `[a] b`, is rejected.
    if (!rest.empty()) {
      error(line_, rest, "expected '@{ ... }' or the end of the line");
      return false;
    }
    // A label can stand in for empty text, as in `[] @{ label: x }`.
    if (item.text.empty() && item.label.empty()) {
      error(line_, line, "expected a column or card text");
      return false;
    }
    return true;
  }

  // Splits on commas outside quotes. The extra comma at i == size flushes the last entry, and a
  // later key repeats over an earlier one.
  bool read_metadata(std::string_view body, Item& item) {
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
      const char c = i < body.size() ? body[i] : ',';
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') quote = c;
      if (c != ',' || (i < body.size() && quote != 0)) continue;
      const std::string_view entry = trim(body.substr(start, i - start));
      start = i + 1;
      if (entry.empty()) continue;
      // Only the first colon splits, so a value may contain colons, as in `ticket: "a:b"`.
      const std::size_t colon = entry.find(':');
      if (colon == std::string_view::npos) {
        error(line_, entry, "expected 'key: value' inside '@{ }'");
        return false;
      }
      const std::string_view key = trim(entry.substr(0, colon));
      const std::string value = unquoted(entry.substr(colon + 1));
      if (key == "assigned") {
        item.assigned = value;
      } else if (key == "ticket") {
        item.ticket = value;
      } else if (key == "label") {
        item.label = value;
      } else if (key == "priority") {
        // Matched exactly after unquoting, so "very high" is rejected.
        static constexpr std::pair<std::string_view, Priority> kPriorities[] = {
            {"Very High", Priority::VeryHigh}, {"High", Priority::High}, {"Medium", Priority::Medium},
            {"Low", Priority::Low}, {"Very Low", Priority::VeryLow}};
        const auto found = std::find_if(std::begin(kPriorities), std::end(kPriorities),
                                        [&](const auto& p) { return p.first == value; });
        if (found == std::end(kPriorities)) {
          error(line_, entry, "expected priority 'Very High', 'High', 'Medium', 'Low' or 'Very Low'");
          return false;
        }
        item.priority = found->second;
      }
      // Other keys (shape, icon) have no drawing on a board and are passed over.
    }
    return true;
  }

  Model model_;
  // Unset until the first good item, which therefore always becomes a column.
  std::optional<std::size_t> column_indent_;
  std::size_t cards_ = 0;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::kanban
