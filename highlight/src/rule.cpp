/*
 * Prepares grammar regex text and scope names for use against one line at a time. RegexSource
 * rewrites `\z` once, when it is constructed, and records whether `\A`/`\G` anchors or numeric
 * back-references occur, so later calls can skip work. with_anchors and resolve_back_references
 * then produce per-scan variants of the stored source. ScopeTemplate does the same for name
 * strings, substituting `$N` and `${N:/downcase}` references from a match's capture spans.
 */
#include "rule.hpp"

#include <algorithm>
#include <cctype>

namespace quillo::highlight::detail {
namespace {

// The characters the reference tokenizer escapes when it splices captured text into an
// `end` or `while` pattern.
bool is_regex_meta(char c) {
  switch (c) {
    case '\\': case '|': case '(': case '[': case '{': case '}': case ']': case ')': case '.':
    case '?': case '*': case '+': case '^': case '$':
      return true;
    default:
      return false;
  }
}

// The test only looks at the text: any backslash followed by a digit counts.
bool has_back_reference(std::string_view source) {
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] == '\\' && std::isdigit(static_cast<unsigned char>(source[i + 1]))) return true;
  }
  return false;
}

// Converts byte by byte with the C character functions; in the default locale only A–Z and a–z
// change.
std::string ascii_case(std::string text, bool upper) {
  for (char& c : text) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                   : std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string escape_regex_text(std::string_view text) {
  std::string out;
  // Twice the input is the size if every character needed a backslash. Example: `a.b` becomes
  // `a\.b`.
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (is_regex_meta(c)) out += '\\';
    out += c;
  }
  return out;
}

RegexSource::RegexSource(std::string_view source, RuleId rule_id) : rule_id_(rule_id) {
  // `\z` is rewritten because the line handed to the scanner always ends with an LF.
  // Copied in spans between the escapes rewritten: large grammars hold patterns of kilobytes.
  source_.reserve(source.size());
  std::size_t copied = 0;
  // Each step jumps i + 2 past the escape just seen, so an escaped backslash followed by z (`\\z`)
  // is not taken for `\z`.
  for (std::size_t i = source.find('\\'); i != std::string_view::npos && i + 1 < source.size();
       i = source.find('\\', i + 2)) {
    const char next = source[i + 1];
    // Set for any anchor, even one a scan later allows; with_anchors decides per scan.
    if (next == 'A' || next == 'G') has_anchor_ = true;
    if (next == 'z') {
      source_.append(source.substr(copied, i - copied));
      // The rewritten pattern needs a position with no LF after it and none before it.
      source_ += "$(?!\\n)(?<!\\n)";
      copied = i + 2;
    }
  }
  source_.append(source.substr(copied));
  has_back_references_ = has_back_reference(source_);
}

std::string RegexSource::resolve_back_references(std::string_view line,
                                                 const std::vector<CaptureSpan>& captures) const {
  std::string out;
  out.reserve(source_.size());
  for (std::size_t i = 0; i < source_.size(); ++i) {
    if (source_[i] == '\\' && i + 1 < source_.size() && std::isdigit(static_cast<unsigned char>(source_[i + 1]))) {
      std::size_t j = i + 1;
      std::size_t group = 0;
      // Digits are read greedily, so `\12` means group 12, not group 1 followed by "2". The cap of
      // 100000 keeps a long run of digits from overflowing.
      while (j < source_.size() && std::isdigit(static_cast<unsigned char>(source_[j]))) {
        group = std::min<std::size_t>(group * 10 + (source_[j] - '0'), 100000);
        ++j;
      }
      // A reference to a group that has no capture span is dropped from the output entirely.
      if (group < captures.size()) {
        const CaptureSpan& span = captures[group];
        out += escape_regex_text(line.substr(span.start, span.length()));
      }
      i = j - 1;
      continue;
    }
    out += source_[i];
  }
  return out;
}

std::string RegexSource::with_anchors(bool allow_a, bool allow_g) const {
  // With no anchor in the source, the stored text is returned unchanged. Otherwise only disallowed
  // anchors are replaced, and allowed ones are copied as written.
  if (!has_anchor_) return source_;
  // Copied in spans between the anchors replaced: large grammars hold patterns of kilobytes.
  std::string out;
  out.reserve(source_.size() + 8);
  std::size_t copied = 0;
  for (std::size_t i = source_.find('\\'); i != std::string::npos && i + 1 < source_.size();
       i = source_.find('\\', i + 2)) {
    const char next = source_[i + 1];
    if ((next == 'A' && !allow_a) || (next == 'G' && !allow_g)) {
      out.append(source_, copied, i - copied);
      out += kUnmatchableCharacter;
      copied = i + 2;
    }
  }
  out.append(source_, copied, std::string::npos);
  return out;
}

ScopeTemplate::ScopeTemplate(std::optional<std::string> text) : text_(std::move(text)) {
  if (!text_) return;
  const std::string& t = *text_;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    // A `$` followed by a digit or `{` is enough to set the flag, even if the braces later fail to
    // parse.
    if (t[i] == '$' && (std::isdigit(static_cast<unsigned char>(t[i + 1])) || t[i + 1] == '{')) {
      refers_to_captures_ = true;
      break;
    }
  }
}

std::optional<std::string> ScopeTemplate::resolve(std::string_view line, const std::vector<CaptureSpan>* captures) const {
  // Without captures, or when the text has no references, the template comes back as written.
  if (!text_ || !refers_to_captures_ || captures == nullptr) return text_;
  const std::string& t = *text_;
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '$') {
      out += t[i++];
      continue;
    }
    // `$N` or `${N:/downcase}` / `${N:/upcase}`; anything else is literal text.
    std::size_t j = i + 1;
    std::size_t group = 0;
    std::string command;
    bool braced = j < t.size() && t[j] == '{';
    if (braced) ++j;
    std::size_t digits_start = j;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) {
      group = std::min<std::size_t>(group * 10 + (t[j] - '0'), 100000);
      ++j;
    }
    bool ok = j > digits_start;
    if (ok && braced) {
      std::string_view rest = std::string_view(t).substr(j);
      if (rest.starts_with(":/downcase}")) {
        command = "downcase";
        j += 11;
      } else if (rest.starts_with(":/upcase}")) {
        command = "upcase";
        j += 9;
      } else {
        ok = false;
      }
    }
    // A malformed reference, or a group beyond the captures, keeps the `$` as literal text and
    // resumes at the next character.
    if (!ok || group >= captures->size()) {
      out += t[i++];
      continue;
    }
    const CaptureSpan& span = (*captures)[group];
    std::string value(line.substr(span.start, span.length()));
    // Leading dots are stripped: the capture `..Foo` under `${1:/downcase}` gives `foo`, and a
    // capture made only of dots gives nothing.
    std::size_t dots = value.find_first_not_of('.');
    value.erase(0, dots == std::string::npos ? value.size() : dots);
    if (command == "downcase") value = ascii_case(std::move(value), false);
    if (command == "upcase") value = ascii_case(std::move(value), true);
    out += value;
    i = j;
  }
  return out;
}

}  // namespace quillo::highlight::detail
