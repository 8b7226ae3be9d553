/*
 * Resolves the fill, label and inverse colours for a numbered section and for a mind map root from
 * a diagram's theme and settings. For the section colours, `derived_base_colours` is tried first;
 * it gives a result only when the theme is "base" and a primary colour is set. Otherwise the fixed
 * per-theme table is used, looked up by theme name. Either way, each of the three colours can then
 * be replaced by its own `cScale` setting. The root colours follow the same pattern and take their
 * inverse colour from section 0's resolved set. `brightened` is separate and scales the channels
 * of a hex colour.
 */
#include "section_colours.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "../source/settings.hpp"
#include "../source/text_util.hpp"
#include "hsl_colour.hpp"

namespace quillo::mermaid {
namespace {

using Scale = std::array<std::string_view, kSectionColourCount>;

// One theme's three parallel scales: entries at the same index, section mod 12, form one colour
// set.
struct ThemeScale {
  std::string_view theme;
  Scale fill;
  Scale label;
  Scale inverse;
};

// The values Mermaid's theme files compute for their default variables (the classic themes
// darken the hue-turned primary colour twice, once per colour update).
constexpr std::array kScales = {
    ThemeScale{"default",
               {"#8686ff", "#ffff78", "#d7ff86", "#c386ff", "#ff86ff", "#ff86c6", "#ff8686", "#ffc686", "#c6ff86",
                "#86ffc6", "#86ffff", "#86c6ff"},
               {"#ffffff", "#000000", "#000000", "#ffffff", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000",
                "#000000"},
               {"#ffffb9", "#ababff", "#cfb9ff", "#daffb9", "#b9ffb9", "#b9ffda", "#b9ffff", "#b9daff", "#dab9ff",
                "#ffb9da", "#ffb9b9", "#ffdab9"}},
    ThemeScale{"neutral",
               {"#555555", "#f4f4f4", "#555555", "#bbbbbb", "#777777", "#999999", "#dddddd", "#ffffff", "#dddddd",
                "#bbbbbb", "#999999", "#777777"},
               {"#f4f4f4", "#333333", "#f4f4f4", "#333333", "#333333", "#333333", "#333333", "#333333", "#333333",
                "#333333", "#333333", "#333333"},
               {"#aaaaaa", "#0b0b0b", "#aaaaaa", "#444444", "#888888", "#666666", "#222222", "#000000", "#222222",
                "#444444", "#666666", "#888888"}},
    ThemeScale{"dark",
               {"#1f2020", "#0b0000", "#4d1037", "#3f5258", "#4f2f1b", "#6e0a0a", "#3b0048", "#995a01", "#154706",
                "#161722", "#00296f", "#01629c"},
               {"#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3",
                "#d3d3d3", "#d3d3d3", "#d3d3d3", "#d3d3d3"},
               {"#e0dfdf", "#f4ffff", "#b2efc8", "#c0ada7", "#b0d0e4", "#91f5f5", "#c4ffb7", "#66a5fe", "#eab8f9",
                "#e9e8dd", "#ffd690", "#fe9d63"}},
    ThemeScale{"forest",
               {"#a5ce48", "#8bff4c", "#bbdb6e", "#61ce48", "#48ce71", "#48ceb5", "#48a5ce", "#4861ce", "#b548ce",
                "#ce4861", "#ce7148", "#ceb548"},
               {"#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000",
                "#000000"},
               {"#9070d9", "#d27fff", "#ae97e5", "#c570d9", "#d970b9", "#d97084", "#d99070", "#d9c570", "#84d970",
                "#70d9c5", "#70b9d9", "#7084d9"}},
    ThemeScale{"base",
               {"#ffcb5e", "#cb5eff", "#77a3ff", "#e3ff5e", "#92ff5e", "#5eff7a", "#5effcb", "#5ee3ff", "#bfbfbf",
                "#ff5ee3", "#ff5e92", "#ff7a5e"},
               {"#333333", "#333333", "#333333", "#333333", "#333333", "#333333", "#333333", "#333333", "#333333",
                "#333333", "#333333", "#333333"},
               {"#0034a1", "#34a100", "#885c00", "#1c00a1", "#6d00a1", "#a10085", "#a10034", "#a11c00", "#404040",
                "#00a11c", "#00a16d", "#0085a1"}},
};

// The base theme is the one meant for customising: given a `primaryColor`, Mermaid derives the
// whole scale from it (and from `secondaryColor` and `tertiaryColor`, themselves derived from
// the primary colour unless given), turning the hue and darkening each colour by 25 points of
// lightness. Colours are HSL here, as in Mermaid's colour library; each step there returns a
// colour string, so a colour that reaches full lightness becomes plain white.
Hsl adjusted(Hsl colour, double hue, double lightness) {
  // The hue is added without wrapping, and lightness is clamped to 0..100; for example, lightness
  // 90 plus 25 gives 100.
  Hsl out{colour.h + hue, colour.s, std::clamp(colour.l + lightness, 0.0, 100.0)};
  // At either lightness extreme, hue and saturation are zeroed, so a clamped colour becomes a pure
  // grey that later steps cannot recolour.
  if (out.l == 100 || out.l == 0) out.s = 0, out.h = 0;
  return out;
}

// A negative amount lightens instead; `root_colours` uses this in dark mode.
Hsl darkened(Hsl colour, double amount) { return adjusted(colour, 0, -amount); }

// Only a setting whose trimmed value is exactly "true" turns dark mode on; an absent or any other
// value means light.
bool dark_mode(const DiagramConfig& config) {
  const auto found = config.settings.find("themeVariables.darkMode");
  return found != config.settings.end() && trim(found->second) == "true";
}

// The primary colour the base theme derives from, when the diagram sets one.
std::optional<Hsl> base_primary(const DiagramConfig& config) {
  // Derivation applies only to the "base" theme, and only when `theme_hex_colour` yields a colour
  // for `primaryColor`.
  if (config.theme != "base") return std::nullopt;
  return theme_hex_colour(config, "primaryColor");
}

// Text on the scale: the first of Mermaid's chain of label colours that is given.
std::string label_colour(const DiagramConfig& config) {
  // The names are checked in order and the first non-blank value wins; it is returned trimmed.
  for (std::string_view name : {"scaleLabelColor", "labelTextColor", "actorTextColor", "primaryTextColor"}) {
    const auto found = config.settings.find("themeVariables." + std::string(name));
    if (found != config.settings.end() && !trim(found->second).empty()) return std::string(trim(found->second));
  }
  // With none of the names set, the fallback depends only on dark mode.
  return dark_mode(config) ? "#eeeeee" : "#333333";
}

// Returns nullopt when there is no base primary colour, which tells the caller to use the fixed
// table.
std::optional<ConfiguredSectionColours> derived_base_colours(const DiagramConfig& config, std::size_t section) {
  const auto primary = base_primary(config);
  if (!primary) return std::nullopt;
  // The slot repeats every 12 sections; for example, section 14 uses slot 2, the tertiary colour.
  const std::size_t i = section % kSectionColourCount;
  Hsl colour;
  // Slots 1 and 2 take `secondaryColor` or `tertiaryColor` when set. Otherwise they are derived
  // from the primary colour by a -120 hue turn, or by a 180 turn plus 5 lightness.
  if (i == 1) {
    colour = theme_hex_colour(config, "secondaryColor").value_or(adjusted(*primary, -120, 0));
  } else if (i == 2) {
    colour = theme_hex_colour(config, "tertiaryColor").value_or(adjusted(*primary, 180, 5));
  } else {
    // Slot 8 adds 150 lightness, which `adjusted` clamps to 100 and turns grey. After the 25-point
    // darkening below, it becomes a grey at lightness 75, whatever the primary colour.
    constexpr std::array<double, kSectionColourCount> kHueTurns = {0, 0, 0, 30, 60, 90, 120, 150, 210, 270, 300, 330};
    colour = adjusted(*primary, kHueTurns[i], i == 8 ? 150 : 0);
  }
  // Dark mode darkens by 75 instead of 25. The inverse colour is computed from this darkened
  // colour.
  colour = darkened(colour, dark_mode(config) ? 75 : 25);
  // The label colour does not depend on the section; every derived slot shares it.
  return ConfiguredSectionColours{hex_colour(colour), label_colour(config), inverted_colour(colour)};
}

}  // namespace

SectionColours section_colours(std::string_view theme_name, std::size_t section) {
  // The first entry is the fallback for unknown theme names.
  const ThemeScale* scale = &kScales.front();
  for (const ThemeScale& candidate : kScales) {
    if (candidate.theme == theme_name) scale = &candidate;
  }
  // Section 12 maps back to index 0 and reuses the first set.
  const std::size_t i = section % kSectionColourCount;
  return {scale->fill[i], scale->label[i], scale->inverse[i]};
}

RootColours root_colours(std::string_view theme_name) {
  // The root colours are fixed per theme; any unlisted name gets the last pair.
  if (theme_name == "base") return {"#ffcb5e", "#333333"};
  if (theme_name == "dark") return {"#797d7d", "#2c2c2c"};
  if (theme_name == "forest") return {"#9bc834", "#ffffff"};
  if (theme_name == "neutral") return {"#b4b4b4", "#333333"};
  return {"#0000ec", "#ffffff"};
}

// The setting suffix is the slot, not the raw section; for example, section 13 reads `cScale1`,
// `cScaleLabel1` and `cScaleInv1`.
ConfiguredSectionColours section_colours(const DiagramConfig& config, std::size_t section) {
  const std::string n = std::to_string(section % kSectionColourCount);
  ConfiguredSectionColours theme;
  // A colour derived from `primaryColor` takes precedence over the theme table.
  if (auto derived = derived_base_colours(config, section)) {
    theme = std::move(*derived);
  } else {
    const SectionColours table = section_colours(config.theme, section);
    theme = {std::string(table.fill), std::string(table.label), std::string(table.inverse)};
  }
  // Each colour is overridden separately, so setting only `cScale<n>` leaves the derived label and
  // inverse colours in place.
  return {colour_setting(config, "themeVariables.cScale" + n, theme.fill),
          colour_setting(config, "themeVariables.cScaleLabel" + n, theme.label),
          colour_setting(config, "themeVariables.cScaleInv" + n, theme.inverse)};
}

ConfiguredSectionColours root_colours(const DiagramConfig& config) {
  const RootColours table = root_colours(config.theme);
  std::string fill(table.fill), label(table.label);
  if (const auto primary = base_primary(config)) {
    // In dark mode the -25 passed here lightens the primary colour by 25 instead of darkening it.
    fill = hex_colour(darkened(*primary, dark_mode(config) ? -25 : 25));
    // In dark mode the root label is fixed to "black", ignoring the label colour chain.
    label = dark_mode(config) ? "black" : label_colour(config);
  }
  // The inverse colour comes from section 0's resolved set, so `cScaleInv0` also changes the root.
  return {colour_setting(config, "themeVariables.git0", fill),
          colour_setting(config, "themeVariables.gitBranchLabel0", label),
          section_colours(config, 0).inverse};
}

std::string brightened(std::string_view hex, double factor) {
  // Only the seven-character "#rrggbb" form is processed; "#abc", names and other forms come back
  // as given.
  if (hex.size() != 7 || hex.front() != '#') return std::string(hex);
  std::string out = "#";
  for (std::size_t i = 1; i < 7; i += 2) {
    unsigned channel = 0;
    // Each channel is two hex digits parsed in base 16; an invalid digit returns the input
    // unchanged.
    const auto [end, status] = std::from_chars(hex.data() + i, hex.data() + i + 2, channel, 16);
    if (status != std::errc() || end != hex.data() + i + 2) return std::string(hex);
    // Channels are rounded and clamped. For example, 0x80 × 1.5 = 192 gives "c0", and 0xff × 2 =
    // 510 clamps to 255, giving "ff".
    const auto scaled = unsigned(std::clamp(std::lround(double(channel) * factor), 0L, 255L));
    constexpr std::string_view kDigits = "0123456789abcdef";
    // The output is always lowercase, even when the input used uppercase digits.
    out += kDigits[scaled >> 4];
    out += kDigits[scaled & 15];
  }
  return out;
}

}  // namespace quillo::mermaid
