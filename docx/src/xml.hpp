#pragma once
// Escaping for the XML parts of the package. Markdown may hold characters XML 1.0 cannot carry
// at all (C0 controls other than tab and line ends, U+FFFE, U+FFFF); they are dropped, since a
// single one makes Word and LibreOffice refuse the whole document.

#include <string>
#include <string_view>

namespace quillo::docx {

/// Appends `text` (UTF-8) as element content: `&`, `<`, `>` escaped, characters XML cannot
/// carry dropped.
void append_xml_text(std::string& out, std::string_view text);

/// Appends `text` as a double-quoted attribute value: element content's escapes plus `"`;
/// tabs and line ends become spaces so they survive attribute normalisation as written.
void append_xml_attribute(std::string& out, std::string_view text);

}  // namespace quillo::docx
