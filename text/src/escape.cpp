#include "quillo/text/escape.hpp"

#include <array>

namespace quillo::text {
namespace {

// Copies runs of unescaped bytes in one piece: most text has nothing to escape. The
// byte table answers for the common byte without calling `replacement`; it holds every
// byte that any of the replacements below changes.
template <typename Replacement>
void append_escaped(std::string& out, std::string_view text, Replacement replacement) {
  static constexpr auto kMayChange = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("&<>\"'")) table[c] = true;
    return table;
  }();
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!kMayChange[static_cast<unsigned char>(text[i])]) continue;
    const std::string_view with = replacement(text[i]);
    if (with.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(with);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string_view text_replacement(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return {};
  }
}

}  // namespace

void append_html_text(std::string& out, std::string_view text) { append_escaped(out, text, text_replacement); }

void append_html_attribute(std::string& out, std::string_view text) {
  append_escaped(out, text, [](char c) -> std::string_view {
    if (c == '"') return "&quot;";
    if (c == '\'') return "&#39;";
    return text_replacement(c);
  });
}

void append_double_quoted_attribute(std::string& out, std::string_view text) {
  append_escaped(out, text, [](char c) -> std::string_view { return c == '"' ? "&quot;" : text_replacement(c); });
}

}  // namespace quillo::text
