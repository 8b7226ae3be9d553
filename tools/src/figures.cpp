/*
 * Turns each Mermaid diagram of a Markdown document into a numbered PNG beside the document and
 * replaces the document's earlier figure set. plan_figures parses the text and gives each diagram,
 * in document order, a path of the form "<stem>_fig_<NN>.png". export_document_figures renders
 * every plan in memory through render_figure, which embeds the diagram source under a fresh UUID
 * and records the source's SHA-256 and the PNG's size. Only when every render succeeds does it
 * list the folder for stale figures, write each new PNG atomically and then delete the stale ones.
 * document_stem and is_figure_name are used by both planning and the stale scan, so they agree on
 * which names belong to a document.
 */
#include "figures.hpp"

#include "files.hpp"
#include "quillo/tools/utf8_text.hpp"
#include "uuid.hpp"

#include "quillo/core/ast.hpp"
#include "quillo/mermaid/codec.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;

// plan_figures builds names from these two pieces and is_figure_name matches them, so changing
// either also changes which older files count as this document's figures.
constexpr std::string_view kFigureInfix = "_fig_";
constexpr std::string_view kFigureSuffix = ".png";

struct RenderedFigure {
  ExportedFigure figure;
  std::string png;
};

// Counts base-10 digits: 0 and 9 give 1, 10 gives 2, 123 gives 3.
std::size_t decimal_digits(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// A number already as wide as `width` comes back unchanged: padded(7, 2) is "07" and padded(123,
// 2) is "123".
std::string padded(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// For a bare name such as "notes.md" this is empty, which join and the folder listing treat as the
// current directory.
std::string directory_of(const std::string& document_path) { return fs::path(document_path).parent_path().string(); }

std::string join(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : (fs::path(directory) / name).string();
}

// Renders the plan's source, embeds that source into the PNG under a new UUID and returns the
// record together with the bytes to write; nothing touches the disk here.
std::expected<RenderedFigure, mermaid::ChainedError> render_figure(const FigurePlan& plan) {
  auto png = mermaid::render_png(plan.source);
  // The reason follows the figure's path: the client sees only the outermost message.
  if (!png) {
    return std::unexpected(mermaid::ChainedError("render mermaid for " + plan.path + ": " + png.error().display(), png.error()));
  }
  // A new UUID is drawn on every render, so exporting an unchanged diagram twice gives different
  // UUIDs, while the SHA-256 of the source stays the same.
  const std::string uuid = new_uuid_v4();
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  auto embedded = embed_extractable_payload(bytes, plan.source, uuid);
  if (!embedded) {
    return std::unexpected(
        mermaid::ChainedError("embed source for " + plan.path, mermaid::ChainedError(embedded.error())));
  }
  // `bytes` records the length of the PNG with its payload embedded, which is what gets written,
  // not the length of the bare render.
  const std::size_t size = embedded->size();
  return RenderedFigure{{plan.path, uuid, mermaid::sha256_hex(plan.source), size}, std::move(*embedded)};
}

// Figures of the document in `directory` whose names the new set does not use again.
std::expected<std::vector<std::string>, mermaid::ChainedError> stale_figures(
    const std::string& directory, std::string_view stem, const std::vector<RenderedFigure>& fresh) {
  // The error_code overloads turn a listing failure into a ChainedError instead of an exception.
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    return std::unexpected(mermaid::ChainedError("read dir " + directory, mermaid::ChainedError(error.message())));
  }
  std::set<std::string, std::less<>> fresh_names;
  for (const auto& figure : fresh) fresh_names.insert(fs::path(figure.figure.path).filename().string());
  std::vector<std::string> stale;
  // An error while advancing ends the scan, and the names gathered up to that point are returned.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    // Names that the new set reuses are skipped because the rename will overwrite them. With stem
    // "notes" and a fresh set of 01 and 02, both "notes_fig_03.png" and "notes_fig_1.png" are
    // stale.
    if (!is_valid_utf8(name) || !is_figure_name(name, stem) || fresh_names.contains(name)) continue;
    // Figures are files this tool wrote; a directory, FIFO or device under such a name is not one.
    const fs::file_status status = entries->symlink_status(error);
    if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) {
      error.clear();
      continue;
    }
    // The path is built under the listed directory, which is "." when the document path has no
    // folder.
    stale.push_back((fs::path(directory) / name).string());
  }
  return stale;
}

}  // namespace

