#pragma once
// `classDef`, `style` and `:::` declarations of class, state and entity-relationship diagrams:
// the few CSS properties Mermaid users set on boxes, with values safe to put in SVG attributes.

#include <map>
#include <string>
#include <string_view>

namespace quillo::mermaid {

using StyleMap = std::map<std::string, std::string>;

/// Reads "fill:#f96,stroke:#333,stroke-width:4px"; unknown properties and values holding
/// anything but colour, length and keyword characters (no url(), quotes or markup) are dropped.
StyleMap parse_style_declarations(std::string_view text);

/// True for a value made only of colour, length and keyword characters (no url(), quotes or
/// markup), safe to put in an SVG presentation attribute.
bool safe_style_value(std::string_view value);

/// `style`'s value for `property`, or `fallback`.
std::string_view style_or(const StyleMap& style, const std::string& property, std::string_view fallback);

/// Merges `extra` over `base` (later declarations win, as in CSS).
void merge_style(StyleMap& base, const StyleMap& extra);

/// `style` with a numeric `opacity` folded into `fill-opacity` and `stroke-opacity`. librsvg
/// draws an element with `opacity` through a scratch surface as large as the whole picture,
/// so hundreds of shapes styled that way would take seconds; a single shape looks the same
/// either way.
StyleMap with_paint_opacity(const StyleMap& style);

}  // namespace quillo::mermaid
