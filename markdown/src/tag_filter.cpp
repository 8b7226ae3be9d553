// The tag filter: raw HTML passes through unchanged except for the few elements that
// change how a browser reads everything after them (their content is raw text, or
// they end the document's markup), whose `<` is written `&lt;`.
#include <array>
#include <string_view>

#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

constexpr std::array<std::string_view, 9> kDisallowedTags = {
    "title", "textarea", "style", "xmp", "iframe", "noembed", "noframes", "script", "plaintext",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `html` at `pos` ('<') starts an opening or closing tag of a disallowed
// element. A browser ends the tag name at white space, `>` or `/` (`<script/x>` is a
// script), and a name cut off by the end of the text may go on in the next line.
bool opens_disallowed_tag(std::string_view html, std::size_t pos) {
  std::size_t name = pos + 1;
  if (name < html.size() && html[name] == '/') ++name;
  for (std::string_view tag : kDisallowedTags) {
    if (html.size() - name < tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = lower(html[name + i]) == tag[i];
    if (!same) continue;
    std::size_t after = name + tag.size();
    if (after == html.size()) return true;
    char c = html[after];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '>' || c == '/') return true;
  }
  return false;
}

}  // namespace

void append_filtered_html(std::string& out, std::string_view html) {
  std::size_t done = 0;
  for (std::size_t pos = html.find('<'); pos != std::string_view::npos; pos = html.find('<', pos + 1)) {
    if (!opens_disallowed_tag(html, pos)) continue;
    out.append(html.substr(done, pos - done));
    out += "&lt;";
    done = pos + 1;
  }
  out.append(html.substr(done));
}

}  // namespace quillo::markdown
