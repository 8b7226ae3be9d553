// Mermaid's Git colours per theme. Its themes derive them from the primary colour with hue
// turns and darkening (the default theme darkens twice, as its colours are computed twice);
// these are the results. `themeVariables` may replace any of them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "../draw/hsl_colour.hpp"
#include "../source/text_util.hpp"
#include "scene.hpp"

namespace quillo::mermaid::git {
namespace {

// One row of the built-in table: `lane`, `highlight` and `branch_label` are indexed by lane
// number, and every field is a view of a string literal that palette_for copies into the Palette's
// own strings.
struct ThemeColours {
  std::string_view name;
  std::array<std::string_view, kLaneColours> lane, highlight, branch_label;
  std::string_view inner, lane_line, text, cherry_pick_mark;
  std::string_view commit_label, commit_label_background, tag_label, tag_label_background, tag_label_border;
};

// palette_for matches `config.theme` against `name` exactly and falls back to the first row, so
// the default theme must stay first; the base row's values stand only until derive_base_colours
// recomputes them from a given `primaryColor`.
constexpr std::array kThemes = {
    ThemeColours{"default",
                 {"#0000ec", "#dede00", "#a2ec00", "#007dec", "#00ecec", "#00ec7d", "#ec00ec", "#ec0000"},
                 {"#121200", "#0000a1", "#2e0092", "#924500", "#920000", "#920045", "#009200", "#009292"},
                 {"#ffffff", "black", "black", "#ffffff", "black", "black", "black", "black"},
                 "#ECECFF", "#333333", "#333", "#fff",
                 "#000021", "#ffffde", "#131300", "#ECECFF", "#c7c7f1"},
    ThemeColours{"base",
                 {"#ffcb5d", "#cb5dff", "#77a4ff", "#ff7a5d", "#ff5d92", "#ff5de2", "#92ff5d", "#5dffcb"},
                 {"#0034a2", "#34a200", "#885b00", "#0085a2", "#00a26d", "#00a21d", "#6d00a2", "#a20034"},
                 {"#333", "#333", "#333", "#333", "#333", "#333", "#333", "#333"},
                 "#fff4dd", "#0b0b0b", "#333", "#fff",
                 "#0b2200", "#f4ddff", "#333", "#fff4dd", "#eedebb"},
    ThemeColours{"forest",
                 {"#9bc834", "#7aff33", "#b1d55a", "#c8ab34", "#c86134", "#c83452", "#34c861", "#349bc8"},
                 {"#6437cb", "#8500cc", "#4e2aa5", "#3754cb", "#379ecb", "#37cbad", "#cb379e", "#cb6437"},
                 {"#ffffff", "black", "black", "#ffffff", "black", "black", "black", "black"},
                 "#cde498", "#000000", "#333", "#fff",
                 "#32004d", "#cdffb2", "#321b67", "#cde498", "#abb594"},
    ThemeColours{"dark",
                 {"#797d7d", "#a12273", "#6a8993", "#9b5c35", "#cc1212", "#65007b", "#cc7801", "#31a50e"},
                 {"#868282", "#5edd8c", "#95766c", "#64a3ca", "#33eded", "#9aff84", "#3387fe", "#ce5af1"},
                 {"#2c2c2c", "lightgrey", "lightgrey", "#2c2c2c", "lightgrey", "lightgrey", "lightgrey", "lightgrey"},
                 "#1f2020", "lightgrey", "#ccc", "#000000",
                 "#b8b6b6", "#474949", "#e0dfdf", "#1f2020", "#cccccc"},
    ThemeColours{"neutral",
                 {"#b4b4b4", "#555555", "#bbbbbb", "#777777", "#999999", "#dddddd", "#ffffff", "#dddddd"},
                 {"#4b4b4b", "#aaaaaa", "#444444", "#888888", "#666666", "#222222", "#000000", "#222222"},
                 {"#333", "white", "#333", "white", "#333", "#333", "#333", "#333"},
                 "#eee", "#666", "#333", "#fff",
                 "#030303", "#fcfcfc", "#111111", "#eee", "#d4d4d4"},
};

// Only colour syntax goes into the SVG: a hex colour, a colour name, or rgb()/hsl() of numbers.
bool is_colour(std::string_view value) {
  // Bounding the size first keeps every scan short, and the non-empty check is what lets `front()`
  // and `back()` below be read.
  if (value.empty() || value.size() > 64) return false;
  // A hex colour is `#` plus 3, 4, 6 or 8 hex digits: `#abc` (size 4) passes, `#abcde` (size 6)
  // fails.
  if (value.front() == '#') {
    return (value.size() == 4 || value.size() == 5 || value.size() == 7 || value.size() == 9) &&
           std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  // Any run of letters counts as a colour name; it is not checked against a list, so `xyz` passes
  // as well as `red`.
  if (std::all_of(value.begin(), value.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
    return true;
  }
  const std::size_t open = value.find('(');
  if (open == std::string_view::npos || value.back() != ')') return false;
  const std::string_view function = value.substr(0, open);
  // The function name must be exactly one of these four, with nothing between it and `(`, so `rgb
  // (1,2,3)` fails.
  if (function != "rgb" && function != "rgba" && function != "hsl" && function != "hsla") return false;
  // Between the parentheses only digits, `.`, `,`, `%`, spaces and `-` may appear: `rgb(10, 20,
  // 30)` passes, `rgb(var(--x))` fails.
  return std::all_of(value.begin() + std::ptrdiff_t(open) + 1, value.end() - 1, [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '%' || c == ' ' || c == '-';
  });
}

// Replaces `colour` with the trimmed `themeVariables.<name>`; a missing key or a value is_colour
// rejects leaves the theme's colour in place, with no diagnostic.
void override_colour(const DiagramConfig& config, const std::string& name, std::string& colour) {
  const auto found = config.settings.find("themeVariables." + name);
  if (found == config.settings.end()) return;
  const std::string_view value = trim(found->second);
  if (is_colour(value)) colour = std::string(value);
}

void override_size(const DiagramConfig& config, const std::string& name, double& size) {
  const auto found = config.settings.find("themeVariables." + name);
  if (found == config.settings.end()) return;
  const std::string& text = found->second;
  double value = 0;
  // `end` marks where the number stopped; the rest must be empty or `px`, and the size is clamped
  // to 1–100: `14px` gives 14, `250` gives 100, while `12em` and `nan` change nothing.
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || !std::isfinite(value)) return;
  const std::string_view unit(end, text.data() + text.size());
  if (unit.empty() || unit == "px") size = std::clamp(value, 1.0, 100.0);
}

// Every hex_colour and inverted_colour call in this file passes this same value.
constexpr HalfChannels kGitHalves = HalfChannels::kAsComputed;

Hsl adjust(Hsl colour, double hue, double saturation, double lightness) {
  // Hue is added with no wrap here; saturation and lightness are clamped, so lightness 20 adjusted
  // by -25 gives 0, not -5.
  return {colour.h + hue, std::clamp(colour.s + saturation, 0.0, 100.0), std::clamp(colour.l + lightness, 0.0, 100.0)};
}

// The base theme is the one meant for customising: its Git colours follow a `primaryColor`
// (and `secondaryColor`, `tertiaryColor`, `primaryTextColor`) given in `themeVariables`, as
// Mermaid derives them.
void derive_base_colours(const DiagramConfig& config, Palette& palette) {
  // Branch names and tags are written in the primary text colour.
  override_colour(config, "primaryTextColor", palette.tag_label);
  // This runs before the `primaryColor` check, so branch labels follow the text colour even when
  // no primary colour is given.
  for (std::string& colour : palette.branch_label) colour = palette.tag_label;
  const auto primary = theme_hex_colour(config, "primaryColor");
  // Without a hex `primaryColor` the base row's table colours stay, apart from the labels set
  // above.
  if (!primary) return;
  // Missing secondary and tertiary colours come from the primary: turned -120 degrees, and turned
  // 180 degrees with lightness +5.
  const Hsl secondary = theme_hex_colour(config, "secondaryColor").value_or(adjust(*primary, -120, 0, 0));
  const Hsl tertiary = theme_hex_colour(config, "tertiaryColor").value_or(adjust(*primary, 180, 0, 5));
  // Lane colours 0 to 2 are the primary, secondary and tertiary; the rest are the primary turned
  // by -30, -60, -90, 60 and 120 degrees.
  const std::array<Hsl, kLaneColours> bases = {*primary,
                                               secondary,
                                               tertiary,
                                               adjust(*primary, -30, 0, 0),
                                               adjust(*primary, -60, 0, 0),
                                               adjust(*primary, -90, 0, 0),
                                               adjust(*primary, 60, 0, 0),
                                               adjust(*primary, 120, 0, 0)};
  for (std::size_t i = 0; i < kLaneColours; ++i) {
    // Each lane is its base darkened by 25 lightness points, and its highlight is the inverse of
    // that darkened colour, so the pair stays matched when a base changes.
    const Hsl lane = adjust(bases[i], 0, 0, -25);
    palette.lane[i] = hex_colour(lane, kGitHalves);
    palette.highlight[i] = inverted_colour(lane, kGitHalves);
  }
  // Tag backgrounds share the primary itself; the border is the primary with 40 less saturation
  // and 10 less lightness, and commit labels sit on the secondary with its inverse as text.
  palette.inner = hex_colour(*primary, kGitHalves);
  palette.tag_label_background = palette.inner;
  palette.tag_label_border = hex_colour(adjust(*primary, 0, -40, -10), kGitHalves);
  palette.commit_label_background = hex_colour(secondary, kGitHalves);
  palette.commit_label = inverted_colour(secondary, kGitHalves);
}

}  // namespace

Palette palette_for(const DiagramConfig& config) {
  // The loop does not stop at a match and starts from the first row, so an unknown or empty theme
  // name gets the default colours.
  const ThemeColours* colours = &kThemes.front();
  for (const ThemeColours& theme : kThemes) {
    if (theme.name == config.theme) colours = &theme;
  }
  Palette palette;
  for (std::size_t i = 0; i < kLaneColours; ++i) {
    palette.lane[i] = colours->lane[i];
    palette.highlight[i] = colours->highlight[i];
    palette.branch_label[i] = colours->branch_label[i];
  }
  palette.inner = colours->inner;
  palette.lane_line = colours->lane_line;
  palette.text = colours->text;
  // A cherry-pick's circle has no colour class of its own, so it takes the diagram's text fill.
  palette.cherry_pick = colours->text;
  palette.cherry_pick_mark = colours->cherry_pick_mark;
  palette.commit_label = colours->commit_label;
  palette.commit_label_background = colours->commit_label_background;
  palette.tag_label = colours->tag_label;
  palette.tag_label_background = colours->tag_label_background;
  palette.tag_label_border = colours->tag_label_border;
  // Derivation comes before the explicit overrides below, so a given `git3`, `tagLabelBorder` and
  // the like still wins over a derived colour.
  if (colours->name == "base") derive_base_colours(config, palette);
  for (std::size_t i = 0; i < kLaneColours; ++i) {
    // Keys are numbered by lane, `git0`, `gitInv0`, `gitBranchLabel0` and up, each checked on its
    // own.
    override_colour(config, "git" + std::to_string(i), palette.lane[i]);
    override_colour(config, "gitInv" + std::to_string(i), palette.highlight[i]);
    override_colour(config, "gitBranchLabel" + std::to_string(i), palette.branch_label[i]);
  }
  // `primaryColor` sets the inner colour for every theme here, but only when it passes is_colour;
  // the base derivation above reads it through theme_hex_colour instead.
  override_colour(config, "primaryColor", palette.inner);
  override_colour(config, "commitLineColor", palette.lane_line);
  override_colour(config, "commitLabelColor", palette.commit_label);
  override_colour(config, "commitLabelBackground", palette.commit_label_background);
  override_colour(config, "tagLabelColor", palette.tag_label);
  override_colour(config, "tagLabelBackground", palette.tag_label_background);
  override_colour(config, "tagLabelBorder", palette.tag_label_border);
  override_size(config, "commitLabelFontSize", palette.commit_label_font_size);
  override_size(config, "tagLabelFontSize", palette.tag_label_font_size);
  return palette;
}

}  // namespace quillo::mermaid::git
