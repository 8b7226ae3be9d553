// Recognisers for block starts, raw HTML, autolinks and link syntax.
#include <algorithm>
#include <array>
#include <cstring>

#include "internal.hpp"

namespace quillo::markdown::detail {
namespace {

constexpr auto npos = std::string_view::npos;

// A position past the input counts as the end of a line.
bool at_line_end(std::string_view s, std::size_t p) { return p >= s.size() || is_line_end(s[p]); }

std::size_t skip_spaces(std::string_view s, std::size_t p) {
  while (p < s.size() && is_space_or_tab(s[p])) ++p;
  return p;
}

bool rest_is_blank(std::string_view s, std::size_t p) { return at_line_end(s, skip_spaces(s, p)); }

bool starts_with_ci(std::string_view s, std::size_t p, std::string_view word) {
  // This guards against p being beyond the text, so the subtraction cannot wrap. `word` must be
  // lowercase, because only ASCII capitals are folded.
  if (s.size() - std::min(p, s.size()) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[p + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

std::size_t find_ci(std::string_view s, std::size_t p, std::string_view word) {
  // This returns npos at once when the word is longer than the rest of the text.
  for (; p + word.size() <= s.size(); ++p) {
    if (starts_with_ci(s, p, word)) return p;
  }
  return npos;
}

// The list must stay lowercase, because names are lowered before they are looked up here.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul"};

// Form feed and vertical tab count as whitespace too.
bool is_whitespace_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whitespace inside a tag: spaces, tabs and at most one line ending.
std::size_t skip_tag_whitespace(std::string_view s, std::size_t p, bool& any) {
  std::size_t start = p;
  while (p < s.size() && is_whitespace_char(s[p])) ++p;
  // `any` tells the caller whether whitespace came before the next token; an attribute is only
  // allowed after some.
  any = p > start;
  return p;
}

std::size_t scan_tag_name(std::string_view s, std::size_t p) {
  // A tag name is an ASCII letter followed by letters, digits or hyphens.
  if (p >= s.size() || !is_ascii_alpha(s[p])) return npos;
  ++p;
  while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '-')) ++p;
  return p;
}

// An open tag after '<' (tag name first); returns the offset after '>'.
std::size_t scan_open_tag(std::string_view s, std::size_t p) {
  p = scan_tag_name(s, p);
  if (p == npos) return npos;
  for (;;) {
    bool ws = false;
    std::size_t q = skip_tag_whitespace(s, p, ws);
    if (q >= s.size()) return npos;
    if (s[q] == '>') return q + 1;
    // Self-closing form: a '/' must be followed directly by '>'.
    if (s[q] == '/') return q + 1 < s.size() && s[q + 1] == '>' ? q + 2 : npos;
    // An attribute must be separated from what comes before it: `<a href=x>` passes, `<a"x">`
    // fails.
    if (!ws) return npos;
    // attribute name
    char c = s[q];
    if (!(is_ascii_alpha(c) || c == '_' || c == ':')) return npos;
    ++q;
    while (q < s.size() && (is_ascii_alnum(s[q]) || s[q] == '_' || s[q] == '.' || s[q] == ':' || s[q] == '-')) ++q;
    p = q;
    bool ws2 = false;
    q = skip_tag_whitespace(s, p, ws2);
    // An attribute with no '=' is allowed. p stays after the name, so the next pass needs
    // whitespace before another attribute.
    if (q < s.size() && s[q] == '=') {
      q = skip_tag_whitespace(s, q + 1, ws2);
      if (q >= s.size()) return npos;
      if (s[q] == '"' || s[q] == '\'') {
        // A quoted value runs to the next matching quote, which may be on a later line.
        std::size_t close = s.find(s[q], q + 1);
        if (close == npos) return npos;
        p = close + 1;
      } else {
        std::size_t start = q;
        while (q < s.size() && !is_whitespace_char(s[q]) && std::strchr("\"'=<>`", s[q]) == nullptr) ++q;
        if (q == start) return npos;
        p = q;
      }
    }
  }
}

std::size_t scan_closing_tag(std::string_view s, std::size_t p) {
  p = scan_tag_name(s, p);
  if (p == npos) return npos;
  bool ws = false;
  p = skip_tag_whitespace(s, p, ws);
  // A closing tag takes only optional whitespace between its name and '>', and no attributes.
  return p < s.size() && s[p] == '>' ? p + 1 : npos;
}

// no_end_after records an offset from which `what` is known not to occur, so later searches
// starting at or after it return npos without scanning. If a search from 10 fails, no_end_after
// becomes 10, and a search from 50 returns at once. The hint must start at npos and be kept for
// one string and one `what`.
std::size_t find_with_hint(std::string_view s, std::size_t from, std::string_view what, std::size_t& no_end_after) {
  if (no_end_after != npos && from >= no_end_after) return npos;
  std::size_t found = s.find(what, from);
  if (found == npos) no_end_after = std::min(no_end_after, from);
  return found;
}

}  // namespace

// Needs three or more of one marker character; spaces and tabs may appear anywhere. `stop`
// receives the first other character, or the line's end.
bool scan_thematic_break(std::string_view line, std::size_t pos, std::size_t* stop) {
  if (pos >= line.size()) return false;
  char c = line[pos];
  if (c != '*' && c != '-' && c != '_') return false;
  int count = 0;
  std::size_t p = pos;
  for (; p < line.size() && !is_line_end(line[p]); ++p) {
    if (line[p] == c) {
      ++count;
    } else if (!is_space_or_tab(line[p])) {
      if (stop) *stop = p;
      return false;
    }
  }
  if (stop) *stop = p;
  return count >= 3;
}

int scan_atx_heading(std::string_view line, std::size_t pos) {
  int level = 0;
  std::size_t p = pos;
  // At most seven '#' are read, only so that seven can be rejected: "####### x" gives 0.
  while (p < line.size() && line[p] == '#' && level < 7) { ++p; ++level; }
  if (level == 0 || level > 6) return 0;
  // A space, tab or line end must follow the hashes: "#5" gives 0, while a lone "#" is level 1.
  if (!at_line_end(line, p) && !is_space_or_tab(line[p])) return 0;
  return level;
}

std::size_t scan_open_fence(std::string_view line, std::size_t pos) {
  // Returns the fence length, or 0 when this is not an opening fence.
  if (pos >= line.size() || (line[pos] != '`' && line[pos] != '~')) return 0;
  char c = line[pos];
  std::size_t p = pos;
  while (p < line.size() && line[p] == c) ++p;
  std::size_t length = p - pos;
  if (length < 3) return 0;
  if (c == '`') {
    // A backtick fence's info string must not contain a backtick; tilde fences have no such limit.
    for (; p < line.size() && !is_line_end(line[p]); ++p) {
      if (line[p] == '`') return 0;
    }
  }
  return length;
}

bool scan_close_fence(std::string_view line, std::size_t pos, char fence_char, std::size_t min_length) {
  std::size_t p = pos;
  while (p < line.size() && line[p] == fence_char) ++p;
  // A closing fence must use the opener's character, be at least as long, and have only whitespace
  // after it.
  if (p - pos < min_length) return false;
  return rest_is_blank(line, p);
}

// Returns an HTML block kind from 1 to 7 by what follows '<', or 0 when the line does not open
// one.
int scan_html_block_start(std::string_view line, std::size_t pos, bool in_paragraph) {
  if (pos >= line.size() || line[pos] != '<') return 0;
  std::size_t p = pos + 1;
  // Kind 1 is these tag names followed by whitespace, '>' or the line end: "<pre>" matches,
  // "<prefix>" does not.
  for (std::string_view tag : {"pre", "script", "style", "textarea"}) {
    if (starts_with_ci(line, p, tag)) {
      std::size_t q = p + tag.size();
      if (at_line_end(line, q) || is_space_or_tab(line[q]) || line[q] == '>') return 1;
    }
  }
  if (line.substr(p).starts_with("!--")) return 2;
  if (line.substr(p).starts_with("?")) return 3;
  if (line.substr(p).starts_with("![CDATA[")) return 5;
  // `<!` followed by a letter, such as a doctype, is kind 4.
  if (p + 1 < line.size() && line[p] == '!' && is_ascii_alpha(line[p + 1])) return 4;
  // One leading '/' is skipped so closing tags match the same names.
  std::size_t name_start = p + (p < line.size() && line[p] == '/' ? 1 : 0);
  std::size_t name_end = name_start;
  while (name_end < line.size() && is_ascii_alnum(line[name_end])) ++name_end;
  // The longest names in kBlockTags, "blockquote" and "figcaption", have ten letters, so longer
  // names cannot match.
  if (name_end > name_start && name_end - name_start <= 10) {
    std::string name(line.substr(name_start, name_end - name_start));
    for (char& c : name) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end()) {
      std::size_t q = name_end;
      if (at_line_end(line, q) || is_space_or_tab(line[q]) || line[q] == '>' ||
          line.substr(q).starts_with("/>")) {
        return 6;
      }
    }
  }
  // Kind 7 cannot start inside a paragraph.
  if (in_paragraph) return 0;
  // Kind 7 needs its whole tag on this one line.
  std::string_view rest = line.substr(0, std::min(line.size(), line.find_first_of("\r\n", pos)));
  std::size_t end = npos;
  if (p < rest.size() && rest[p] == '/') end = scan_closing_tag(rest, p + 1);
  else end = scan_open_tag(rest, p);
  if (end == npos) return 0;
  std::size_t name_at = rest[p] == '/' ? p + 1 : p;
  // Tags that start kind 1 never start kind 7: a line "</script>" is not an HTML block start.
  for (std::string_view tag : {"pre", "script", "style", "textarea"}) {
    if (starts_with_ci(rest, name_at, tag) && scan_tag_name(rest, name_at) == name_at + tag.size()) return 0;
  }
  // Only spaces or tabs may follow the tag on its line.
  return rest_is_blank(rest, end) ? 7 : 0;
}

// Kinds 6 and 7 and unknown kinds return false here: their end is not found on a line's content.
bool scan_html_block_end(std::string_view line, std::size_t pos, int kind) {
  std::string_view rest = line.substr(pos);
  switch (kind) {
    case 1:
      return find_ci(rest, 0, "</pre>") != npos || find_ci(rest, 0, "</script>") != npos ||
             find_ci(rest, 0, "</style>") != npos || find_ci(rest, 0, "</textarea>") != npos;
    case 2: return rest.find("-->") != npos;
    case 3: return rest.find("?>") != npos;
    case 4: return rest.find('>') != npos;
    case 5: return rest.find("]]>") != npos;
    default: return false;
  }
}

// Returns 1 for '=' and 2 for '-'. The run may not contain gaps: "- -" gives 0.
int scan_setext_underline(std::string_view line, std::size_t pos) {
  if (pos >= line.size() || (line[pos] != '=' && line[pos] != '-')) return 0;
  char c = line[pos];
  std::size_t p = pos;
  while (p < line.size() && line[p] == c) ++p;
  if (!rest_is_blank(line, p)) return 0;
  return c == '=' ? 1 : 2;
}

// Returns the length of the inline HTML that starts with '<' at pos, or 0.
std::size_t scan_inline_html(std::string_view s, std::size_t pos, HtmlScanHints& hints) {
  std::size_t p = pos + 1;
  if (p >= s.size()) return 0;
  if (s[p] == '!') {
    // "<!-->" and "<!--->" count as complete comments.
    if (s.substr(p).starts_with("!-->")) return p + 4 - pos;
    if (s.substr(p).starts_with("!--->")) return p + 5 - pos;
    if (s.substr(p).starts_with("!--")) {
      std::size_t end = find_with_hint(s, p + 3, "-->", hints.no_comment_end_after);
      return end == npos ? 0 : end + 3 - pos;
    }
    if (s.substr(p).starts_with("![CDATA[")) {
      std::size_t end = find_with_hint(s, p + 8, "]]>", hints.no_cdata_end_after);
      return end == npos ? 0 : end + 3 - pos;
    }
    if (p + 1 < s.size() && is_ascii_alpha(s[p + 1])) {
      std::size_t end = find_with_hint(s, p + 2, ">", hints.no_decl_end_after);
      return end == npos ? 0 : end + 1 - pos;
    }
    return 0;
  }
  if (s[p] == '?') {
    std::size_t end = find_with_hint(s, p + 1, "?>", hints.no_pi_end_after);
    return end == npos ? 0 : end + 2 - pos;
  }
  std::size_t end = s[p] == '/' ? scan_closing_tag(s, p + 1) : scan_open_tag(s, p);
  return end == npos ? 0 : end - pos;
}

// The scheme must be 2 to 32 characters long. After the ':', anything except spaces, controls and
// '<' may follow until '>'. The length includes both brackets: "<ab:x>" at 0 gives 6.
std::size_t scan_autolink_uri(std::string_view s, std::size_t pos) {
  std::size_t p = pos + 1;
  std::size_t scheme_start = p;
  if (p >= s.size() || !is_ascii_alpha(s[p])) return 0;
  while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '+' || s[p] == '.' || s[p] == '-')) ++p;
  std::size_t scheme_length = p - scheme_start;
  if (scheme_length < 2 || scheme_length > 32 || p >= s.size() || s[p] != ':') return 0;
  ++p;
  while (p < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (c == '>') return p + 1 - pos;
    if (c <= ' ' || c == '<' || c == 0x7f) return 0;
    ++p;
  }
  return 0;
}

