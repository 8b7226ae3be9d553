#pragma once
// The built-in set behind `HighlightResources`: the embedded blob's index, each grammar
// inflated and parsed on first use, each syntax's grammar compiled on first use.

#include "grammar.hpp"
#include "quillo/highlight/highlight.hpp"
#include "theme.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillo::highlight {

/// Where one compressed piece sits in the blob's chunk area.
struct BlobChunk {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t raw_size = 0;
};

class Syntax {
 public:
  std::string name;
  std::vector<std::string> extensions;  ///< the grammar's name, aliases and our extras
  std::vector<std::string> file_types;  ///< the grammar's own file types no other grammar claims
  std::string scope;  ///< the grammar's scope ("text.plain" for Plain Text)

  const detail::GrammarCatalog* catalog = nullptr;

  /// The compiled grammar, built by the first caller.
  const detail::Grammar& grammar() const;

 private:
  mutable std::once_flag compiled_once_;
  mutable std::unique_ptr<detail::Grammar> compiled_;
};

struct HighlightResources::Data final : detail::GrammarCatalog {
  struct GrammarEntry {
    std::string name;
    std::string scope;
    std::vector<std::string> embedded;  // grammar names
    std::vector<std::string> inject_to;
    detail::GrammarFacts facts;
    BlobChunk chunk;
    bool binary = false;  ///< the chunk holds the build's binary form, not JSON text
    mutable std::once_flag parsed_once;
    mutable std::unique_ptr<detail::Json> raw;
  };

  std::span<const std::uint8_t> chunks;
  std::vector<std::unique_ptr<GrammarEntry>> grammars;
  std::unordered_map<std::string, const GrammarEntry*> grammar_by_scope;
  std::unordered_map<std::string, const GrammarEntry*> grammar_by_name;
  std::vector<std::unique_ptr<Syntax>> syntaxes;
  /// A built-in theme, parsed by the first caller that asks for it: most processes only
  /// ever draw with one of them.
  struct ThemeEntry {
    std::string name;
    BlobChunk chunk;
    mutable std::once_flag parsed_once;
    mutable std::unique_ptr<Theme> theme;
    const Theme& get(std::span<const std::uint8_t> chunks) const;
  };

  std::vector<std::unique_ptr<ThemeEntry>> themes;  // in name order
  const Syntax* plain_text = nullptr;
  const ThemeEntry* code_theme = nullptr;
  const ThemeEntry* dark_code_theme = nullptr;

  const detail::Json* raw_grammar(std::string_view scope) const override;
  std::vector<std::string> embedded_scopes(std::string_view scope) const override;
  std::vector<std::string> inject_to(std::string_view scope) const override;
  std::optional<detail::GrammarFacts> facts(std::string_view scope) const override;
};

/// Inflates one zlib chunk; empty on a damaged chunk.
std::optional<std::string> inflate_chunk(std::span<const std::uint8_t> chunks, const BlobChunk& chunk);

/// The bytes the build embedded (grammars, themes and their index).
std::span<const std::uint8_t> embedded_blob();

}  // namespace quillo::highlight
