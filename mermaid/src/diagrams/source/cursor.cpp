/*
 * Records the byte offset of every line start once, at construction. line_of and column_of then
 * find a position's line by binary search over those offsets instead of rescanning the text. The
 * remaining members move a byte offset through the text.
 */
#include "cursor.hpp"

#include <algorithm>

namespace quillo::mermaid {

Cursor::Cursor(std::string_view text, int first_line) : text_(text), first_line_(first_line) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts_.push_back(i + 1);
  }
}

bool Cursor::consume(std::string_view token) {
  if (!looking_at(token)) return false;
  pos_ += token.size();
  return true;
}

// Carriage returns count as blanks here, so after a "\r\n" line end the cursor stops at the '\n'.
void Cursor::skip_blanks() {
  while (pos_ < text_.size() && (is_blank(text_[pos_]) || text_[pos_] == '\r')) ++pos_;
}

std::string_view Cursor::rest_of_line() const {
  const std::size_t end = text_.find('\n', pos_);
  std::string_view line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void Cursor::skip_line() {
  const std::size_t end = text_.find('\n', pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end;
}

int Cursor::line_of(std::size_t position) const {
  // upper_bound finds the first line start past `position`, and the entry before it is the
  // position's line. With "ab\ncd", the starts are {0,3}; position 4 gives index 2, so the line is
  // first_line+1 and the column is 4-3+1=2.
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return first_line_ + int(after - line_starts_.begin()) - 1;
}

int Cursor::column_of(std::size_t position) const {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return int(position - *(after - 1)) + 1;
}

}  // namespace quillo::mermaid
