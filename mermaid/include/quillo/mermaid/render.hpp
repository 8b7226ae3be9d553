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

/// What went wrong, for callers that react differently to a bad diagram and a failing system.
enum class ErrorKind {
  UnknownType,      // the header line names no diagram type Mermaid knows
  UnsupportedType,  // a type Mermaid knows that this renderer does not draw yet
  Syntax,           // the diagram text breaks its type's syntax
  LimitExceeded,    // the diagram is larger than the renderer draws (counts, bytes, picture size)
  Layout,           // the layout engine failed
  Rasterize,        // the SVG could not be drawn to PNG
  Io,               // a file or system call failed
};

/// The kind as a short stable word ("unknown_type", "syntax", ...), for logs and tests.
[[nodiscard]] std::string_view error_kind_name(ErrorKind kind) noexcept;

/// One finding of a diagram parser: where it is and what was wrong or expected there.
struct Diagnostic {
  int line;    // 1-based line in the caller's text
  int column;  // 1-based column, counted in bytes
  std::string message;
};

/// An error made of an outermost message and an optional cause, itself a ChainedError.
/// `display()` shows the outermost message only; the causes are kept for diagnostics.
/// Every error has a kind; a syntax or limit error also lists the parser's diagnostics.
/// Copyable and cheap to move; the cause chain is shared, immutable data.
class ChainedError {
 public:
  /// An error with `message` and no cause, of kind Io (the plain form callers use for file
  /// and system errors).
  explicit ChainedError(std::string message);
  /// An error of `kind` with `message` and the parser's `diagnostics`, if any.
  ChainedError(ErrorKind kind, std::string message, std::vector<Diagnostic> diagnostics = {});
  /// An error with `message` whose cause is `cause`; it takes the cause's kind and diagnostics.
  ChainedError(std::string message, ChainedError cause);

  /// What went wrong.
  [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }
  /// The parser's findings, first ones first (at most a few dozen); empty for other kinds.
  [[nodiscard]] const std::vector<Diagnostic>& diagnostics() const noexcept;
  /// The outermost message.
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  /// The cause, or nullptr when this error has none. Valid as long as this error lives.
  [[nodiscard]] const ChainedError* cause() const noexcept { return cause_.get(); }
  /// The plain display: the outermost message only.
  [[nodiscard]] const std::string& display() const noexcept { return message_; }
  /// Every message from the outermost to the innermost cause, joined by ": " (for logs and
  /// tests); a message that already ends with its causes' chain is not followed by it again.
  [[nodiscard]] std::string full_chain() const;

 private:
  ErrorKind kind_ = ErrorKind::Io;
  std::string message_;
  std::shared_ptr<const std::vector<Diagnostic>> diagnostics_;
  std::shared_ptr<const ChainedError> cause_;
};

/// Renders the Mermaid `source` (taken exactly as given) to the bytes of a PNG file.
/// Steps: Mermaid text to SVG with the default theme; the SVG drawn at one pixel per SVG unit on
/// a white canvas, written to "quillo-mermaid-render-<pid>-<n>.png" in the temporary directory
/// (n from a process-wide atomic counter, taken only once the SVG exists; the file is created
/// exclusively and never through an existing file or link), read back and deleted in every case.
/// A picture larger than the raster limits is scaled down to fit them; one that would have to
/// shrink below the smallest legible scale is refused with its sizes in the message.
/// Errors: a diagram that cannot be rendered gives the renderer's own message (for example
/// "line 3, column 9: expected a node after '-->'"); a failed raster or write gives
/// "rasterize SVG to PNG: " and the reason, a failed read-back "read rasterized PNG: " and the
/// reason, each with the cause kept, so the plain display carries the reason whole.
/// Safe to call from several threads at once.
[[nodiscard]] std::expected<Bytes, ChainedError> render_png(std::string_view source);

/// Renders the Mermaid `source` to an SVG document (the first step of `render_png`).
/// Errors carry the renderer's own message and kind: unknown diagram type, a type not drawn yet,
/// syntax errors with line and column, or a named size limit exceeded.
[[nodiscard]] std::expected<std::string, ChainedError> render_svg(std::string_view source);

/// Draws `svg` to PNG bytes in memory with the default raster configuration (white background,
/// the theme's font list as default family, 1200x800 for an SVG without a size of its own).
/// Never loads external resources. A drawing larger than 16,384 px a side or 64 million pixels
/// is scaled down to fit; it fails (kind LimitExceeded, the sizes in the message) only when that
/// would take it below the smallest legible scale, and otherwise with the rasteriser's message.
[[nodiscard]] std::expected<Bytes, ChainedError> rasterize_svg(std::string_view svg);

}  // namespace quillo::mermaid
