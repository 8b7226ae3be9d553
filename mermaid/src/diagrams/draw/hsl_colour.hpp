#pragma once
// Colours in HSL, as Mermaid's colour library derives theme colours: hue in degrees,
// saturation and lightness in percent. Shared by the types whose colours follow a
// `primaryColor` in the base theme.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "../source/preamble.hpp"

namespace quillo::mermaid {

struct Hsl {
  double h = 0, s = 0, l = 0;
};

/// `#rgb` or `#rrggbb`; anything else is nullopt.
std::optional<Hsl> parse_hex_colour(std::string_view text);

/// How a channel that lands on .5 rounds. Mermaid's colours reach such channels by
/// different paths: the section scales' values round them up, the Git colours' values keep
/// whichever side float error puts them on.
enum class HalfChannels { kRoundUp, kAsComputed };

/// Channels 0..255.
std::array<int, 3> to_rgb(Hsl colour, HalfChannels halves = HalfChannels::kRoundUp);

/// `#rrggbb` in lower case.
std::string hex_colour(const std::array<int, 3>& rgb);
inline std::string hex_colour(Hsl colour, HalfChannels halves = HalfChannels::kRoundUp) {
  return hex_colour(to_rgb(colour, halves));
}

/// Each channel turned to 255 minus itself.
std::string inverted_colour(Hsl colour, HalfChannels halves = HalfChannels::kRoundUp);

/// `themeVariables.<name>` when it is set to a hex colour.
std::optional<Hsl> theme_hex_colour(const DiagramConfig& config, std::string_view name);

}  // namespace quillo::mermaid
