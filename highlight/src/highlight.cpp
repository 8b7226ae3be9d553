#include "quillo/highlight/highlight.hpp"

#include "resources.hpp"
#include "tokenizer.hpp"

#include "quillo/text/escape.hpp"
#include "quillo/text/utf8.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace quillo::highlight {
namespace {

// By hand rather than through snprintf, which cost more than the rest of a span.
void append_color(std::string& out, const Color& color) {
  constexpr char kHex[] = "0123456789abcdef";
  char buffer[9] = {'#'};
  std::size_t size = 1;
  for (const std::uint8_t part : {color.red, color.green, color.blue, color.alpha}) {
    if (size == 7 && color.alpha == 255) break;
    buffer[size++] = kHex[part >> 4];
    buffer[size++] = kHex[part & 15];
  }
  out.append(buffer, size);
}

bool is_whitespace_only(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// Splits `line` into its content and the line end that follows it (LF or CR LF, or none).
std::pair<std::string_view, std::string_view> split_line_end(std::string_view line) {
  if (!line.ends_with('\n')) return {line, {}};
  std::size_t cut = line.size() - 1;
  if (cut > 0 && line[cut - 1] == '\r') --cut;
  return {line.substr(0, cut), line.substr(cut)};
}

}  // namespace

std::string_view syntax_name(const Syntax& syntax) { return syntax.name; }

LineHighlighter::LineHighlighter(const Syntax& syntax, const Theme& theme)
    : tokenizer_(std::make_unique<Tokenizer>(syntax.grammar(), theme)), theme_(&theme) {}
LineHighlighter::~LineHighlighter() = default;
LineHighlighter::LineHighlighter(LineHighlighter&&) noexcept = default;
LineHighlighter& LineHighlighter::operator=(LineHighlighter&&) noexcept = default;

std::vector<StyledRun> LineHighlighter::highlight_line(std::string_view line) {
  std::vector<StyledRun> runs;
  if (!text::is_valid_utf8(line)) {
    // The regex engine needs valid UTF-8; such a line keeps the block's state untouched.
    runs.push_back({theme_->style_of(theme_->defaults()), line});
    return runs;
  }
  auto [content, line_end] = split_line_end(line);
  ScopePtr newline_scopes;
  for (const LineToken& token : tokenizer_->tokenize(content, &newline_scopes)) {
    if (token.start >= token.end) continue;
    Style style = theme_->style_of(token.scopes->attributes);
    std::string_view text = line.substr(token.start, token.end - token.start);
    if (!runs.empty() && runs.back().style == style) {
      runs.back().text = std::string_view(runs.back().text.data(), runs.back().text.size() + text.size());
    } else {
      runs.push_back({style, text});
    }
  }
  if (!line_end.empty()) {
    Style style = theme_->style_of(newline_scopes ? newline_scopes->attributes : theme_->defaults());
    if (!runs.empty() && runs.back().style == style) {
      runs.back().text = std::string_view(runs.back().text.data(), runs.back().text.size() + line_end.size());
    } else {
      runs.push_back({style, line_end});
    }
  }
  return runs;
}

std::vector<ScopedToken> LineHighlighter::tokenize_line(std::string_view line) {
  std::vector<ScopedToken> tokens;
  if (!text::is_valid_utf8(line)) return tokens;
  auto [content, line_end] = split_line_end(line);
  for (const LineToken& token : tokenizer_->tokenize(content)) {
    tokens.push_back({static_cast<std::size_t>(token.start), static_cast<std::size_t>(token.end),
                      Tokenizer::scope_names(token.scopes)});
  }
  return tokens;
}

namespace {

// Appends the HTML of one line's runs to `html`; false, with `html` as it was, when a
// run's text is not valid UTF-8.
bool append_styled_line_html(std::string& html, const std::vector<StyledRun>& runs) {
  const std::size_t start = html.size();
  const Style* open = nullptr;
  for (const StyledRun& run : runs) {
    if (!text::is_valid_utf8(run.text)) {
      html.resize(start);
      return false;
    }
    bool continues = open && (run.style == *open ||
                              (run.style.background == open->background && is_whitespace_only(run.text)));
    if (!continues) {
      if (open) html += "</span>";
      html += "<span style=\"";
      if (run.style.font_style & kUnderline) html += "text-decoration:underline;";
      if (run.style.font_style & kBold) html += "font-weight:bold;";
      if (run.style.font_style & kItalic) html += "font-style:italic;";
      html += "color:";
      append_color(html, run.style.foreground);
      html += ";\">";
      open = &run.style;
    }
    text::append_html_attribute(html, run.text);  // the line format escapes quotes as well
  }
  if (open) html += "</span>";
  return true;
}

}  // namespace

std::optional<std::string> styled_line_to_html(const std::vector<StyledRun>& runs) {
  std::string html;
  if (!append_styled_line_html(html, runs)) return std::nullopt;
  return html;
}

std::string_view info_string_first_word(std::string_view info) {
  return info.substr(0, std::min(info.find_first_of(" \t\n\r\f\v,{"), info.size()));
}

std::string highlight_code_block(std::optional<std::string_view> language, std::string_view code, CodeColors colors) {
  std::string html;
  append_code_block(html, language, code, colors);
  return html;
}

namespace {

// Tokenizers kept between blocks on each thread, one per grammar and theme: the scope
// entries a tokenizer has made (each with its theme match) and its scanner state carry
// over, so a document of many small blocks does not match the same scopes against the
// theme again for every block. Bounded: the least recently used goes first.
class TokenizerPool {
 public:
  std::unique_ptr<Tokenizer> take(const detail::Grammar& grammar, const Theme& theme) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->grammar == &grammar && it->theme == &theme) {
        std::unique_ptr<Tokenizer> tokenizer = std::move(it->tokenizer);
        kept_.erase(it);
        tokenizer->restart();
        return tokenizer;
      }
    }
    return std::make_unique<Tokenizer>(grammar, theme);
  }

  void give_back(const detail::Grammar& grammar, const Theme& theme, std::unique_ptr<Tokenizer> tokenizer) {
    if (kept_.size() >= kKeptTokenizers) kept_.erase(kept_.begin());
    kept_.push_back({&grammar, &theme, std::move(tokenizer)});
  }

 private:
  static constexpr std::size_t kKeptTokenizers = 16;
  struct Kept {
    const detail::Grammar* grammar;
    const Theme* theme;
    std::unique_ptr<Tokenizer> tokenizer;
  };
  std::vector<Kept> kept_;  // least recently used first
};

