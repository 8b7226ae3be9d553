/*
 * Turns raw diagram source into a Preamble. It rejects input that is too large or not valid UTF-8,
 * removes a byte-order mark, rewrites line ends to "\n" and splits the text into lines. It then
 * reads optional YAML front matter and %%{...}%% directives into DiagramConfig and finds the
 * header line and its keyword. Front matter is read before directives, so a directive that sets
 * the same field wins. The lines are views into the caller's source, or into normalized_text,
 * which the Preamble holds when line ends were rewritten.
 */
#include "preamble.hpp"

#include <algorithm>
#include <charconv>

#include "errors.hpp"
#include "text_util.hpp"

namespace quillo::mermaid {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The `<=` makes text that ends in '\n' yield a final empty line, and empty text yield one empty
  // line. For example, "a\nb\n" gives "a", "b" and "".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every "\r\n" and lone "\r" becomes "\n": parsers that scan the text itself (not only its
// lines) then see the same text as from a file saved with Unix line ends.
std::string with_newline_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // "\r\n" counts as one line end, while "\r\r" counts as two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

std::string unquote(std::string_view value) {
  value = trim(value);
  // A quoted value ends at its closing quote; a comment may follow it.
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    // A value whose closing quote is missing falls through the steps below. The final check needs
    // a matching last quote, so the value comes back with its opening quote still in it.
    const std::size_t close = value.find(value.front(), 1);
    if (close != std::string_view::npos) return std::string(value.substr(1, close - 1));
  }
  // A YAML comment starts at a '#' after a blank, outside quotes.
  if (!value.empty() && value.front() != '"' && value.front() != '\'') {
    for (std::size_t i = 1; i < value.size(); ++i) {
      // The search starts at index 1 and needs a blank before the '#', so "a#b" stays whole.
      if (value[i] == '#' && is_blank(value[i - 1])) {
        value = trim(value.substr(0, i));
        break;
      }
    }
  }
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Front matter is YAML; the few keys we honour sit at known nesting, so a reader of
// "key: value" lines with indentation suffices and everything else is skipped.
void read_front_matter(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last,
                       DiagramConfig& config) {
  // A stack of the enclosing mapping keys, each with its indentation, from which the dotted path
  // of the current key is built.
  std::vector<std::pair<std::size_t, std::string>> path;  // indentation, key
  for (std::size_t i = first; i < last; ++i) {
    std::string_view line = lines[i];
    const std::size_t indent = line.find_first_not_of(' ');
    // Blank lines and YAML comments are skipped. Lines with no colon, such as list items, are
    // skipped below.
    if (indent == std::string_view::npos || line[indent] == '#') continue;
    const std::size_t colon = line.find(':', indent);
    if (colon == std::string_view::npos) continue;
    while (!path.empty() && path.back().first >= indent) path.pop_back();
    const std::string key = unquote(line.substr(indent, colon - indent));
    const std::string value = unquote(line.substr(colon + 1));
    std::string dotted;
    for (const auto& [_, part] : path) dotted += part + ".";
    dotted += key;
    // An empty value opens a nested mapping and records nothing itself.
    if (value.empty()) {
      path.emplace_back(indent, key);
      continue;
    }
    // Every config.* value is also stored in settings under its path without the 7-byte "config."
    // prefix, alongside the typed fields set below.
    if (dotted.starts_with("config.")) config.settings[dotted.substr(7)] = value;
    if (dotted == "title") {
      config.title = value;
    } else if (dotted == "config.theme") {
      config.theme = value;
    } else if (dotted == "config.look") {
      config.look = value;
    } else if (dotted == "config.flowchart.curve") {
      config.curve = value;
    } else if (dotted == "config.sequence.mirrorActors") {
      // mirror_actors is true unless the value is exactly "false", while the two flags below are
      // true only for exactly "true".
      config.mirror_actors = value != "false";
    } else if (dotted == "config.sequence.showSequenceNumbers") {
      config.show_sequence_numbers = value == "true";
    } else if (dotted == "displayMode" || dotted == "config.gantt.displayMode") {
      config.compact = value == "compact";
    } else if (dotted == "config.timeline.disableMulticolor") {
      config.disable_multicolor = value == "true";
    }
  }
}

// Finds `key` (bare or quoted) followed by ':' and a quoted or bare word in a directive body.
std::string directive_value(std::string_view body, std::string_view key) {
  for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
    std::size_t after = at + key.size();
    // A key preceded by a word byte is not a match, so "mytheme" does not match "theme". A longer
    // key such as "themeVariables" fails the ':' check below.
    if (at > 0 && is_word_byte(body[at - 1])) continue;
    // Skips the closing quote of a quoted key.
    if (after < body.size() && (body[after] == '"' || body[after] == '\'')) ++after;
    while (after < body.size() && body[after] == ' ') ++after;
    if (after >= body.size() || body[after] != ':') continue;
    ++after;
    while (after < body.size() && body[after] == ' ') ++after;
    // When a key and ':' end the body, the result is empty and the search does not look further.
    if (after >= body.size()) return {};
    if (body[after] == '"' || body[after] == '\'') {
      const std::size_t close = body.find(body[after], after + 1);
      if (close == std::string_view::npos) return {};
      return std::string(body.substr(after + 1, close - after - 1));
    }
    std::size_t end = after;
    while (end < body.size() && is_word_byte(body[end])) ++end;
    return std::string(body.substr(after, end - after));
  }
  return {};
}

