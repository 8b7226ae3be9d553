// Heading attribute blocks `{#id .class key=value}` and task list markers.
#include "extensions.hpp"

namespace quillo::markdown::detail {
namespace {

bool is_attribute_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Trailing spaces, tabs and line-end bytes go; a trailing form feed stays.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || is_line_end(s.back()))) s.remove_suffix(1);
  return s;
}

// A key must be usable as an HTML attribute name.
bool valid_key(std::string_view key) {
  for (char c : key) {
    if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '/' || c == '=' ||
        static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  // An empty key fails too, so a token such as `=v` rejects the whole block.
  return !key.empty();
}

// Fills a scratch Heading and moves it into `heading` only once every token has passed, so a
// rejected block changes nothing. Example: `#top .a k=v flag` gives id `top`, class `a`, `k` with
// value `v` and `flag` with an empty value; a later `#id` replaces an earlier one.
bool parse_attributes(std::string_view block, Heading& heading) {
  Heading parsed;
  std::size_t p = 0;
  while (p < block.size()) {
    while (p < block.size() && is_attribute_space(block[p])) ++p;
    std::size_t start = p;
    while (p < block.size() && !is_attribute_space(block[p])) ++p;
    std::string_view token = block.substr(start, p - start);
    if (token.empty()) break;
    if (token.front() == '#') {
      if (token.size() > 1) parsed.id = CowStr(token.substr(1));
    } else if (token.front() == '.') {
      if (token.size() > 1) parsed.classes.emplace_back(token.substr(1));
    } else if (auto eq = token.find('='); eq != std::string_view::npos) {
      if (!valid_key(token.substr(0, eq))) return false;
      parsed.attributes.push_back({CowStr(token.substr(0, eq)), CowStr(token.substr(eq + 1))});
    } else {
      if (!valid_key(token)) return false;
      parsed.attributes.push_back({CowStr(token), CowStr(std::string_view())});
    }
  }
  heading.id = std::move(parsed.id);
  heading.classes = std::move(parsed.classes);
  heading.attributes = std::move(parsed.attributes);
  return true;
}

}  // namespace

// `Title ##` gives `Title`; `Title#` stays whole since no space or tab precedes the hashes; `###`
// gives an empty text.
std::string_view strip_closing_hashes(std::string_view content) {
  content = trim_end(content);
  std::size_t hashes = content.size();
  while (hashes > 0 && content[hashes - 1] == '#') --hashes;
  if (hashes == content.size()) return content;
  if (hashes == 0) return {};
  if (content[hashes - 1] != ' ' && content[hashes - 1] != '\t') return content;
  return trim_end(content.substr(0, hashes));
}

std::string_view take_heading_attributes(std::string_view content, Heading& heading, bool atx) {
  std::string_view text = trim_end(content);
  auto give_up = [&] { return atx ? strip_closing_hashes(content) : content; };
  if (text.empty() || text.back() != '}') return give_up();
  std::size_t backslashes = 0;
  // An odd count of backslashes right before the final `}` (as in `\}`) marks that brace as
  // escaped, and the text stays as it is.
  for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
  if (backslashes % 2 == 1) return give_up();
  // The nearest brace before the closing one must be `{`, so `{a}b}` gives up.
  std::size_t open = text.find_last_of("{}", text.size() - 2);
  if (open == std::string_view::npos || text[open] != '{') return give_up();
  std::string_view block = text.substr(open + 1, text.size() - open - 2);
  // The attribute block must sit on a single line.
  if (block.find_first_of("\r\n") != std::string_view::npos) return give_up();
  if (!parse_attributes(block, heading)) return give_up();
  std::string_view rest = text.substr(0, open);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // For ATX, hashes before the block go too: `Title ## {#t}` gives `Title`.
  return atx ? strip_closing_hashes(rest) : rest;
}

// `[x] done` is checked with length 3; a bare `[ ]` ending the text also counts, `[x]y` does not.
std::optional<TaskMarker> task_marker(std::string_view content) {
  if (content.size() < 3 || content[0] != '[' || content[2] != ']') return std::nullopt;
  char mark = content[1];
  if (mark != ' ' && mark != 'x' && mark != 'X') return std::nullopt;
  if (content.size() > 3 && !is_space_or_tab(content[3]) && !is_line_end(content[3])) return std::nullopt;
  return TaskMarker{mark != ' ', 3};
}

}  // namespace quillo::markdown::detail
