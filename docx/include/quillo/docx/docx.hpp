#pragma once
// quillo-docx: Markdown to a Word (.docx) document, with code highlighted and Mermaid diagrams
// drawn in process.
//
//   quillo::docx::ExportOptions options;                 // diagrams drawn
//   auto done = quillo::docx::export_file("notes.md", "notes.docx", options);
//   if (!done) std::cerr << done.error().message << '\n';  // one line naming what and where
//
// The document uses Word's built-in style names (Title, Heading 1-6, Normal, Quote, List
// Paragraph, HTML Preformatted, HTML Code, Hyperlink, footnote text, Table Grid), so a user's
// template restyles it. Nothing here prints or throws across this header.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::docx {

struct ExportOptions {
  /// Draw Mermaid fences (info string's first word `mermaid`) as pictures; otherwise they
  /// stay monospace code blocks.
  bool diagrams = true;
};

/// Why an export failed: one line for people, naming the file and the reason.
struct ExportError {
  enum class Kind { Read, NotUtf8, Archive, Write };
  Kind kind;
  std::string message;
};

/// What a successful export wants the user to know, one line each: diagrams kept as code
/// because they could not be drawn, images left out.
struct ExportReport {
  std::vector<std::string> warnings;
};

/// Markdown files larger than this are refused before parsing ("larger than 64 MiB").
inline constexpr std::size_t kMaxInputBytes = 64u << 20;

/// The bytes of a .docx package for the Markdown `text`. Relative image paths start at
/// `base_folder`. Fails only when `text` is not UTF-8 (kind NotUtf8, the message "not valid
/// UTF-8 (line L, byte B)") or the archive cannot be built (kind Archive); diagrams and images
/// that fail become text.
std::expected<std::string, ExportError> markdown_to_docx(std::string_view text, const std::filesystem::path& base_folder,
                                                         const ExportOptions& options, ExportReport* report = nullptr);

/// Reads `input`, converts it and writes `output` atomically: a temporary file in the output's
/// folder renamed over `output` only once complete, so a failure never leaves a partial file
/// nor touches an existing one. Errors: "could not read INPUT: reason", "INPUT is not valid
/// UTF-8 (line L, byte B)", "could not write OUTPUT: reason", each naming the path as given.
std::expected<ExportReport, ExportError> export_file(const std::filesystem::path& input,
                                                     const std::filesystem::path& output, const ExportOptions& options);

}  // namespace quillo::docx