// Collects the "key": value pairs of a directive body with their object paths. The body is
// JSON as people write it by hand (single quotes, bare words), so this reads tokens rather
// than parsing strictly; arrays are skipped and paths deeper than any setting are dropped.
void read_directive_settings(std::string_view body, DiagramConfig& config) {
  constexpr std::size_t kMaxDepth = 8;
  std::vector<std::string> path;
  std::size_t depth = 0;
  std::string key;
  bool after_colon = false;
  const auto record = [&](std::string value) {
    if (depth <= kMaxDepth && !key.empty()) {
      std::string dotted;
      for (const std::string& part : path) {
        // Empty path parts and a leading "init" or "initialize" are dropped. So {"init": {"theme":
        // "dark"}} and {"theme": "dark"} both store "theme": the path ["", "init"] contributes
        // nothing.
        if (part.empty() || ((part == "init" || part == "initialize") && dotted.empty())) continue;
        dotted += part + ".";
      }
      config.settings[dotted + key] = std::move(value);
    }
    key.clear();
    after_colon = false;
  };
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '{') {
      // Depth is counted for every brace, but only objects up to kMaxDepth are pushed. Each '}'
      // therefore removes exactly the entry its '{' added.
      if (++depth <= kMaxDepth) path.push_back(after_colon ? key : std::string());
      key.clear();
      after_colon = false;
      ++i;
    } else if (c == '}') {
      // Only depths that pushed an entry pop one, and a '}' at depth 0 is ignored.
      if (depth > 0 && depth-- <= kMaxDepth) path.pop_back();
      ++i;
    } else if (c == ':') {
      after_colon = true;
      ++i;
    } else if (c == ',') {
      key.clear();
      after_colon = false;
      ++i;
    } else if (c == '[') {
      // Everything up to the first ']' is skipped, so no value inside an array is recorded.
      const std::size_t close = body.find(']', i);
      i = close == std::string_view::npos ? body.size() : close + 1;
      key.clear();
      after_colon = false;
    } else if (c == '"' || c == '\'') {
      const std::size_t close = body.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? body.size() : close;
      std::string token(body.substr(i + 1, end - i - 1));
      // A quote that is never closed takes the rest of the body as its token, and `i` then passes
      // the end, which ends the loop.
      i = end + 1;
      if (after_colon) {
        record(std::move(token));
      } else {
        key = std::move(token);
      }
    } else if (is_blank(c)) {
      ++i;
    } else {
      std::size_t end = i;
      while (end < body.size() && !is_blank(body[end]) && std::string_view("{}:,[]\"'").find(body[end]) == std::string_view::npos) ++end;
      // A stop character that no branch above handles, such as ']', would leave `end` at `i`.
      // Taking one byte keeps the loop moving.
      if (end == i) end = i + 1;
      std::string token(body.substr(i, end - i));
      i = end;
      if (after_colon) {
        record(std::move(token));
      } else {
        key = std::move(token);
      }
    }
  }
}

void read_directive(std::string_view line, DiagramConfig& config) {
  const std::size_t open = line.find("%%{");
  const std::size_t close = line.rfind("}%%");
  // The body runs from the first "%%{" to the last "}%%" on the joined line.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return;
  const std::string_view body = line.substr(open + 3, close - open - 3);
  read_directive_settings(body, config);
  // Generic settings are read first, then the typed fields. directive_value searches the whole
  // body whatever the nesting, so a "theme" key at any depth sets config.theme.
  if (std::string theme = directive_value(body, "theme"); !theme.empty()) config.theme = theme;
  if (std::string look = directive_value(body, "look"); !look.empty()) config.look = look;
  if (std::string curve = directive_value(body, "curve"); !curve.empty()) config.curve = curve;
  if (std::string mirror = directive_value(body, "mirrorActors"); !mirror.empty()) {
    config.mirror_actors = mirror != "false";
  }
  if (std::string numbers = directive_value(body, "showSequenceNumbers"); !numbers.empty()) {
    config.show_sequence_numbers = numbers == "true";
  }
  if (std::string mode = directive_value(body, "displayMode"); !mode.empty()) config.compact = mode == "compact";
  if (std::string one = directive_value(body, "disableMulticolor"); !one.empty()) {
    config.disable_multicolor = one == "true";
  }
}

