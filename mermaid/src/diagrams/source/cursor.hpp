#pragma once
// A read position in diagram text that knows its line and column, for parsers that report
// errors where they happen.

#include <string_view>
#include <vector>

#include "text_util.hpp"

namespace quillo::mermaid {

class Cursor {
 public:
  /// Reads `text`, whose first byte is on line `first_line` (1-based) of the caller's source.
  Cursor(std::string_view text, int first_line);

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  [[nodiscard]] char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  [[nodiscard]] bool looking_at(std::string_view token) const { return rest().starts_with(token); }
  [[nodiscard]] std::string_view rest() const { return text_.substr(pos_); }
  [[nodiscard]] std::size_t position() const { return pos_; }
  void seek(std::size_t position) { pos_ = position; }
  void advance(std::size_t count = 1) { pos_ = std::min(text_.size(), pos_ + count); }
  bool consume(std::string_view token);
  /// Skips spaces and tabs (not line ends).
  void skip_blanks();
  /// The text up to the next line end, which is not consumed.
  std::string_view rest_of_line() const;
  void skip_line();

  /// The 1-based line and column of `position` in the caller's source.
  [[nodiscard]] int line_of(std::size_t position) const;
  [[nodiscard]] int column_of(std::size_t position) const;
  [[nodiscard]] int line() const { return line_of(pos_); }
  [[nodiscard]] int column() const { return column_of(pos_); }
  [[nodiscard]] std::string_view slice(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int first_line_;
  std::vector<std::size_t> line_starts_;
};

}  // namespace quillo::mermaid
