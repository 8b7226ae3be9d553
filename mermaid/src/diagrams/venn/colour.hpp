#pragma once
// Colour arithmetic for the text drawn on a set: its circle's colour made darker in HSL.

#include <optional>
#include <string>
#include <string_view>

namespace quillo::mermaid::venn {

/// `colour` (#rgb, #rrggbb or a common CSS name) with its HSL lightness lowered by `points`
/// percentage points, as "#rrggbb"; nullopt for a colour it cannot read.
std::optional<std::string> darkened(std::string_view colour, double points);

}  // namespace quillo::mermaid::venn