// The embed only counts if the payload can be read back. NotFound gets its own message; every
// other read-back failure passes its display text through.
std::expected<std::string, std::string> embed_extractable_payload(std::string_view png, std::string_view source,
                                                                  std::string_view uuid) {
  auto embedded = mermaid::embed_payload(png, source, uuid);
  if (!embedded) return std::unexpected(embedded.error().display());
  auto read_back = mermaid::read_verified_payload(*embedded);
  if (!read_back) {
    if (read_back.error().kind == mermaid::CodecError::Kind::NotFound) {
      return std::unexpected("the PNG has no IEND chunk to put the payload before");
    }
    return std::unexpected("the payload could not be read back: " + read_back.error().display());
  }
  return std::move(*embedded);
}

// "notes.md" gives "notes", "a.tar.gz" gives "a.tar" and ".bashrc" (dot at 0) stays ".bashrc". An
// empty file name, "." or "..", or a stem that is not UTF-8 gives "document".
std::string document_stem(const std::string& document_path) {
  const std::string name = fs::path(document_path).filename().string();
  if (name.empty() || name == "." || name == "..") return "document";
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return is_valid_utf8(stem) ? stem : "document";
}

// With stem "notes", "notes_fig_07.png" leaves "07" and matches. "notes_fig_.png" leaves exactly
// the 9 bytes of infix plus suffix and fails, so at least one digit is required.
bool is_figure_name(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return false;
  name.remove_prefix(stem.size());
  if (name.size() <= kFigureInfix.size() + kFigureSuffix.size()) return false;
  if (!name.starts_with(kFigureInfix) || !name.ends_with(kFigureSuffix)) return false;
  name.remove_prefix(kFigureInfix.size());
  name.remove_suffix(kFigureSuffix.size());
  return std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// No diagrams gives an empty plan. For width, 9 diagrams give "01".."09" (minimum 2) and 120 give
// "001".."120".
std::vector<FigurePlan> plan_figures(const std::string& document_path, std::string_view text) {
  const core::Document document = core::parse_document(text);
  const auto sources = core::mermaid_sources(document);
  std::vector<FigurePlan> plans;
  if (sources.empty()) return plans;
  const std::size_t width = std::max<std::size_t>(2, decimal_digits(sources.size()));
  const std::string stem = document_stem(document_path);
  const std::string directory = directory_of(document_path);
  plans.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string name = stem + std::string(kFigureInfix) + padded(i + 1, width) + std::string(kFigureSuffix);
    plans.push_back({join(directory, name), std::string(sources[i])});
  }
  return plans;
}

// on_rendered receives (done, total) after each render. Any render or embed failure returns before
// a single file is written.
std::expected<std::vector<ExportedFigure>, mermaid::ChainedError> export_document_figures(
    const std::string& document_path, std::string_view text,
    const std::function<void(std::size_t done, std::size_t total)>& on_rendered) {
  const auto plans = plan_figures(document_path, text);
  std::vector<RenderedFigure> rendered;
  rendered.reserve(plans.size());
  for (const auto& plan : plans) {
    auto figure = render_figure(plan);
    if (!figure) return std::unexpected(figure.error());
    rendered.push_back(std::move(*figure));
    if (on_rendered) on_rendered(rendered.size(), plans.size());
  }
  // With no diagrams the folder is never listed, so earlier figures of the document are left in
  // place.
  if (rendered.empty()) return std::vector<ExportedFigure>{};

  // Each figure is replaced over its own name and stale ones go last, so a reader of
  // the folder never finds a figure of the current set missing.
  const std::string directory = directory_of(document_path);
  // directory_iterator needs a non-empty path, so a document with no folder lists ".".
  const std::string listed = directory.empty() ? "." : directory;
  auto stale = stale_figures(listed, document_stem(document_path), rendered);
  if (!stale) return std::unexpected(stale.error());

  std::vector<ExportedFigure> written;
  written.reserve(rendered.size());
  for (auto& figure : rendered) {
    // A failed write returns at once: figures written before it stay replaced and stale ones stay
    // in place.
    if (auto saved = write_file_atomically(figure.figure.path, figure.png); !saved) {
      return std::unexpected(mermaid::ChainedError("write " + figure.figure.path + ": " + saved.error()));
    }
    written.push_back(std::move(figure.figure));
  }
  for (const auto& path : *stale) {
    std::error_code error;
    // A false return with no error means the file was already gone, which is accepted.
    if (!fs::remove(path, error) && error) {
      return std::unexpected(mermaid::ChainedError("remove stale figure " + path, mermaid::ChainedError(error.message())));
    }
  }
  return written;
}

}  // namespace quillo::tools
