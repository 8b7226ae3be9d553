#include "quillo/highlight/highlight.hpp"

namespace quillo::highlight {
namespace {

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string highlight_code_block(std::optional<std::string_view> language, std::string_view code) {
  if (language && *language == "mermaid") {
    return "<pre class=\"code-block\"><code class=\"language-mermaid\">" + escape_text(code) + "</code></pre>";
  }
  std::string html = "<pre class=\"code-block\"><code";
  if (language) {
    html += " class=\"language-";
    html += *language;
    html += '"';
  }
  html += '>';
  html += escape_text(code);
  html += "</code></pre>\n";
  return html;
}

}  // namespace quillo::highlight
