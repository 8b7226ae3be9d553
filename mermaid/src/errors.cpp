/*
 * Builds the renderer's error values, each pairing a message with an ErrorKind. Errors tied to a
 * source position also carry a Diagnostic with its line and column. The shared helpers keep
 * keywords bounded, "line L, column C: " prefixes uniform and pixel sizes and percentages
 * formatted alike. layout_failed, rasterize_png and read_png give no kind of their own and wrap a
 * cause error instead.
 */
#include "errors.hpp"

#include "raster/raster_config.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace quillo::mermaid::errors {
namespace {

// Only this many diagnostics go into the message text; every kept diagnostic still travels with
// the error.
constexpr std::size_t kShownDiagnostics = 3;
// The keyword may be a whole line of garbage: show a bounded prefix.
constexpr std::size_t kShownKeyword = 40;

// A 45-character keyword becomes its first 40 characters followed by "...".
std::string shown(std::string_view keyword) {
  std::string text(keyword.substr(0, kShownKeyword));
  if (keyword.size() > kShownKeyword) text += "...";
  return text;
}

std::string at(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Whole pixels; a size no integer holds (an SVG may claim 1e30) is written as a float.
std::string whole(double pixels) {
  // Below 1e15 the value is rounded and fits a long long; beyond that, 1e30 is written as
  // "1.00e+30".
  if (std::abs(pixels) < 1e15) return std::to_string(static_cast<long long>(std::round(pixels)));
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, pixels, std::chars_format::scientific, 2).ptr;
  return std::string(digits, end);
}

std::string percent(double scale) {
  char digits[32];
  // One decimal place, so a scale of 0.5 reads "50.0%".
  const auto end = std::to_chars(digits, digits + sizeof digits, scale * 100, std::chars_format::fixed, 1).ptr;
  return std::string(digits, end) + "%";
}

std::string shrink_reason(double needed_scale, double min_scale) {
  // This continues the sentence begun with "diagram of WxH pixels", naming both canvas limits from
  // the raster configuration.
  return " would have to shrink to " + percent(needed_scale) + " to fit " + std::to_string(raster::kMaxCanvasSide) +
         " pixels a side and " + std::to_string(raster::kMaxCanvasPixels) + " pixels in all; below " + percent(min_scale) +
         " its text cannot be read";
}

}  // namespace

ChainedError source_too_large(std::size_t bytes, std::size_t max_bytes) {
  return ChainedError(ErrorKind::LimitExceeded, "diagram text is " + std::to_string(bytes) + " bytes; at most " +
                                                    std::to_string(max_bytes) + " are supported");
}

ChainedError not_utf8(std::size_t byte_offset) {
  return ChainedError(ErrorKind::Syntax,
                      "diagram text is not valid UTF-8 (byte offset " + std::to_string(byte_offset) + ")");
}

ChainedError unclosed_front_matter(std::size_t line) {
  // The '---' opens its line, so the column is always 1.
  return ChainedError(ErrorKind::Syntax, at(line, 1) + "front matter opened with '---' is never closed",
                      {{int(line), 1, "front matter opened with '---' is never closed"}});
}

ChainedError no_diagram() {
  return ChainedError(ErrorKind::UnknownType, "no diagram found: the text has no line naming a diagram type");
}

ChainedError unknown_type(std::size_t line, std::string_view keyword) {
  const std::string message = "unknown diagram type '" + shown(keyword) + "'";
  return ChainedError(ErrorKind::UnknownType, at(line, 1) + message, {{int(line), 1, message}});
}

ChainedError unsupported_type(std::string_view keyword) {
  return ChainedError(ErrorKind::UnsupportedType,
                      "diagram type '" + shown(keyword) + "' is not supported by this renderer");
}

std::string too_many(std::string_view what, std::size_t max) {
  return "too many " + std::string(what) + " (at most " + std::to_string(max) + ")";
}

std::string nested_too_deeply(std::string_view what, std::size_t max) {
  return std::string(what) + " nested too deeply (at most " + std::to_string(max) + ")";
}

// `total` can exceed kept.size(), and the trailing count uses it: five findings give three in the
// text and "(and 2 more errors)". Empty `kept` yields empty text.
ChainedError from_diagnostics(std::vector<Diagnostic> kept, std::size_t total, bool limit_hit) {
  std::string text;
  for (std::size_t i = 0; i < kept.size() && i < kShownDiagnostics; ++i) {
    if (i > 0) text += "; ";
    text += at(std::size_t(kept[i].line), std::size_t(kept[i].column)) + kept[i].message;
  }
  if (total > kShownDiagnostics) text += " (and " + std::to_string(total - kShownDiagnostics) + " more errors)";
  // `kept` is moved only after the loop has finished reading it.
  return ChainedError(limit_hit ? ErrorKind::LimitExceeded : ErrorKind::Syntax, std::move(text), std::move(kept));
}

ChainedError layout_failed(std::string_view diagram, ChainedError cause) {
  return ChainedError("could not lay out the " + std::string(diagram), std::move(cause));
}

ChainedError graph_layout_failed(std::string_view reason) {
  return ChainedError(ErrorKind::Layout, "graph layout failed: " + std::string(reason));
}

ChainedError picture_too_large(double width, double height, double needed_scale, double min_scale) {
  return ChainedError(ErrorKind::LimitExceeded,
                      "diagram of " + whole(width) + "x" + whole(height) + " pixels" + shrink_reason(needed_scale, min_scale));
}

ChainedError graph_too_large(double width, double height, double needed_scale, double min_scale) {
  return ChainedError(ErrorKind::LimitExceeded, "diagram of at least " + whole(width) + "x" + whole(height) +
                                                    " pixels (estimated before layout)" + shrink_reason(needed_scale, min_scale));
}

ChainedError raster_failed(std::string message) { return ChainedError(ErrorKind::Rasterize, std::move(message)); }

ChainedError rasterize_png(ChainedError cause) {
  // The cause's full chain is copied into the new message, and the cause is also kept as the
  // chained error.
  std::string message = "rasterize SVG to PNG: " + cause.full_chain();
  return ChainedError(std::move(message), std::move(cause));
}

ChainedError read_png(ChainedError cause) {
  std::string message = "read rasterized PNG: " + cause.full_chain();
  return ChainedError(std::move(message), std::move(cause));
}

}  // namespace quillo::mermaid::errors
