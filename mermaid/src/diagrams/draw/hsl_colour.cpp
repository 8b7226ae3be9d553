/*
 * Converts colours between hex strings, HSL and 0..255 RGB channels. parse_hex_colour turns `#rgb`
 * or `#rrggbb` into HSL, with hue in degrees and saturation and lightness in percent. to_rgb turns
 * HSL back into channels, and the HalfChannels value chooses how a channel at exactly .5 rounds.
 * hex_colour and inverted_colour format those channels. theme_hex_colour feeds a `themeVariables.`
 * setting through the same parser.
 */
#include "hsl_colour.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "../source/text_util.hpp"

namespace quillo::mermaid {

std::optional<Hsl> parse_hex_colour(std::string_view text) {
  if (text.size() != 4 && text.size() != 7) return std::nullopt;
  if (text.front() != '#') return std::nullopt;
  double rgb[3];
  for (std::size_t i = 0; i < 3; ++i) {
    // The short form doubles each digit, so "#f80" reads as "ff", "88", "00".
    const std::string digits = text.size() == 4 ? std::string(2, text[1 + i]) : std::string(text.substr(1 + 2 * i, 2));
    unsigned value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
    // Both characters must be hex digits; "#1g2" fails here.
    if (status != std::errc() || end != digits.data() + 2) return std::nullopt;
    rgb[i] = value / 255.0;
  }
  const double high = std::max({rgb[0], rgb[1], rgb[2]});
  const double low = std::min({rgb[0], rgb[1], rgb[2]});
  Hsl hsl;
  hsl.l = (high + low) / 2 * 100;
  // A grey keeps hue and saturation at 0; "#808080" gives only l ≈ 50.2.
  if (high == low) return hsl;
  const double delta = high - low;
  hsl.s = (hsl.l > 50 ? delta / (2 - high - low) : delta / (high + low)) * 100;
  if (high == rgb[0]) {
    // Adding 6 keeps the hue positive when green is below blue: "#ff00ff" gives (0 - 1) / 1 + 6 =
    // 5, which is 300°.
    hsl.h = (rgb[1] - rgb[2]) / delta + (rgb[1] < rgb[2] ? 6 : 0);
  } else if (high == rgb[1]) {
    hsl.h = (rgb[2] - rgb[0]) / delta + 2;
  } else {
    hsl.h = (rgb[0] - rgb[1]) / delta + 4;
  }
  hsl.h *= 60;
  return hsl;
}

std::array<int, 3> to_rgb(Hsl colour, HalfChannels halves) {
  // The double fmod wraps any hue into [0, 360), including negatives: -30 becomes 330.
  const double h = std::fmod(std::fmod(colour.h, 360) + 360, 360) / 360;
  const double s = std::clamp(colour.s, 0.0, 100.0) / 100;
  const double l = std::clamp(colour.l, 0.0, 100.0) / 100;
  const auto channel = [&](double t) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    // The ±1/3 offsets for red and blue can step outside [0, 1], so t is wrapped back once.
    t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  // A hair above the exact value, so channels that land on .5 round up despite float error.
  const double hair = halves == HalfChannels::kRoundUp ? 1e-9 : 0;
  // lround rounds halves away from zero, and the clamp keeps channels within 0..255.
  const auto round = [hair](double v) { return static_cast<int>(std::clamp(std::lround(v * 255 + hair), 0L, 255L)); };
  return {round(channel(h + 1.0 / 3)), round(channel(h)), round(channel(h - 1.0 / 3))};
}

std::string hex_colour(const std::array<int, 3>& rgb) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out = "#";
  for (int value : rgb) {
    // The high nibble is written first, then the low one; this expects values in 0..255.
    out += kDigits[std::size_t(value) >> 4];
    out += kDigits[std::size_t(value) & 15];
  }
  return out;
}

std::string inverted_colour(Hsl colour, HalfChannels halves) {
  std::array<int, 3> rgb = to_rgb(colour, halves);
  // The inversion works on the rounded RGB channels, not in HSL.
  for (int& value : rgb) value = 255 - value;
  return hex_colour(rgb);
}

std::optional<Hsl> theme_hex_colour(const DiagramConfig& config, std::string_view name) {
  const auto found = config.settings.find("themeVariables." + std::string(name));
  if (found == config.settings.end()) return std::nullopt;
  // The value is trimmed before parsing; an unset key and a non-hex value both give nullopt.
  return parse_hex_colour(trim(found->second));
}

}  // namespace quillo::mermaid
