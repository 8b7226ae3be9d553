#pragma once
// Every message the renderer builds outside a parser's own diagnostics, in one place so the
// wording is reviewed together, each with its kind.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::errors {

// Reading the text.
ChainedError source_too_large(std::size_t bytes, std::size_t max_bytes);
ChainedError not_utf8(std::size_t byte_offset);
ChainedError unclosed_front_matter(std::size_t line);
ChainedError no_diagram();

// Picking the type.
ChainedError unknown_type(std::size_t line, std::string_view keyword);
ChainedError unsupported_type(std::string_view keyword);

/// "too many <what> (at most <max>)", the message of a parser's count limits.
std::string too_many(std::string_view what, std::size_t max);
/// "<what> nested too deeply (at most <max>)".
std::string nested_too_deeply(std::string_view what, std::size_t max);

/// A parser's findings: "line 4, column 9: ...; ..." for the first few, a count of the rest.
/// Kind LimitExceeded when one of them is a limit, otherwise Syntax.
ChainedError from_diagnostics(std::vector<Diagnostic> kept, std::size_t total, bool limit_hit);

// Layout.
ChainedError layout_failed(std::string_view diagram, ChainedError cause);
ChainedError graph_layout_failed(std::string_view reason);
/// A graph whose estimated drawing is already too large to read once shrunk to the canvas
/// limits, refused before it is laid out.
ChainedError graph_too_large(double width, double height, double needed_scale, double min_scale);

// Raster.
ChainedError picture_too_large(double width, double height, double needed_scale, double min_scale);
ChainedError raster_failed(std::string message);
ChainedError rasterize_png(ChainedError cause);
ChainedError read_png(ChainedError cause);

}  // namespace quillo::mermaid::errors
