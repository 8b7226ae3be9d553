#pragma once
// Mermaid diagram text to PNG bytes, in process and without a browser.
//
//   auto png = quillo::mermaid::render_png("flowchart LR\n  A --> B\n");
//   if (!png) std::cerr << png.error().display() << '\n';   // outermost message only
//   else      write_file(path, *png);
//
// The renderer lays diagrams out with Graphviz, measures text with Pango and rasterises the SVG
// with librsvg and cairo. Nothing here prints on standard output or throws across this header.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mermaid {

/// The bytes of a complete file (a PNG image here), owned by the holder.
using Bytes = std::vector<std::uint8_t>;

/// An error made of an outermost message and an optional cause, itself a ChainedError.
/// `display()` shows the outermost message only; the causes are kept for diagnostics.
/// Copyable and cheap to move; the cause chain is shared, immutable data.
class ChainedError {
 public:
  /// An error with `message` and no cause.
  explicit ChainedError(std::string message);
  /// An error with `message` whose cause is `cause`.
  ChainedError(std::string message, ChainedError cause);

  /// The outermost message.
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  /// The cause, or nullptr when this error has none. Valid as long as this error lives.
  [[nodiscard]] const ChainedError* cause() const noexcept { return cause_.get(); }
  /// The plain display: the outermost message only.
  [[nodiscard]] const std::string& display() const noexcept { return message_; }
  /// Every message from the outermost to the innermost cause, joined by ": " (for logs and tests).
  [[nodiscard]] std::string full_chain() const;

 private:
  std::string message_;
  std::shared_ptr<const ChainedError> cause_;
};

/// Renders the Mermaid `source` (taken exactly as given) to the bytes of a PNG file.
/// Steps: Mermaid text to SVG with the default theme; the SVG drawn at one pixel per SVG unit on
/// a white canvas, written to "quillo-mermaid-render-<pid>-<n>.png" in the temporary directory
/// (n from a process-wide atomic counter, taken only once the SVG exists; the file is created
/// exclusively and never through an existing file or link), read back and deleted in every case.
/// Errors: a diagram that cannot be rendered gives the renderer's own message (for example
/// "line 3, column 9: expected a node after '-->'"); a failed raster or write gives
/// "rasterize SVG to PNG", a failed read-back "read rasterized PNG", each with the cause kept.
/// Safe to call from several threads at once.
[[nodiscard]] std::expected<Bytes, ChainedError> render_png(std::string_view source);

/// Renders the Mermaid `source` to an SVG document (the first step of `render_png`).
/// Errors carry the renderer's own message: unknown diagram type, syntax errors with line and
/// column, or a named size limit exceeded.
[[nodiscard]] std::expected<std::string, ChainedError> render_svg(std::string_view source);

/// Draws `svg` to PNG bytes in memory with the default raster configuration (white background,
/// the theme's font list as default family, 1200x800 for an SVG without a size of its own).
/// Never loads external resources. Fails with the rasteriser's message, for example when the
/// canvas exceeds 16,384 px a side or 64 million pixels.
[[nodiscard]] std::expected<Bytes, ChainedError> rasterize_svg(std::string_view svg);

}  // namespace quillo::mermaid
