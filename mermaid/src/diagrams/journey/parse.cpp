// User journey syntax: `title ...`, `section ...` and task lines `Task name: score: actor, actor`
// (the actors may be left out).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::journey {
namespace {

// Takes `word` only when a blank follows it (WordEnd::Blank); on success `text` is left holding
// what comes after it.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::Blank); }

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    // The preamble's configured title is the default; a later `title` line in the body replaces
    // it.
    model_.title = preamble_.config.title;
    expect_bare_header("expected the end of the line after 'journey'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Any line beginning with these prefixes is passed over, with no check for a word boundary.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
      return;
    }
    if (take_word(rest, "section")) {
      model_.sections.emplace_back(rest);
      return;
    }
    // The first colon ends the name, so a task name can't contain ':'.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return error(line_, line, "expected 'Task: score: actors', 'section' or 'title'");
    const std::string_view name = trim(line.substr(0, colon));
    rest = line.substr(colon + 1);
    const std::size_t second = rest.find(':');
    // With no second colon, `second` is npos and the whole remainder is read as the score.
    const std::string_view score_text = trim(rest.substr(0, second));
    double score = 0;
    // The whole trimmed text must parse as a finite number: "5x" fails on `end`, while "inf" and
    // "nan" parse but fail `isfinite`.
    const auto [end, status] = std::from_chars(score_text.data(), score_text.data() + score_text.size(), score);
    if (score_text.empty() || status != std::errc() || end != score_text.data() + score_text.size() || !std::isfinite(score)) {
      return error(line_, score_text.empty() ? rest : score_text, "expected a number as the task's score");
    }
    if (name.empty()) return error(line_, line, "expected a task name before ':'");
    Task task{std::string(name), score, {}, 0};
    if (second != std::string_view::npos) {
      std::string_view people = rest.substr(second + 1);
      while (!people.empty()) {
        const std::size_t comma = people.find(',');
        const std::string_view actor = trim(people.substr(0, comma));
        if (!actor.empty()) {
          // `actors_` holds distinct names across the whole journey, so the limit counts names,
          // not mentions. A name repeated within one task is still appended each time.
          if (!actors_.contains(actor)) {
            if (actors_.size() == kMaxActors) return limit(line_, actor, errors::too_many("actors", kMaxActors));
            actors_.emplace(actor);
          }
          task.actors.emplace_back(actor);
        }
        if (comma == std::string_view::npos) break;
        people = people.substr(comma + 1);
      }
    }
    if (model_.tasks.size() == kMaxTasks) return limit(line_, line, errors::too_many("tasks", kMaxTasks));
    // Tasks before any `section` line share a single unnamed section at index 0, created once.
    if (model_.sections.empty()) model_.sections.emplace_back();
    // A task always belongs to the most recent section line.
    task.section = model_.sections.size() - 1;
    model_.tasks.push_back(std::move(task));
  }

  Model model_;
  std::set<std::string, std::less<>> actors_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::journey
