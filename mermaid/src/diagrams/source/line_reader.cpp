/*
 * Supports LineParser with three pieces: comment stripping, turning a view's address into a
 * column, and the check that nothing follows the header keyword.
 */
#include "line_reader.hpp"

#include <cstdint>
#include <utility>

#include "text_util.hpp"

namespace quillo::mermaid {

std::string_view strip_comment(std::string_view line) {
  const std::size_t comment = line.find("%%");
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  return trim(line);
}

// Compares addresses, so `part` must point into `line`'s own buffer. An equal but separate copy of
// the text gets column 1.
int column_in(std::string_view line, std::string_view part) {
  const auto start = reinterpret_cast<std::uintptr_t>(line.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  // `at` may equal the end of `line`, so an empty view at the line's end gets column size+1.
  if (at < start || at > start + line.size()) return 1;
  return int(at - start) + 1;
}

void LineParser::expect_bare_header(std::string message) {
  const std::size_t index = preamble_.header_line;
  // strip_comment returns a view into the same line, so whatever is left after the keyword keeps
  // its true column. With "sequenceDiagram foo %% x", "foo" is reported at column 17.
  const std::string_view rest = trim(strip_comment(preamble_.lines[index]).substr(preamble_.keyword.size()));
  if (!rest.empty()) error(index, rest, std::move(message));
}

}  // namespace quillo::mermaid
