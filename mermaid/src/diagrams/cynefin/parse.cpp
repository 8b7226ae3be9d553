// Cynefin syntax, one statement a line: `title Text`, a domain name (`complex`, `complicated`,
// `clear`, `chaotic`, `confusion`) opening that domain, quoted items belonging to the domain
// above them, and transitions `from --> to : "label"` (the label is optional).
#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::cynefin {
namespace {

// The match is exact and case-sensitive against the whole word. "simple" and "obvious" are taken
// as Clear, and "disorder" as Confusion.
std::optional<Domain> domain_named(std::string_view word) {
  if (word == "complex") return Domain::Complex;
  if (word == "complicated") return Domain::Complicated;
  if (word == "clear" || word == "simple" || word == "obvious") return Domain::Clear;
  if (word == "chaotic") return Domain::Chaotic;
  if (word == "confusion" || word == "disorder") return Domain::Confusion;
  return std::nullopt;
}

// `text` without one pair of surrounding quotes; nullopt for an unclosed quote.
std::optional<std::string_view> unquote(std::string_view text) {
  // Unquoted text, including an empty string, comes back unchanged. A quoted string must end with
  // the same quote it starts with, so `"a'` or a lone `"` gives nullopt.
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return text;
  if (text.size() < 2 || text.back() != text.front()) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// current_ remembers the last domain heading, and every item line after it joins that domain.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    // The header line must hold nothing after the keyword.
    expect_bare_header("unexpected text after 'cynefin-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // "title" must be followed by a blank or end the line, so a line like "titles" goes on to the
    // other checks. A bare "title" clears the title.
    if (line.starts_with("title") && (line.size() == 5 || is_blank(line[5]))) {
      model_.title = std::string(trim(line.substr(5)));
      return;
    }
    // The arrow is tested before domain names and items, so any line containing "-->" is parsed as
    // a transition, even a quoted item.
    if (const std::size_t arrow = line.find("-->"); arrow != std::string_view::npos) return transition(line, arrow);
    if (const auto domain = domain_named(line)) {
      current_ = *domain;
      return;
    }
    if (!current_) return error(line_, line, "expected a domain (complex, complicated, clear, chaotic, confusion) before '" + std::string(line) + "'");
    const auto item = unquote(line);
    if (!item) return error(line_, line, "unclosed quote in item");
    // item_count_ counts items across all five domains, so the limit applies to the whole diagram,
    // not to one domain.
    if (item_count_ == kMaxItems) return limit(line_, line, errors::too_many("items", kMaxItems));
    ++item_count_;
    model_.items[std::size_t(*current_)].push_back(drop_control_characters(*item));
  }

  // The text splits at the arrow, then at the first colon after it. For `complex --> chaotic :
  // "fall"`, from is "complex", rest is "chaotic" and label is "fall" once unquoted.
  void transition(std::string_view line, std::size_t arrow) {
    const std::string_view from = trim(line.substr(0, arrow));
    std::string_view rest = trim(line.substr(arrow + 3));
    std::string_view label;
    if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
      label = trim(rest.substr(colon + 1));
      rest = trim(rest.substr(0, colon));
    }
    const auto from_domain = domain_named(from);
    const auto to_domain = domain_named(rest);
    if (!from_domain) return error(line_, from, "unknown domain '" + std::string(from) + "' in transition");
    if (!to_domain) return error(line_, rest, "unknown domain '" + std::string(rest) + "' in transition");
    // A missing label unquotes to an empty string, and the layout then draws no label text.
    const auto text = unquote(label);
    if (!text) return error(line_, label, "unclosed quote in transition label");
    if (model_.transitions.size() == kMaxTransitions) {
      return limit(line_, line, errors::too_many("transitions", kMaxTransitions));
    }
    model_.transitions.push_back({*from_domain, *to_domain, drop_control_characters(*text)});
  }

  Model model_;
  std::optional<Domain> current_;
  std::size_t item_count_ = 0;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::cynefin
