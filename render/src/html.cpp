#include "quillo/render/render.hpp"

#include "code_map.hpp"

#include "quillo/highlight/highlight.hpp"
#include "quillo/markdown/html.hpp"
#include "quillo/markdown/markdown.hpp"

#include <optional>

namespace quillo::render {
namespace {

// Walks the events with one writer for the whole document: body cells are <td>,
// columns keep their alignment, footnotes are numbered in order of first use and
// front matter is left out. Code blocks bypass the writer and go to the highlighter,
// drawn in dark colours on the dark page.
// Images need no buffering of their own: the writer sees the whole group in order.
std::string write_body(markdown::Parser& parser, std::size_t text_size, highlight::CodeColors colors) {
  std::string body;
  // Highlighted code comes out several times its size; untouched reserve costs nothing.
  body.reserve(2 * text_size);
  markdown::HtmlWriter writer(body);

  std::size_t image_depth = 0;
  bool in_code_block = false;
  std::optional<std::string> language;
  std::string code;

  while (auto event = parser.next()) {
    if (image_depth > 0 || event->is_start(markdown::TagKind::Image)) {
      if (event->is_start(markdown::TagKind::Image)) ++image_depth;
      if (event->is_end(markdown::TagKind::Image)) --image_depth;
      writer.write(*event);
    } else if (event->is_start(markdown::TagKind::CodeBlock)) {
      const auto& block = event->code_block();
      language.reset();
      if (block.kind == markdown::CodeBlockKind::Fenced && !block.info.empty()) language = std::string(block.info.view());
      code.clear();
      in_code_block = true;
    } else if (in_code_block && event->kind == markdown::EventKind::Text) {
      code += event->text.view();
    } else if (event->is_end(markdown::TagKind::CodeBlock)) {
      highlight::append_code_block(body, language, code, colors);
      in_code_block = false;
      language.reset();
    } else {
      writer.write(*event);
    }
  }
  return body;
}

bool may_hold_mermaid(std::string_view body) { return body.find("language-mermaid") != std::string_view::npos; }

}  // namespace

// Each pass runs only when its marker is there, so a document without math or Mermaid
// is never copied between passes. The math scan needs the code blocks, which the
// parser's block pass finds; when no passage is cut out the text stays the source and
// that same parser renders it, so most documents are block-parsed once.
RenderedHtml render_markdown(std::string_view source, Theme theme) {
  // Every extension, footnotes under the older rules.
  const markdown::Options options = markdown::Options::everything();
  markdown::Parser parser(source, options);
  ExtractedMath math;
  if (source.find('$') != std::string_view::npos) {
    // With NUL bytes the parser's offsets are into its own copy of the text.
    math = source.find('\0') == std::string_view::npos ? extract_math(source, parser.code_block_ranges())
                                                        : extract_math(source);
    if (!math.passages.empty()) parser = markdown::Parser(math.text, options);
  }
  const std::size_t text_size = math.passages.empty() ? source.size() : math.text.size();
  const auto colors = theme == Theme::Dark ? highlight::CodeColors::Dark : highlight::CodeColors::Light;
  std::string body = write_body(parser, text_size, colors);
  if (!math.passages.empty()) body = restore_math(body, math.passages);
  if (may_hold_mermaid(body)) body = wrap_mermaid_blocks(body);

  const std::string_view sheet = theme_style_sheet(theme);
  RenderedHtml rendered;
  rendered.html.reserve(sheet.size() + 17 + body.size());
  rendered.html += "<style>";
  rendered.html += sheet;
  rendered.html += "</style>\n";
  rendered.html += body;
  rendered.body_html = std::move(body);
  return rendered;
}

}  // namespace quillo::render
