// Mermaid's Git colours per theme. Its themes derive them from the primary colour with hue
// turns and darkening (the default theme darkens twice, as its colours are computed twice);
// these are the results. `themeVariables` may replace any of them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "../source/text_util.hpp"
#include "scene.hpp"

namespace quillo::mermaid::git {
namespace {

struct ThemeColours {
  std::string_view name;
  std::array<std::string_view, kLaneColours> lane, highlight, branch_label;
  std::string_view inner, lane_line, text, cherry_pick_mark;
  std::string_view commit_label, commit_label_background, tag_label, tag_label_background, tag_label_border;
};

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
  if (value.empty() || value.size() > 64) return false;
  if (value.front() == '#') {
    return (value.size() == 4 || value.size() == 5 || value.size() == 7 || value.size() == 9) &&
           std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  if (std::all_of(value.begin(), value.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
    return true;
  }
  const std::size_t open = value.find('(');
  if (open == std::string_view::npos || value.back() != ')') return false;
  const std::string_view function = value.substr(0, open);
  if (function != "rgb" && function != "rgba" && function != "hsl" && function != "hsla") return false;
  return std::all_of(value.begin() + std::ptrdiff_t(open) + 1, value.end() - 1, [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '%' || c == ' ' || c == '-';
  });
}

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
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || !std::isfinite(value)) return;
  const std::string_view unit(end, text.data() + text.size());
  if (unit.empty() || unit == "px") size = std::clamp(value, 1.0, 100.0);
}

// A colour in HSL as Mermaid's colour library derives theme colours: hue in degrees,
// saturation and lightness in percent.
struct Hsl {
  double h = 0, s = 0, l = 0;
};

std::optional<Hsl> parse_hex(std::string_view text) {
  if (text.size() != 4 && text.size() != 7) return std::nullopt;
  if (text.front() != '#') return std::nullopt;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const std::string digits = text.size() == 4 ? std::string(2, text[1 + i]) : std::string(text.substr(1 + 2 * i, 2));
    unsigned value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
    if (status != std::errc() || end != digits.data() + 2) return std::nullopt;
    rgb[i] = value / 255.0;
  }
  const double high = std::max({rgb[0], rgb[1], rgb[2]});
  const double low = std::min({rgb[0], rgb[1], rgb[2]});
  Hsl hsl;
  hsl.l = (high + low) / 2 * 100;
  if (high == low) return hsl;
  const double delta = high - low;
  hsl.s = (hsl.l > 50 ? delta / (2 - high - low) : delta / (high + low)) * 100;
  if (high == rgb[0]) {
    hsl.h = (rgb[1] - rgb[2]) / delta + (rgb[1] < rgb[2] ? 6 : 0);
  } else if (high == rgb[1]) {
    hsl.h = (rgb[2] - rgb[0]) / delta + 2;
  } else {
    hsl.h = (rgb[0] - rgb[1]) / delta + 4;
  }
  hsl.h *= 60;
  return hsl;
}

std::array<int, 3> to_rgb(Hsl hsl) {
  const double h = std::fmod(std::fmod(hsl.h, 360) + 360, 360) / 360;
  const double s = std::clamp(hsl.s, 0.0, 100.0) / 100;
  const double l = std::clamp(hsl.l, 0.0, 100.0) / 100;
  const auto channel = [&](double t) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return {int(std::lround(channel(h + 1.0 / 3) * 255)), int(std::lround(channel(h) * 255)),
          int(std::lround(channel(h - 1.0 / 3) * 255))};
}

std::string hex(std::array<int, 3> rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (int value : rgb) {
    out += kDigits[value / 16];
    out += kDigits[value % 16];
  }
  return out;
}

Hsl adjust(Hsl colour, double hue, double saturation, double lightness) {
  return {colour.h + hue, std::clamp(colour.s + saturation, 0.0, 100.0), std::clamp(colour.l + lightness, 0.0, 100.0)};
}

std::string inverted(Hsl colour) {
  std::array<int, 3> rgb = to_rgb(colour);
  for (int& value : rgb) value = 255 - value;
  return hex(rgb);
}

std::optional<Hsl> hex_setting(const DiagramConfig& config, const std::string& name) {
  const auto found = config.settings.find("themeVariables." + name);
  if (found == config.settings.end()) return std::nullopt;
  return parse_hex(trim(found->second));
}

// The base theme is the one meant for customising: its Git colours follow a `primaryColor`
// (and `secondaryColor`, `tertiaryColor`, `primaryTextColor`) given in `themeVariables`, as
// Mermaid derives them.
void derive_base_colours(const DiagramConfig& config, Palette& palette) {
  // Branch names and tags are written in the primary text colour.
  override_colour(config, "primaryTextColor", palette.tag_label);
  for (std::string& colour : palette.branch_label) colour = palette.tag_label;
  const auto primary = hex_setting(config, "primaryColor");
  if (!primary) return;
  const Hsl secondary = hex_setting(config, "secondaryColor").value_or(adjust(*primary, -120, 0, 0));
  const Hsl tertiary = hex_setting(config, "tertiaryColor").value_or(adjust(*primary, 180, 0, 5));
  const std::array<Hsl, kLaneColours> bases = {*primary,
                                               secondary,
                                               tertiary,
                                               adjust(*primary, -30, 0, 0),
                                               adjust(*primary, -60, 0, 0),
                                               adjust(*primary, -90, 0, 0),
                                               adjust(*primary, 60, 0, 0),
                                               adjust(*primary, 120, 0, 0)};
  for (std::size_t i = 0; i < kLaneColours; ++i) {
    const Hsl lane = adjust(bases[i], 0, 0, -25);
    palette.lane[i] = hex(to_rgb(lane));
    palette.highlight[i] = inverted(lane);
  }
  palette.inner = hex(to_rgb(*primary));
  palette.tag_label_background = palette.inner;
  palette.tag_label_border = hex(to_rgb(adjust(*primary, 0, -40, -10)));
  palette.commit_label_background = hex(to_rgb(secondary));
  palette.commit_label = inverted(secondary);
}

}  // namespace

Palette palette_for(const DiagramConfig& config) {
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
  if (colours->name == "base") derive_base_colours(config, palette);
  for (std::size_t i = 0; i < kLaneColours; ++i) {
    override_colour(config, "git" + std::to_string(i), palette.lane[i]);
    override_colour(config, "gitInv" + std::to_string(i), palette.highlight[i]);
    override_colour(config, "gitBranchLabel" + std::to_string(i), palette.branch_label[i]);
  }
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