// The line holding the "}%%" that closes the directive opened on line `first` (Mermaid reads a
// directive across lines), or `lines.size()` when none does.
std::size_t directive_last_line(const std::vector<std::string_view>& lines, std::size_t first) {
  std::size_t last = first;
  while (last < lines.size() && lines[last].find("}%%") == std::string_view::npos) ++last;
  return last;
}

// Lines `first` to `last` as one line, their line ends turned into blanks.
std::string joined_lines(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last) {
  std::string joined;
  // A blank follows each line so tokens on neighbouring lines stay apart.
  for (std::size_t i = first; i <= last; ++i) (joined += lines[i]) += ' ';
  return joined;
}

}  // namespace

std::string_view setting_or(const DiagramConfig& config, std::string_view path, std::string_view fallback) {
  const auto found = config.settings.find(path);
  // Looks up the exact dotted path. The returned view points into the config's stored string.
  return found == config.settings.end() ? fallback : std::string_view(found->second);
}

// An optional "px" suffix is allowed. A setting that is missing, malformed or outside [low, high]
// gives `fallback`, so "16px" gives 16 and "abc" gives the fallback. NaN fails the range test.
double number_setting(const DiagramConfig& config, std::string_view path, double fallback, double low, double high) {
  std::string_view text = trim(setting_or(config, path, {}));
  if (text.ends_with("px")) text.remove_suffix(2);
  double value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high)) {
    return fallback;
  }
  return value;
}

bool is_comment_line(std::string_view line) { return trim(line).starts_with("%%"); }

std::expected<Preamble, ChainedError> read_preamble(std::string_view source) {
  // The size is checked before anything else reads the text.
  if (source.size() > kMaxSourceBytes) {
    return std::unexpected(errors::source_too_large(source.size(), kMaxSourceBytes));
  }
  if (auto bad = first_invalid_utf8(source)) {
    return std::unexpected(errors::not_utf8(*bad));
  }
  // The byte-order mark is removed only after the UTF-8 check has passed.
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  Preamble preamble;
  if (source.find('\r') != std::string_view::npos) {
    // The text is copied only when it contains a '\r'. Otherwise the lines stay views into
    // `source`.
    preamble.normalized_text = std::make_shared<const std::string>(with_newline_ends(source));
    source = *preamble.normalized_text;
  }
  preamble.lines = split_lines(source);
  const auto& lines = preamble.lines;

  std::size_t index = 0;
  while (index < lines.size() && trim(lines[index]).empty()) ++index;
  // Front matter is recognised only when the first non-blank line is "---".
  if (index < lines.size() && trim(lines[index]) == "---") {
    const std::size_t open = index;
    std::size_t close = open + 1;
    while (close < lines.size() && trim(lines[close]) != "---") ++close;
    if (close == lines.size()) {
      // The reported line is 1-based, the line of the opening "---".
      return std::unexpected(errors::unclosed_front_matter(open + 1));
    }
    read_front_matter(lines, open + 1, close, preamble.config);
    index = close + 1;
  }
  // Directives are read anywhere after the front matter, including among body lines, and not only
  // before the header.
  for (std::size_t i = index; i < lines.size(); ++i) {
    if (!trim(lines[i]).starts_with("%%{")) continue;
    const std::size_t last = directive_last_line(lines, i);
    // If this directive has no closing line below it, no later directive has one either, so the
    // search stops.
    if (last == lines.size()) break;  // no later directive can close either
    read_directive(joined_lines(lines, i, last), preamble.config);
    i = last;
  }
  // An unclosed directive is a comment line; once one is found, no later one can close.
  std::size_t unclosed_from = lines.size();
  // Skips blanks and comment lines to reach the header. A closed directive is skipped as a whole,
  // including continuation lines that do not start with "%%".
  while (index < lines.size() && (trim(lines[index]).empty() || is_comment_line(lines[index]))) {
    if (index < unclosed_from && trim(lines[index]).starts_with("%%{")) {
      const std::size_t last = directive_last_line(lines, index);
      if (last < lines.size()) {
        index = last + 1;
        continue;
      }
      // An unclosed directive is skipped like any comment line, and its following lines are not
      // swallowed.
      unclosed_from = index;
    }
    ++index;
  }
  if (index == lines.size()) {
    // Reached when the text holds only blanks, comments and directives.
    return std::unexpected(errors::no_diagram());
  }
  preamble.header_line = index;
  const std::string_view header = trim(lines[index]);
  std::size_t end = 0;
  // The keyword ends at a blank, ';', '{' or ':', so "graph TD" gives "graph" and
  // "sequenceDiagram;" gives "sequenceDiagram".
  while (end < header.size() && header[end] != ' ' && header[end] != '\t' && header[end] != ';' &&
         header[end] != '{' && header[end] != ':') {
    ++end;
  }
  // The header is non-empty, and the keyword keeps at least its first byte even when that byte is
  // a stop character.
  preamble.keyword = header.substr(0, std::max<std::size_t>(end, 1));
  return preamble;
}

}  // namespace quillo::mermaid
