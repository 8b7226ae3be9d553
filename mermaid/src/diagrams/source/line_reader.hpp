#pragma once
// The skeleton every line-oriented diagram parser shares: the body lines after the header with
// `%%` comments and surrounding blanks removed, error positions taken from views into those
// lines, and the diagnostics collected on the way.
//
//   class Parser : LineParser {
//    public:
//     using LineParser::LineParser;
//     std::expected<Model, ChainedError> run() {
//       for_each_body_line([&](std::string_view line) { statement(line); });
//       return finish(std::move(model_));
//     }
//   };

#include <expected>
#include <string>
#include <string_view>

#include "diagnostics.hpp"
#include "preamble.hpp"

namespace quillo::mermaid {

/// `line` without a trailing `%%` comment and without surrounding blanks.
std::string_view strip_comment(std::string_view line);

/// The 1-based column where `part`, a view into `line`, starts; 1 when it is not inside `line`.
int column_in(std::string_view line, std::string_view part);

class LineParser {
 public:
  explicit LineParser(const Preamble& preamble) : preamble_(preamble) {}

 protected:
  /// Calls `read(line)` for every body line that is not empty once its comment is removed;
  /// `line_` is the index of that line meanwhile.
  template <typename Read>
  void for_each_body_line(Read read) {
    const auto& lines = preamble_.lines;
    for (line_ = preamble_.header_line + 1; line_ < lines.size(); ++line_) {
      const std::string_view line = strip_comment(lines[line_]);
      if (!line.empty()) read(line);
    }
  }

  /// Records `message` at `at`, a view into line `index` (0-based) of the source.
  void error(std::size_t index, std::string_view at, std::string message) {
    diagnostics_.add(int(index) + 1, column_in(preamble_.lines[index], at), std::move(message));
  }

  /// Records `message` where anything but a comment follows the header line's keyword.
  void expect_bare_header(std::string message);

  /// Records a size limit `message` at `at`, a view into line `index` (0-based) of the source.
  void limit(std::size_t index, std::string_view at, std::string message) {
    diagnostics_.add_limit(int(index) + 1, column_in(preamble_.lines[index], at), std::move(message));
  }

  /// `model` when nothing was wrong, otherwise every collected error.
  template <typename Model>
  std::expected<Model, ChainedError> finish(Model&& model) const {
    if (!diagnostics_.empty()) return std::unexpected(diagnostics_.to_error());
    return std::forward<Model>(model);
  }

  const Preamble& preamble_;
  Diagnostics diagnostics_;
  std::size_t line_ = 0;  // the body line being read
};

}  // namespace quillo::mermaid
