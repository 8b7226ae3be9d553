#pragma once
// Mermaid's colour scale (`cScale0`..`cScale11` with their label and inverse colours): the
// colours of timeline sections and mind map branches, one set per section, repeating after 12.

#include <cstddef>
#include <string>
#include <string_view>

#include "../source/preamble.hpp"

namespace quillo::mermaid {

inline constexpr std::size_t kSectionColourCount = 12;

struct SectionColours {
  std::string_view fill;     // the node's background
  std::string_view label;    // text on that background
  std::string_view inverse;  // the underline, the fill's hue turned half round
};

/// Colour set `section` (taken modulo 12) of the theme called `theme_name`; unknown themes
/// give the default theme's sets.
SectionColours section_colours(std::string_view theme_name, std::size_t section);

/// The colours of a mind map's root (Mermaid's `git0` and `gitBranchLabel0`) in `theme_name`.
struct RootColours {
  std::string_view fill;
  std::string_view label;
};
RootColours root_colours(std::string_view theme_name);

/// A colour set as a diagram's settings leave it: `section_colours(config.theme, section)`
/// with each of `themeVariables.cScale<n>`, `cScaleLabel<n>` and `cScaleInv<n>` that is given
/// (n being the set's index) in its place. Mermaid applies such overrides after deriving the
/// scale, so a given fill does not change the derived label or inverse colour.
struct ConfiguredSectionColours {
  std::string fill;
  std::string label;
  std::string inverse;
};
ConfiguredSectionColours section_colours(const DiagramConfig& config, std::size_t section);

/// `root_colours(config.theme)` with `themeVariables.git0` and `gitBranchLabel0` in place when
/// given.
ConfiguredSectionColours root_colours(const DiagramConfig& config);

/// `hex` ("#rrggbb") with every channel multiplied by `factor` and clamped, as the CSS filter
/// `brightness()` draws it; other colour forms come back unchanged.
std::string brightened(std::string_view hex, double factor);

}  // namespace quillo::mermaid
