/*
 * Pulls the title and the authors out of a front matter block, one line at a time, looking only at
 * top-level "key: value" lines. One flag carries state across lines: an `author` key with an empty
 * value turns on list mode. In that mode each later "- name" line is joined to the authors, until
 * the next top-level line turns the mode off. Scalars are unquoted, or have a trailing comment cut
 * off, before they are stored.
 */
#include "front_matter.hpp"

#include <vector>

namespace quillo::docx {
namespace {

// Carriage returns are stripped only at the end, so lines of a file with CRLF endings lose their
// "\r".
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string scalar(std::string_view value) {
  value = trim(value);
  // A value counts as quoted only when it is at least two characters long and ends with the quote
  // it starts with; a lone `"` stays a plain value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string out;
    // For example, 'It''s' gives It's, and "a\"b" gives a"b. The character after a backslash is
    // copied as it stands, so \n gives a plain n.
    for (std::size_t i = 0; i < value.size(); ++i) {
      // '' is a quote in single-quoted YAML; \" and \\ in double-quoted.
      if (quote == '\'' && value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') ++i;
      else if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  // A comment needs a space before the "#", so "C# notes" is kept whole while "Ann # editor" gives
  // "Ann". With no match, npos keeps the whole value.
  const std::size_t comment = value.find(" #");
  return std::string(trim(value.substr(0, comment)));
}

void join(std::string& list, std::string item) {
  // Empty items add nothing, so "[Ann, , Bob]" still gives "Ann; Bob".
  if (item.empty()) return;
  if (!list.empty()) list += "; ";
  list += item;
}

}  // namespace

FrontMatter read_front_matter(std::string_view block) {
  FrontMatter found;
  bool in_author_list = false;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    // A last line with no line feed takes the rest of the block, which ends the loop.
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    const std::string_view content = trim(line);
    // Checked before the skip of indented lines, because list items are usually indented. Blank,
    // indented and comment lines leave list mode on.
    if (in_author_list && content.starts_with("- ")) {
      join(found.author, scalar(content.substr(2)));
      continue;
    }
    // Indented lines belong to nested values, so keys below the top level are never read.
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#') continue;
    in_author_list = false;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, colon));
    // Only the first colon splits, so "title: Part 1: Basics" keeps "Part 1: Basics" as the value.
    const std::string_view value = trim(line.substr(colon + 1));
    if (key == "title") {
      found.title = scalar(value);
    } else if (key == "author" || key == "authors") {
      if (value.empty()) {
        in_author_list = true;
      } else if (value.front() == '[' && value.back() == ']') {
        std::string_view items = value.substr(1, value.size() - 2);
        while (!items.empty()) {
          const std::size_t comma = items.find(',');
          join(found.author, scalar(items.substr(0, comma)));
          items.remove_prefix(comma == std::string_view::npos ? items.size() : comma + 1);
        }
      } else {
        // A single value replaces any authors found before it, while list items are joined onto
        // them; a later `title` also replaces an earlier one.
        found.author = scalar(value);
      }
    }
  }
  return found;
}

}  // namespace quillo::docx
