#pragma once
// Pieces of WordprocessingML markup that the converter puts together: paragraph properties,
// runs of text, highlighted code, inline pictures and bookmark names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::docx {

/// How one paragraph is drawn; an unset member is left to the style.
struct ParagraphLook {
  std::string_view style;      ///< a style id, empty for Normal
  int num_id = 0;              ///< the numbering instance, 0 for none
  int level = 0;               ///< the list level with `num_id`
  int indent_left = -1;        ///< twentieths of a point
  int hanging = 0;
  std::string_view justification;  ///< "left", "center", "right" or empty
  int spacing_after = -1;
};

/// Appends `<w:pPr>` for `look`, its children in the schema's order; nothing when all is unset.
void append_paragraph_properties(std::string& out, const ParagraphLook& look);

/// Appends `text` as the inside of a run: `<w:t>` pieces, tabs as `<w:tab/>`, line feeds as `<w:br/>`.
void append_run_text(std::string& out, std::string_view text);

/// Appends the runs of a code block's `code` (without its last line feed). With a `language`
/// (the fence's info string) that names a grammar, each token is a run coloured by the
/// highlighter's light theme; otherwise one plain run.
void append_code_runs(std::string& out, std::optional<std::string_view> language, std::string_view code);

/// One picture in the text.
struct InlinePicture {
  std::string_view relationship_id;
  int number;                    ///< unique in the document
  std::string_view file_name;    ///< the media part's name
  std::string_view description;  ///< the alt text
  std::uint32_t width_px;        ///< natural size at 96 pixels per inch
  std::uint32_t height_px;
};

/// Appends a run holding `picture` inline, at its natural size or shrunk to the text width with
/// its aspect ratio.
void append_inline_picture(std::string& out, const InlinePicture& picture);

/// GitHub's heading slug, which README tables of contents link to: ASCII letters lower-cased,
/// punctuation dropped, spaces as hyphens, other characters kept.
std::string heading_slug(std::string_view text);

/// The bookmark name for a link fragment or a heading's slug: Word's names hold letters, digits
/// and underscores, at most 40 characters. Fragments and slugs go through the same mapping, so
/// they meet without a lookup (a table of contents links to headings not yet written).
std::string bookmark_name(std::string_view fragment);

}  // namespace quillo::docx