std::size_t scan_autolink_email(std::string_view s, std::size_t pos) {
  std::size_t p = pos + 1;
  std::size_t local_start = p;
  while (p < s.size() && (is_ascii_alnum(s[p]) || std::strchr(".!#$%&'*+/=?^_`{|}~-", s[p]) != nullptr) && s[p] != '\0') ++p;
  if (p == local_start || p >= s.size() || s[p] != '@') return 0;
  ++p;
  for (;;) {
    std::size_t label_start = p;
    while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '-') && p - label_start < 64) ++p;
    std::size_t length = p - label_start;
    if (length == 0 || s[label_start] == '-' || s[p - 1] == '-') return 0;
    if (p < s.size() && s[p] == '.') { ++p; continue; }
    if (p < s.size() && s[p] == '>') return p + 1 - pos;
    return 0;
  }
}

// Returns the offset after ']', or npos. It scans at most 1000 characters, fails on an unescaped
// '[' inside, and needs non-whitespace: "[ ]" fails.
std::size_t scan_link_label(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '[') return npos;
  std::size_t p = pos + 1;
  bool nonblank = false;
  for (std::size_t count = 0; p < s.size() && count < 1000; ++p, ++count) {
    char c = s[p];
    if (c == ']') return nonblank ? p + 1 : npos;
    if (c == '[') return npos;
    // An escaped bracket counts as content, so "[\]]" is a valid label.
    if (c == '\\' && p + 1 < s.size() && is_ascii_punctuation(s[p + 1])) { ++p; nonblank = true; continue; }
    if (!is_whitespace_char(c)) nonblank = true;
  }
  return npos;
}

