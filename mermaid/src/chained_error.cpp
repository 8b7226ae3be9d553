/*
 * Turns error kinds into fixed snake_case names and builds ChainedError values that carry a kind,
 * a message, diagnostics shared through a pointer, and an optional cause. Wrapping a cause copies
 * its kind and shares its diagnostics, so the outer error reports the same kind and diagnostics as
 * the inner one. full_chain joins the messages from the outermost inward with ": ".
 */
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {

std::string_view error_kind_name(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::UnknownType: return "unknown_type";
    case ErrorKind::UnsupportedType: return "unsupported_type";
    case ErrorKind::Syntax: return "syntax";
    case ErrorKind::LimitExceeded: return "limit_exceeded";
    case ErrorKind::Layout: return "layout";
    case ErrorKind::Rasterize: return "rasterize";
    case ErrorKind::Io: return "io";
  }
  // Reached only for a value outside the listed enumerators, which is then named "io".
  return "io";
}

ChainedError::ChainedError(std::string message) : message_(std::move(message)) {}

ChainedError::ChainedError(ErrorKind kind, std::string message, std::vector<Diagnostic> diagnostics)
    : kind_(kind), message_(std::move(message)) {
  // An empty list leaves the pointer null, and diagnostics() then hands back a static empty
  // vector.
  if (!diagnostics.empty()) diagnostics_ = std::make_shared<const std::vector<Diagnostic>>(std::move(diagnostics));
}

ChainedError::ChainedError(std::string message, ChainedError cause)
    : kind_(cause.kind_),
      message_(std::move(message)),
      diagnostics_(cause.diagnostics_),
      cause_(std::make_shared<const ChainedError>(std::move(cause))) {}

const std::vector<Diagnostic>& ChainedError::diagnostics() const noexcept {
  static const std::vector<Diagnostic> kNone;
  return diagnostics_ ? *diagnostics_ : kNone;
}

std::string ChainedError::full_chain() const {
  if (cause_ == nullptr) return message_;
  // For example, "render" over "layout" over "no nodes" gives "render: layout: no nodes".
  const std::string rest = ": " + cause_->full_chain();
  // A message that already quotes its causes ("rasterize SVG to PNG: <reason>") is not repeated.
  return message_.ends_with(rest) ? message_ : message_ + rest;
}

}  // namespace quillo::mermaid
