#pragma once
/// quillo-render: Markdown to an HTML fragment for a client that runs KaTeX and Mermaid.
///
///   auto [text, passages] = quillo::render::extract_math(markdown);
///   std::string body = /* text rendered as HTML */;
///   body = quillo::render::wrap_mermaid_blocks(quillo::render::restore_math(body, passages));
///
/// Every function here is a pure text transform: none fails and none keeps state.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::render {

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

/// Cuts every math passage out of the whole raw `source` (code and HTML included), so the
/// Markdown parser never touches the TeX. Linear in the source's length.
ExtractedMath extract_math(std::string_view source);

/// `body` with each passage's placeholder replaced by its KaTeX-ready element:
/// `<span class="math-inline" data-math="…">TeX</span>` or `<div class="math-block" …>`.
/// The TeX is escaped in the attribute only. Linear in the size of the result.
std::string restore_math(std::string_view body, const std::vector<MathPassage>& passages);

/// `body` with each `<pre class="code-block"><code class="language-mermaid">…</code></pre>`
/// replaced by `<div class="mermaid" data-source="…">…</div>` for a client-side Mermaid script.
/// Text without Mermaid blocks comes back unchanged. Linear in the body's length.
std::string wrap_mermaid_blocks(std::string_view body);

}  // namespace quillo::render