std::size_t scan_link_destination(std::string_view s, std::size_t pos) {
  std::size_t p = pos;
  // The angle form may not contain a line ending or an unescaped '<'. "<>" is accepted and gives
  // pos + 2.
  if (p < s.size() && s[p] == '<') {
    for (++p; p < s.size(); ++p) {
      char c = s[p];
      if (c == '>') return p + 1;
      if (c == '<' || is_line_end(c)) return npos;
      if (c == '\\' && p + 1 < s.size() && is_ascii_punctuation(s[p + 1])) ++p;
    }
    return npos;
  }
  // The bare form ends at whitespace or a control character. Parentheses must balance, up to 32
  // deep, and an unmatched ')' ends it: "a(b)c)" gives 5.
  int depth = 0;
  for (; p < s.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (c == '\\' && p + 1 < s.size() && is_ascii_punctuation(s[p + 1])) { ++p; continue; }
    if (c <= ' ' || c == 0x7f) break;
    if (c == '(') {
      if (++depth > 32) return npos;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
  }
  // An empty bare destination, or one with an unclosed '(', fails.
  if (depth != 0 || p == pos) return npos;
  return p;
}

std::size_t scan_link_title(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return npos;
  char open = s[pos];
  // The title may be in double quotes, single quotes or parentheses, and may span lines. Inside a
  // parenthesized title an unescaped '(' fails it.
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return npos;
  for (std::size_t p = pos + 1; p < s.size(); ++p) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punctuation(s[p + 1])) { ++p; continue; }
    if (c == close) return p + 1;
    if (open == '(' && c == '(') return npos;
  }
  return npos;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  // 0, values past U+10FFFF and surrogates are written as U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  // The encoding is one to four bytes by range: 0xE9 becomes 0xC3 0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes an entity at the '&' at pos, appends its text and returns the bytes used, or returns 0
