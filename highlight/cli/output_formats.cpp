/*
 * Turns a text into the three outputs of the highlight command, each driven line by line through
 * one LineHighlighter, whose state carries from line to line, so one highlighter serves one text.
 * reference_format and tokens_format split at LF, drop a CR before it and pass lines without their
 * LF; block_format passes each line with its LF, as the grammars expect.
 */
#include "output_formats.hpp"

#include "quillo/text/escape.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace quillo::highlight::cli {
namespace {

void append_escaped(std::string& out, std::string_view text) { text::append_html_attribute(out, text); }

// Style to inline CSS, background left out: bold red gives "font-weight:bold;color:#ff0000;", and
// an alpha below 255 adds a fourth hex pair.
std::string reference_style(const Style& style) {
  std::string css;
  if (style.font_style & kBold) css += "font-weight:bold;";
  if (style.font_style & kItalic) css += "font-style:italic;";
  if (style.font_style & kUnderline) css += "text-decoration:underline;";
  char color[16];
  const Color& c = style.foreground;
  if (c.alpha == 255) {
    std::snprintf(color, sizeof color, "#%02x%02x%02x", c.red, c.green, c.blue);
  } else {
    std::snprintf(color, sizeof color, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
  }
  return css + "color:" + color + ";";
}

}  // namespace

std::string reference_format(LineHighlighter& highlighter, std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  // The final LF is cut off before splitting and added back at the end, so "a\nb\n" gives two
  // lines and "\n" gives one empty line written as "\n".
  bool final_newline = text.ends_with('\n');
  std::string_view body = final_newline ? text.substr(0, text.size() - 1) : text;
  std::size_t start = 0;
  while (true) {
    std::size_t newline = body.find('\n', start);
    std::string_view line = body.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string open;
    for (const StyledRun& run : highlighter.highlight_line(line)) {
      std::string style = reference_style(run.style);
      // Compared as CSS strings, so runs differing only in background share one span.
      if (style != open) {
        if (!open.empty()) out += "</span>";
        out += "<span style=\"" + style + "\">";
        open = style;
      }
      append_escaped(out, run.text);
    }
    if (!open.empty()) out += "</span>";
    if (newline == std::string_view::npos) break;
    out += '\n';
    start = newline + 1;
  }
  if (final_newline) out += '\n';
  return out;
}

std::string tokens_format(LineHighlighter& highlighter, std::string_view text) {
  std::string out;
  // Empty text gives a lone LF, not an "L1" line.
  if (text.empty()) return "\n";
  std::string_view body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  std::size_t start = 0;
  for (int number = 1;; ++number) {
    std::size_t newline = body.find('\n', start);
    std::string_view line = body.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<ScopedToken> tokens = highlighter.tokenize_line(line);
    if (tokens.empty()) out += "L" + std::to_string(number) + "\n";
    for (const ScopedToken& token : tokens) {
      out += "L" + std::to_string(number) + "\t" + std::to_string(token.start) + "-" + std::to_string(token.end) + "\t";
      // JSON-encoding the token's text keeps tabs and line breaks in it from breaking the
      // tab-separated fields.
      out += nlohmann::json(std::string(line.substr(token.start, token.end - token.start))).dump();
      out += '\t';
      for (std::size_t i = 0; i < token.scopes.size(); ++i) out += (i ? " " : "") + token.scopes[i];
      out += '\n';
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return out;
}

// Empty text gives an empty string; each line keeps its LF, and the last may lack it.
std::string block_format(LineHighlighter& highlighter, std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(start, end - start);
    if (auto html = styled_line_to_html(highlighter.highlight_line(line))) {
      out += *html;
    } else {
      // A line whose runs are not valid UTF-8 is written unstyled, with only &, < and > escaped.
      for (char c : line) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    start = end;
  }
  return out;
}

}  // namespace quillo::highlight::cli