TokenizerPool& this_threads_tokenizers() {
  thread_local TokenizerPool pool;
  return pool;
}

// Writes runs of one line as the spans of `append_styled_line_html`, without collecting
// them first: consecutive runs of one style are joined before a span is chosen for them.
class SpanWriter {
 public:
  explicit SpanWriter(std::string& html) : html_(html) {}

  void add(const Style& style, std::string_view text) {
    if (has_pending_ && pending_style_ == style) {
      pending_ = std::string_view(pending_.data(), pending_.size() + text.size());
      return;
    }
    flush_pending();
    pending_style_ = style;
    pending_ = text;
    has_pending_ = true;
  }

  void finish() {
    flush_pending();
    if (has_open_) html_ += "</span>";
  }

 private:
  void flush_pending() {
    if (!has_pending_) return;
    const bool continues = has_open_ && (pending_style_ == open_ || (pending_style_.background == open_.background &&
                                                                      is_whitespace_only(pending_)));
    if (!continues) {
      if (has_open_) html_ += "</span>";
      html_ += "<span style=\"";
      if (pending_style_.font_style & kUnderline) html_ += "text-decoration:underline;";
      if (pending_style_.font_style & kBold) html_ += "font-weight:bold;";
      if (pending_style_.font_style & kItalic) html_ += "font-style:italic;";
      html_ += "color:";
      append_color(html_, pending_style_.foreground);
      html_ += ";\">";
      open_ = pending_style_;
      has_open_ = true;
    }
    text::append_html_attribute(html_, pending_);  // the line format escapes quotes as well
    has_pending_ = false;
  }

  std::string& html_;
  Style pending_style_;
  std::string_view pending_;
  bool has_pending_ = false;
  Style open_;
  bool has_open_ = false;
};

// The HTML of one line of a block, as `append_styled_line_html` writes the runs of
// `LineHighlighter::highlight_line`. Token bounds fall between characters, so the runs of
// a valid line are valid too.
void append_highlighted_line(std::string& html, Tokenizer& tokenizer, const Theme& theme, std::string_view line) {
  if (!text::is_valid_utf8(line)) {
    text::append_html_text(html, line);
    return;
  }
  auto [content, line_end] = split_line_end(line);
  ScopePtr newline_scopes;
  SpanWriter spans(html);
  for (const LineToken& token : tokenizer.tokenize(content, &newline_scopes)) {
    if (token.start >= token.end) continue;
    spans.add(theme.style_of(token.scopes->attributes), line.substr(token.start, token.end - token.start));
  }
  if (!line_end.empty()) {
    spans.add(theme.style_of(newline_scopes ? newline_scopes->attributes : theme.defaults()), line_end);
  }
  spans.finish();
}

}  // namespace

void append_code_block(std::string& html, std::optional<std::string_view> language, std::string_view code,
                       CodeColors colors) {
  if (language && *language == "mermaid") {
    html += "<pre class=\"code-block\"><code class=\"language-mermaid\">";
    text::append_html_text(html, code);
    html += "</code></pre>";
    return;
  }
  const HighlightResources& resources = HighlightResources::get();
  const Syntax* syntax = nullptr;
  if (language) {
    syntax = resources.find_syntax_by_token(*language);
    const std::string_view word = info_string_first_word(*language);
    if (!syntax && !word.empty() && word.size() < language->size()) syntax = resources.find_syntax_by_token(word);
  }
  if (!syntax) syntax = &resources.plain_text();

  html += "<pre class=\"code-block\"><code";
  if (language) {
    html += " class=\"language-";
    text::append_html_attribute(html, *language);
    html += '"';
  }
  html += '>';
  const detail::Grammar& grammar = syntax->grammar();
  const Theme& theme = resources.code_theme(colors);
  TokenizerPool& pool = this_threads_tokenizers();
  std::unique_ptr<Tokenizer> tokenizer = pool.take(grammar, theme);
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t newline = code.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? code.size() : newline + 1;
    append_highlighted_line(html, *tokenizer, theme, code.substr(start, end - start));
    start = end;
  }
  pool.give_back(grammar, theme, std::move(tokenizer));
  html += "</code></pre>\n";
}

}  // namespace quillo::highlight