// and appends nothing. For "&#65;" it appends 'A' and returns 5.
std::size_t decode_entity(std::string_view s, std::size_t pos, std::string& out) {
  std::size_t p = pos + 1;
  if (p >= s.size()) return 0;
  if (s[p] == '#') {
    ++p;
    bool hex = p < s.size() && (s[p] == 'x' || s[p] == 'X');
    if (hex) ++p;
    std::size_t digits_start = p;
    std::uint32_t value = 0;
    // The digit caps, 7 decimal or 6 hex digits, keep the value within 32 bits. A longer run fails
    // the ';' check: "&#12345678;" gives 0.
    while (p < s.size() && p - digits_start < (hex ? 6u : 7u)) {
      char c = s[p];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      ++p;
    }
    if (p == digits_start || p >= s.size() || s[p] != ';') return 0;
    append_utf8(out, value);
    return p + 1 - pos;
  }
  // A named entity is up to 32 letters or digits and a ';', looked up by name.
  std::size_t name_start = p;
  while (p < s.size() && is_ascii_alnum(s[p]) && p - name_start < 32) ++p;
  if (p == name_start || p >= s.size() || s[p] != ';') return 0;
  auto decoded = lookup_entity(s.substr(name_start, p - name_start));
  if (!decoded) return 0;
  out += *decoded;
  return p + 1 - pos;
}

