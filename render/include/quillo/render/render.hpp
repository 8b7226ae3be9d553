#pragma once
/// quillo-render: Markdown to an HTML fragment for a client that runs KaTeX and Mermaid.
///
///   auto page = quillo::render::render_markdown(markdown, quillo::render::Theme::Dark);
///   send(page.html);   // "<style>…</style>\n" followed by page.body_html
///
/// Code blocks are highlighted with inline colours, math passages become elements for
/// KaTeX, Mermaid blocks become wrappers for a Mermaid script. Nothing here fails and
/// nothing keeps state between calls, except the highlighter's built-in data.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::render {

/// The page themes: each brings its style sheet; `Dark` also draws code in dark colours.
enum class Theme { Default, Dark, Solarized };

/// The name of `theme` on the wire: "default", "dark" or "solarized".
std::string_view theme_name(Theme theme);

/// The style sheet of `theme` (CSS, every line ending in CR LF).
std::string_view theme_style_sheet(Theme theme);

/// A rendered document.
struct RenderedHtml {
  std::string html;       ///< "<style>", the sheet, "</style>", LF, then body_html
  std::string body_html;  ///< the document alone
};

/// Renders `source` (UTF-8 Markdown, every extension on) as an HTML fragment with the
/// style sheet of `theme` in front. Every input renders; the empty text gives an empty body.
RenderedHtml render_markdown(std::string_view source, Theme theme);

/// One `$…$` or `$$…$$` passage cut out of a Markdown source.
struct MathPassage {
  std::string tex;     ///< the text between the delimiters, unchanged
  std::size_t index;   ///< position in source order, from 0, shared by both kinds
  bool display;        ///< true for `$$…$$`
};

/// The source with every math passage replaced by "MATH_PLACEHOLDER_<index>", and the passages.
struct ExtractedMath {
  std::string text;
  std::vector<MathPassage> passages;
};

/// Cuts every math passage out of the prose of `source` (raw HTML and link destinations
/// included), so the Markdown parser never touches the TeX. Code is left as written:
/// code blocks (found by the parser's block pass), code spans, and a passage that a code
/// span would cross. Linear in the source's length.
ExtractedMath extract_math(std::string_view source);

/// `body` with each passage's placeholder replaced by its KaTeX-ready element:
/// `<span class="math-inline" data-math="…">TeX</span>` or `<div class="math-block" …>`,
/// the TeX escaped in both. A placeholder inside a tag (a link destination, a raw HTML
/// attribute) gets the passage back as written, `$` included, escaped for an attribute.
/// Linear in the size of the result.
std::string restore_math(std::string_view body, const std::vector<MathPassage>& passages);

/// `body` with each `<pre class="code-block"><code class="language-mermaid">…</code></pre>`
/// replaced by `<div class="mermaid" data-source="…">…</div>` for a client-side Mermaid script.
/// Text without Mermaid blocks comes back unchanged. Linear in the body's length.
std::string wrap_mermaid_blocks(std::string_view body);

}  // namespace quillo::render
