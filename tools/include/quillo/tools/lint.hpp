#pragma once
/// Structural statistics of a Markdown text, and the digest that identifies it.
///
///   quillo::tools::LintReport report = quillo::tools::lint_markdown(text);
///   std::string id = quillo::tools::content_id(text);   // 64 lower-case hex digits
///
/// Both take any bytes (invalid UTF-8 included) and never fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::tools {

/// A link whose destination is empty or exactly "#".
struct BrokenLink {
  std::string text;  ///< the plain text of the link (markup dropped)
  std::string url;   ///< the destination as resolved: "" or "#"

  friend bool operator==(const BrokenLink&, const BrokenLink&) = default;
};

/// What lint_markdown found.
struct LintReport {
  std::uint64_t word_count = 0;        ///< maximal runs of non-White_Space characters in the raw text
  std::uint64_t heading_count = 0;     ///< headings at any depth (quotes and lists included)
  std::uint8_t max_heading_depth = 0;  ///< the highest heading level, 0 without headings
  std::uint64_t code_block_count = 0;  ///< fenced and indented blocks, Mermaid ones included
  std::vector<std::string> code_block_langs;  ///< distinct info strings other than "mermaid", byte order
  bool has_math = false;               ///< the raw text holds a '$' anywhere
  bool has_mermaid = false;            ///< some code block's info string is exactly "mermaid"
  std::vector<BrokenLink> broken_links;  ///< in document order
};

/// The report on `markdown`: word count and '$' from the raw text, the rest from its
/// document model.
LintReport lint_markdown(std::string_view markdown);

/// The number of maximal runs of characters outside Unicode White_Space in `text`.
/// Markup counts like any text; invalid UTF-8 bytes count as word characters.
std::uint64_t count_words(std::string_view text);

/// The unkeyed 32-byte BLAKE3 digest of the bytes of `source`, as 64 lower-case
/// hexadecimal digits.
std::string content_id(std::string_view source);

}  // namespace quillo::tools
