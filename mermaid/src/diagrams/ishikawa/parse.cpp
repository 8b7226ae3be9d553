// Ishikawa syntax: after `ishikawa-beta`, the first non-blank line is the event; every later
// line is a cause, nested under the nearest line above it that is indented less, as Mermaid
// reads it (indentation counts blanks, relative to the first cause).
#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::ishikawa {
namespace {

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    expect_bare_header("expected the event on the line after 'ishikawa-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    if (!have_event_ && diagnostics_.empty()) {
      error(preamble_.header_line, preamble_.lines[preamble_.header_line],
            "expected the event (the problem) on the line after 'ishikawa-beta'");
    }
    return finish(std::move(model_));
  }

 private:
  struct Open {
    std::size_t level;
    std::size_t cause;
  };

  void statement(std::string_view line) {
    const std::string_view raw = preamble_.lines[line_];
    const std::size_t indent = std::size_t(line.data() - raw.data());
    if (!have_event_) {
      model_.event = std::string(line);
      have_event_ = true;
      return;
    }
    if (!base_level_) base_level_ = indent;
    const std::size_t level = indent > *base_level_ ? indent - *base_level_ + 1 : 1;
    while (!open_.empty() && open_.back().level >= level) open_.pop_back();
    if (open_.size() == kMaxDepth) return limit(line_, line, errors::nested_too_deeply("causes", kMaxDepth));
    if (model_.all.size() == kMaxCauses) return limit(line_, line, errors::too_many("causes", kMaxCauses));
    const std::size_t index = model_.all.size();
    model_.all.push_back({std::string(line), {}});
    if (open_.empty()) {
      model_.causes.push_back(index);
    } else {
      model_.all[open_.back().cause].children.push_back(index);
    }
    open_.push_back({level, index});
  }

  Model model_;
  bool have_event_ = false;
  std::optional<std::size_t> base_level_;
  std::vector<Open> open_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::ishikawa
