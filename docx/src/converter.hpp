#pragma once
// Markdown to the parts of a WordprocessingML package: the walk over the parser's events.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::docx {

struct ConvertOptions {
  bool diagrams = true;                ///< draw Mermaid fences as pictures
  std::filesystem::path base_folder;   ///< where relative image paths start
};

/// A relationship of the document or footnotes part (a hyperlink or a picture).
struct Relationship {
  std::string id;
  std::string target;  ///< already escaped for an XML attribute
  bool hyperlink = false;
};

/// A file under `word/media/`.
struct MediaFile {
  std::string name;  ///< "image3.png"
  std::string bytes;
};

/// Everything the package needs besides its fixed parts.
struct ConvertedDocument {
  std::string body;       ///< the whole `word/document.xml` part
  std::string footnotes;  ///< the whole `word/footnotes.xml` part, separators first
  std::string numbering;  ///< the whole `word/numbering.xml` part
  std::vector<Relationship> body_relationships;
  std::vector<Relationship> footnote_relationships;
  std::vector<MediaFile> media;
  std::string title;   ///< from the front matter, for the document properties
  std::string author;
  std::vector<std::string> warnings;  ///< one line each: diagrams not drawn, images left out
};

/// Relationship ids the fixed parts of the document use; the converter numbers its own after.
inline constexpr int kFirstFreeRelationship = 10;

/// Diagrams past this many in one document stay code blocks (with a note): each one is a
/// full layout and raster run, and a document of thousands must still finish in bounded time.
inline constexpr std::size_t kMaxDiagrams = 500;
/// Pictures stop being embedded (their alt text stays) once the media reach this total size.
inline constexpr std::size_t kMaxMediaBytes = 256u << 20;

/// Converts `text` (valid UTF-8). Never fails: what cannot be drawn or embedded stays as text,
/// with a warning.
ConvertedDocument convert_markdown(std::string_view text, const ConvertOptions& options);

}  // namespace quillo::docx
