#pragma once
// Figure export for a whole document: every Mermaid diagram of a Markdown file becomes
// a numbered sibling PNG that carries its own source, replacing the earlier set.

#include "quillo/mermaid/render.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::tools {

/// One figure to write, in document order.
struct FigurePlan {
  std::string path;    ///< the document's directory joined with "<stem>_fig_<NN>.png"
  std::string source;  ///< the diagram's Mermaid text
};

/// One figure written.
struct ExportedFigure {
  std::string path;
  std::string uuid;
  std::string sha256;
  std::size_t bytes = 0;
};

/// The figures of the document at `document_path` with Markdown `text`: one per Mermaid
/// diagram (first info word "mermaid"), numbered from 1, zero-padded to at least 2 digits.
std::vector<FigurePlan> plan_figures(const std::string& document_path, std::string_view text);

/// `png` with a payload for `source` and `uuid` embedded, refused unless `extract` could
/// read a payload from the result afterwards: a PNG without IEND chunk gets no payload,
/// and a malformed or tampered first payload hides every later one. Errors are the text
/// that follows "could not embed source: ".
std::expected<std::string, std::string> embed_extractable_payload(std::string_view png, std::string_view source,
                                                                  std::string_view uuid);

/// True when `name` is "<stem>_fig_<digits>.png" for the document's `stem`.
bool is_figure_name(std::string_view name, std::string_view stem);

/// The stem figure names start with: the document's file name without its last
/// extension, or "document" when it has none usable.
std::string document_stem(const std::string& document_path);

/// Renders and embeds every planned figure in memory, lists the document's folder,
/// writes each new figure atomically over its name, and only then removes the earlier
/// figures of the document whose names the new set does not use. A render, embed or
/// listing failure changes no file, and no figure of the current set is ever missing.
/// Errors show one step message ("render mermaid for PATH", "embed source for PATH",
/// "read dir DIR", "write PATH: REASON", "remove stale figure PATH").
/// `rendered` is told after each figure is rendered: how many are done, of how many.
std::expected<std::vector<ExportedFigure>, mermaid::ChainedError> export_document_figures(
    const std::string& document_path, std::string_view text,
    const std::function<void(std::size_t done, std::size_t total)>& rendered = {});

}  // namespace quillo::tools
