// Timeline syntax, line by line as Mermaid's lexer reads it: `title ...`, `section ...`, and
// `period : event : event` where an event starts at a ':' followed by a blank, so "10:30" stays
// inside its text; a line that starts with ':' adds events to the period before it.
#include <algorithm>
#include <cctype>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::timeline {
namespace {

// True when `text` starts with `word` (lower case) in any case, followed by a blank.
bool starts_with_keyword(std::string_view text, std::string_view word) {
  if (text.size() <= word.size() || !is_blank(text[word.size()])) return false;
  return std::equal(word.begin(), word.end(), text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Mermaid's lexer reads the header's direction in any case: `timeline td` is `timeline TD`.
bool is_direction(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(upper.begin(), upper.end(), text.begin(),
                    [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

bool is_event_start(std::string_view text, std::size_t at) {
  return text[at] == ':' && at + 1 < text.size() && is_blank(text[at + 1]);
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    const std::string_view header = strip_comment(preamble_.lines[preamble_.header_line]);
    const std::string_view direction = trim(header.substr(preamble_.keyword.size()));
    if (is_direction(direction, "TD")) {
      model_.vertical = true;
    } else if (!direction.empty() && !is_direction(direction, "LR")) {
      error(preamble_.header_line, direction, "expected 'LR' or 'TD' after 'timeline'");
    }
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    if (in_description_) {
      if (line.find('}') != std::string_view::npos) in_description_ = false;
      return;
    }
    if (line.front() == '#') return;
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) {
      const std::size_t brace = line.find('{');
      in_description_ = brace != std::string_view::npos && line.find(':') == std::string_view::npos &&
                        line.find('}', brace) == std::string_view::npos;
      return;
    }
    if (starts_with_keyword(line, "title")) {
      model_.title = std::string(trim(line.substr(5)));
      return;
    }
    if (starts_with_keyword(line, "section")) return section(line);
    if (line.front() == ':') return events(line, 0);
    period(line);
  }

  void section(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string_view name = trim(line.substr(7, colon == std::string_view::npos ? line.npos : colon - 7));
    if (model_.sections.size() == kMaxSections) {
      return limit(line_, line, errors::too_many("sections", kMaxSections));
    }
    model_.sections.emplace_back(name);
    if (colon != std::string_view::npos) events(line, colon);
  }

  void period(std::string_view line) {
    // The period's text ends at the first ':'; a '#' there starts a comment, as in Mermaid.
    std::size_t end = line.find_first_of(":#");
    const std::string_view text = trim(line.substr(0, end));
    if (model_.periods.size() == kMaxPeriods) {
      return limit(line_, line, errors::too_many("time periods", kMaxPeriods));
    }
    model_.periods.push_back({std::string(text), {}, int(model_.sections.size()) - 1});
    if (end != std::string_view::npos && line[end] == ':') events(line, end);
  }

  // Reads the events of `line` from `at`, which holds a ':'.
  void events(std::string_view line, std::size_t at) {
    if (model_.periods.empty()) {
      return error(line_, line.substr(at), "expected a time period before its events");
    }
    while (at < line.size()) {
      if (!is_event_start(line, at)) {
        return error(line_, line.substr(at), "expected a blank after ':' to start an event");
      }
      std::size_t end = at + 2;
      while (end < line.size() && !is_event_start(line, end)) ++end;
      // A ':' ending the line cannot start an event and is not part of one either.
      std::size_t text_end = end;
      if (end == line.size() && line.back() == ':' && end - 1 > at + 1) --text_end;
      if (total_events_ == kMaxEvents) return limit(line_, line.substr(at), errors::too_many("events", kMaxEvents));
      ++total_events_;
      model_.periods.back().events.emplace_back(trim(line.substr(at + 2, text_end - at - 2)));
      if (text_end != end) return error(line_, line.substr(text_end), "expected an event after ':'");
      at = end;
    }
  }

  Model model_;
  std::size_t total_events_ = 0;
  bool in_description_ = false;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::timeline
