#pragma once
// The fixed parts of the package and the names the body's markup refers to.

#include <string>
#include <string_view>

namespace quillo::docx {

/// Style ids of Word's built-in styles (so a user's template restyles them) and of the few
/// this exporter adds where Word has none (definition lists, math).
namespace style {
inline constexpr std::string_view kTitle = "Title";
inline constexpr std::string_view kQuote = "Quote";
inline constexpr std::string_view kListParagraph = "ListParagraph";
inline constexpr std::string_view kCodeBlock = "HTMLPreformatted";
inline constexpr std::string_view kInlineCode = "HTMLCode";
inline constexpr std::string_view kHyperlink = "Hyperlink";
inline constexpr std::string_view kFootnoteText = "FootnoteText";
inline constexpr std::string_view kFootnoteReference = "FootnoteReference";
inline constexpr std::string_view kTable = "TableGrid";
inline constexpr std::string_view kDefinitionTerm = "DefinitionTerm";
inline constexpr std::string_view kDefinition = "Definition";
inline constexpr std::string_view kMath = "Math";
inline constexpr std::string_view kNote = "Note";
}  // namespace style

/// The usable width of a page (Letter, one-inch margins) in twentieths of a point and in EMU.
inline constexpr int kTextWidthTwips = 9360;
inline constexpr long long kTextWidthEmu = 5943600;

/// `word/styles.xml`: the styles above with their looks.
std::string_view styles_xml();
/// `word/settings.xml`: the footnote separators and compatibility mode.
std::string_view settings_xml();
/// The start of `word/document.xml` up to and including `<w:body>`.
std::string_view document_start();
/// The end of `word/document.xml`: the page set-up and the closing tags.
std::string_view document_end();
/// The start of `word/footnotes.xml`, with the two separator footnotes (ids -1 and 0).
std::string_view footnotes_start();
inline constexpr std::string_view kFootnotesEnd = "</w:footnotes>";

}  // namespace quillo::docx
