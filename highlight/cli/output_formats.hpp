#pragma once
// The output formats of the quillo-highlight command (also used by the golden tests).

#include "quillo/highlight/highlight.hpp"

#include <string>
#include <string_view>

namespace quillo::highlight::cli {

/// The comparison harness's format: lines split at LF (a CR before it dropped), a span per
/// change of style (bold, italic, underline, colour), lines joined by LF, and a final LF
/// when the text ends with one.
std::string reference_format(LineHighlighter& highlighter, std::string_view text);

/// Exactly what the code block writer puts between <code> and </code>.
std::string block_format(LineHighlighter& highlighter, std::string_view text);

/// One line per token: "L<line>\t<start>-<end>\t<JSON text>\t<scopes>" (byte offsets);
/// a line without tokens is "L<line>" alone.
std::string tokens_format(LineHighlighter& highlighter, std::string_view text);

}  // namespace quillo::highlight::cli
