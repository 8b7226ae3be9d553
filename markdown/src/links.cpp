// Link reference definitions at the start of a paragraph.
#include "internal.hpp"

namespace quillo::markdown::detail {
namespace {

constexpr auto npos = std::string_view::npos;

// Spaces and tabs, then at most one line ending, then spaces and tabs.
std::size_t skip_space_one_newline(std::string_view s, std::size_t p, bool& saw_newline) {
  // Reset first so a caller reusing one flag sees only this call's result.
  saw_newline = false;
  while (p < s.size() && is_space_or_tab(s[p])) ++p;
  if (p < s.size() && is_line_end(s[p])) {
    saw_newline = true;
    // A CR LF pair counts as one line ending and is skipped as two bytes; a lone CR or LF is
    // skipped as one.
    p += (s[p] == '\r' && p + 1 < s.size() && s[p + 1] == '\n') ? 2 : 1;
    while (p < s.size() && is_space_or_tab(s[p])) ++p;
  }
  return p;
}

// The end of the line after `p` when only spaces remain on it, else npos.
std::size_t end_of_blank_rest(std::string_view s, std::size_t p) {
  while (p < s.size() && is_space_or_tab(s[p])) ++p;
  // The end of the input counts as the end of the line, so a definition on the last line needs no
  // line ending.
  if (p >= s.size()) return p;
  if (s[p] == '\n') return p + 1;
  // For CR LF, the returned end is after both bytes.
  if (s[p] == '\r') return p + (p + 1 < s.size() && s[p + 1] == '\n' ? 2 : 1);
  return npos;
}

// One definition at `p`; returns its end (after its line) or npos.
std::size_t parse_one(Document& doc, std::string_view s, std::size_t p) {
  // The label must be followed at once by ':', with no space between; for "[a] :" this returns
  // npos.
  std::size_t label_end = scan_link_label(s, p);
  if (label_end == npos || label_end >= s.size() || s[label_end] != ':') return npos;
  // The brackets are dropped from the label: for "[foo]:" at p = 0, label_end is 5 and the label
  // is substr(1, 3), "foo".
  std::string_view label = s.substr(p + 1, label_end - p - 2);
  // With either footnote option on, a label such as "^note" is not taken as a link definition, and
  // the caller's loop stops there.
  if ((doc.options.footnotes || doc.options.old_footnotes) && label.size() > 1 && label.starts_with('^') &&
      label.find_first_of(" \t\r\n") == std::string_view::npos) {
    return npos;
  }
  bool newline = false;
  // The destination may begin on the line after the label.
  std::size_t dest_start = skip_space_one_newline(s, label_end + 1, newline);
  std::size_t dest_end = scan_link_destination(s, dest_start);
  if (dest_end == npos) return npos;
  std::string_view dest = s.substr(dest_start, dest_end - dest_start);
  // The angle-bracket form keeps its '<' and '>' in the scanned span, so both are cut off here.
  if (dest.starts_with('<')) dest = dest.substr(1, dest.size() - 2);

  std::size_t title_start = skip_space_one_newline(s, dest_end, newline);
  std::size_t end = npos;
  std::string_view title;
  // A title is only tried when whitespace separates it from the destination.
  if (title_start > dest_end || title_start >= s.size()) {
    std::size_t title_end = scan_link_title(s, title_start);
    if (title_end != npos) {
      end = end_of_blank_rest(s, title_end);
      // The title's opening and closing delimiters are dropped.
      if (end != npos) title = s.substr(title_start + 1, title_end - title_start - 2);
    }
  }
  // If there is no title, or only spaces may not follow it, the definition ends after the
  // destination's line. For "[a]: /u\n\"t\" x", the title line has trailing text, so the
  // definition ends after "/u" and that line stays in the paragraph.
  if (end == npos) {
    end = end_of_blank_rest(s, dest_end);
    if (end == npos) return npos;
  }
  std::string key = normalize_label(label);
  // The first definition of a normalized label wins; later duplicates are parsed and consumed but
  // not stored.
  if (!key.empty() && !doc.links.contains(key)) {
    doc.links.emplace(std::move(key), LinkDefinition{unescape(dest), unescape(title)});
  }
  return end;
}

}  // namespace

// Takes definitions one after another from the start of a paragraph's text and returns how many
// bytes they use; 0 means none. It stops at the first text that is not a definition.
std::size_t parse_reference_definitions(Document& doc, std::string_view text) {
  std::size_t consumed = 0;
  while (consumed < text.size()) {
    std::size_t p = consumed;
    while (p < text.size() && is_space_or_tab(text[p]) && p - consumed < 3) ++p;
    std::size_t end = parse_one(doc, text, p);
    if (end == npos) break;
    consumed = end;
  }
  return consumed;
}

}  // namespace quillo::markdown::detail