// A backslash before ASCII punctuation is dropped and the punctuation kept. Entities are decoded,
// and a '&' that starts no valid entity is kept as it is.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t p = 0; p < s.size(); ++p) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punctuation(s[p + 1])) {
      out += s[++p];
    } else if (c == '&') {
      std::size_t length = decode_entity(s, p, out);
      if (length == 0) out += c;
      else p += length - 1;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Simple case folding for label matching: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals, and sharp s to "ss" (full folding, as labels need).
void append_folded(std::string& out, std::uint32_t cp) {
  if (cp == 0xDF || cp == 0x1E9E) { out += "ss"; return; }
  // Capitals in these ranges are 0x20 below their small letters: U+0041 becomes U+0061, U+0410
  // becomes U+0430. U+00D7 and U+03A2 are skipped.
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
      (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) || (cp >= 0x410 && cp <= 0x42F)) {
    cp += 0x20;
  } else if (cp >= 0x400 && cp <= 0x40F) {
    // U+0400 to U+040F map to U+0450 to U+045F.
    cp += 0x50;
  } else if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
             cp != 0x17F) {
    // Latin Extended-A alternates capital and small letters. Most capitals are even, but from
    // U+0139 to U+0148 and U+0179 to U+017E they are odd: U+0100 becomes U+0101, U+0139 becomes
    // U+013A, and small letters stay as they are.
    bool odd_is_lower = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if (odd_is_lower ? (cp % 2 == 1) : (cp % 2 == 0)) cp += 1;
  }
  append_utf8(out, cp);
}

}  // namespace

// Each run of whitespace becomes one space, leading and trailing whitespace is dropped, and
// letters are folded: "  Foo\n  BAR " becomes "foo bar".
std::string normalize_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  bool pending_space = false;
  for (std::size_t p = 0; p < label.size();) {
    unsigned char c = static_cast<unsigned char>(label[p]);
    if (is_whitespace_char(static_cast<char>(c))) { pending_space = !out.empty(); ++p; continue; }
    if (pending_space) { out += ' '; pending_space = false; }
    if (c < 0x80) { append_folded(out, c); ++p; continue; }
    // The sequence length comes from the lead byte alone; a continuation byte or other non-lead
    // byte counts as one byte.
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the label is copied one byte at a time.
    if (p + static_cast<std::size_t>(length) > label.size()) length = 1;
    std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(label[p + i]) & 0x3F);
    // A lone non-ASCII byte is copied unchanged rather than folded.
    if (length == 1) out += static_cast<char>(c);
    else append_folded(out, cp);
    p += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace quillo::markdown::detail
