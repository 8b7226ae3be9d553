// Label markup: the small set of HTML tags and Markdown emphasis Mermaid labels use.
#include <algorithm>

#include "label.hpp"
#include "../source/text_util.hpp"

namespace quillo::mermaid {
namespace {

struct Style {
  int bold = 0, italic = 0, underline = 0;
};

class LineBuilder {
 public:
  void text(std::string_view piece, const Style& style) {
    if (piece.empty()) return;
    TextLine& line = current();
    const bool bold = style.bold > 0, italic = style.italic > 0, underline = style.underline > 0;
    if (!line.runs.empty() && line.runs.back().bold == bold && line.runs.back().italic == italic &&
        line.runs.back().underline == underline) {
      line.runs.back().text += piece;
    } else {
      line.runs.push_back({std::string(piece), bold, italic, underline});
    }
  }
  void line_break() {
    current();
    lines_.emplace_back();
  }
  std::vector<TextLine> finish() {
    // Lines that hold nothing but blanks still take their height, as a <br> does in HTML.
    for (TextLine& line : lines_) {
      if (!line.runs.empty()) {
        line.runs.front().text.erase(0, line.runs.front().text.find_first_not_of(' '));
        auto& last = line.runs.back().text;
        last.erase(last.find_last_not_of(' ') + 1);
        std::erase_if(line.runs, [](const TextRun& run) { return run.text.empty(); });
      }
    }
    while (!lines_.empty() && lines_.back().runs.empty()) lines_.pop_back();
    return std::move(lines_);
  }

 private:
  TextLine& current() {
    if (lines_.empty()) lines_.emplace_back();
    return lines_.back();
  }
  std::vector<TextLine> lines_;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Applies one tag like "<br/>", "<b>" or "</em>"; returns false for an unknown one.
bool apply_tag(std::string_view tag, Style& style, LineBuilder& builder) {
  std::string_view body = tag.substr(1, tag.size() - 2);
  const bool closing = !body.empty() && body.front() == '/';
  if (closing) body.remove_prefix(1);
  std::size_t name_end = 0;
  while (name_end < body.size() && std::isalpha(static_cast<unsigned char>(body[name_end]))) ++name_end;
  const std::string name = lower(body.substr(0, name_end));
  const int step = closing ? -1 : 1;
  if (name == "br") {
    builder.line_break();
  } else if (name == "b" || name == "strong") {
    style.bold = std::max(0, style.bold + step);
  } else if (name == "i" || name == "em") {
    style.italic = std::max(0, style.italic + step);
  } else if (name == "u") {
    style.underline = std::max(0, style.underline + step);
  } else {
    return !name.empty();
  }
  return true;
}

std::vector<TextLine> parse_html(std::string_view text) {
  LineBuilder builder;
  Style style;
  std::size_t i = 0;
  std::size_t plain_start = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      builder.text(text.substr(plain_start, i - plain_start), style);
      builder.line_break();
      plain_start = ++i;
      continue;
    }
    if (text[i] == '<') {
      // A tag ends at the next '>' before any other '<'; "a < b" stays text.
      const std::size_t close = text.find_first_of("<>\n", i + 1);
      if (close != std::string_view::npos && text[close] == '>' && close > i + 1 &&
          (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '/')) {
        builder.text(text.substr(plain_start, i - plain_start), style);
        apply_tag(text.substr(i, close - i + 1), style, builder);
        i = plain_start = close + 1;
        continue;
      }
    }
    ++i;
  }
  builder.text(text.substr(plain_start), style);
  return builder.finish();
}

std::vector<TextLine> parse_markdown(std::string_view text) {
  LineBuilder builder;
  Style style;
  std::string pending;
  const auto flush = [&] {
    builder.text(pending, style);
    pending.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      flush();
      builder.line_break();
      // Markdown strings are often indented in the source; the indentation is not content.
      while (i + 1 < text.size() && is_blank(text[i + 1])) ++i;
    } else if ((c == '*' || c == '_') && i + 1 < text.size() && text[i + 1] == c) {
      flush();
      style.bold = style.bold > 0 ? 0 : 1;
      ++i;
    } else if (c == '*' || (c == '_' && (i == 0 || !is_word_byte(text[i - 1]) || style.italic > 0))) {
      flush();
      style.italic = style.italic > 0 ? 0 : 1;
    } else {
      pending += c;
    }
  }
  flush();
  return builder.finish();
}

// "fa:fa-car" asks for a Font Awesome icon; with no icon font to draw it, Mermaid's own output
// shows nothing there, so the token is dropped rather than shown as text.
std::string drop_icon_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const bool word_start = i == 0 || !is_word_byte(text[i - 1]);
    if (word_start && text.substr(i, 2) == "fa") {
      std::size_t j = i + 2;
      if (j < text.size() && std::string_view("bklrs").find(text[j]) != std::string_view::npos) ++j;
      if (text.substr(j, 4) == ":fa-") {
        j += 4;
        const std::size_t name_start = j;
        while (j < text.size() && (is_word_byte(text[j]) || text[j] == '-')) ++j;
        if (j > name_start) {
          i = j;
          while (i < text.size() && text[i] == ' ') ++i;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::vector<TextLine> parse_label(std::string_view raw, LabelSyntax syntax) {
  const std::string clean = drop_icon_tokens(drop_control_characters(raw));
  if (syntax == LabelSyntax::Markdown) return parse_markdown(decode_entities(clean));
  // Entities are decoded after the markup is split, so "#lt;b#gt;" shows as text, not a tag.
  std::vector<TextLine> lines = parse_html(clean);
  for (TextLine& line : lines) {
    for (TextRun& run : line.runs) run.text = decode_entities(run.text);
  }
  return lines;
}

}  // namespace quillo::mermaid
