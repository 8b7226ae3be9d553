/*
 * Turns a colour written as #rgb, #rrggbb or one of the names in kNamed into RGB fractions,
 * converts them to HSL, lowers the lightness and converts back to a lowercase #rrggbb string.
 * read_colour is the only parser and feeds darkened, the one exported function. An unreadable
 * colour makes darkened return nullopt rather than a fallback, which leaves the choice to the
 * caller.
 */
#include "colour.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quillo::mermaid::venn {
namespace {

struct Rgb {
  double r, g, b;  // 0..1
};

// Names are looked up by exact, case-sensitive comparison, so "Red", or any name missing here, is
// unreadable.
constexpr std::array<std::pair<std::string_view, unsigned>, 48> kNamed = {{
    {"black", 0x000000},      {"white", 0xffffff},      {"red", 0xff0000},         {"green", 0x008000},
    {"blue", 0x0000ff},       {"yellow", 0xffff00},     {"orange", 0xffa500},      {"purple", 0x800080},
    {"pink", 0xffc0cb},       {"gray", 0x808080},       {"grey", 0x808080},        {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},       {"magenta", 0xff00ff},    {"lime", 0x00ff00},        {"teal", 0x008080},
    {"navy", 0x000080},       {"olive", 0x808000},      {"maroon", 0x800000},      {"silver", 0xc0c0c0},
    {"gold", 0xffd700},       {"coral", 0xff7f50},      {"salmon", 0xfa8072},      {"tomato", 0xff6347},
    {"violet", 0xee82ee},     {"orchid", 0xda70d6},     {"plum", 0xdda0dd},        {"tan", 0xd2b48c},
    {"khaki", 0xf0e68c},      {"indigo", 0x4b0082},     {"crimson", 0xdc143c},     {"beige", 0xf5f5dc},
    {"lavender", 0xe6e6fa},   {"turquoise", 0x40e0d0},  {"skyblue", 0x87ceeb},     {"lightblue", 0xadd8e6},
    {"lightgreen", 0x90ee90}, {"lightgray", 0xd3d3d3},  {"lightgrey", 0xd3d3d3},   {"lightyellow", 0xffffe0},
    {"lightpink", 0xffb6c1},  {"lightcoral", 0xf08080}, {"darkgreen", 0x006400},   {"darkblue", 0x00008b},
    {"darkred", 0x8b0000},    {"steelblue", 0x4682b4},  {"seagreen", 0x2e8b57},    {"hotpink", 0xff69b4},
}};

std::optional<Rgb> read_colour(std::string_view text) {
  unsigned value = 0;
  // A '#' string of any other length goes to the name lookup, which finds nothing and returns
  // nullopt.
  if (text.starts_with('#') && (text.size() == 4 || text.size() == 7)) {
    for (char c : text.substr(1)) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                                     : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + unsigned(digit);
      // In #rgb each digit is written twice, so "#5af" becomes 0x55aaff.
      if (text.size() == 4) value = value * 16 + unsigned(digit);
    }
  } else {
    const auto found = std::find_if(kNamed.begin(), kNamed.end(), [&](const auto& named) { return named.first == text; });
    if (found == kNamed.end()) return std::nullopt;
    value = found->second;
  }
  return Rgb{double((value >> 16) & 0xff) / 255, double((value >> 8) & 0xff) / 255, double(value & 0xff) / 255};
}

}  // namespace

std::optional<std::string> darkened(std::string_view colour, double points) {
  const auto rgb = read_colour(colour);
  if (!rgb) return std::nullopt;
  // This is HSL with hue in sixths of a turn (0..6) rather than degrees. A grey (high == low)
  // keeps hue and saturation at 0, so only its lightness changes.
  const double high = std::max({rgb->r, rgb->g, rgb->b}), low = std::min({rgb->r, rgb->g, rgb->b});
  double hue = 0, saturation = 0, lightness = (high + low) / 2;
  if (high > low) {
    const double d = high - low;
    saturation = lightness > 0.5 ? d / (2 - high - low) : d / (high + low);
    hue = high == rgb->r ? std::fmod((rgb->g - rgb->b) / d + 6, 6) : high == rgb->g ? (rgb->b - rgb->r) / d + 2 : (rgb->r - rgb->g) / d + 4;
  }
  // Worked example: "#5353ff" has lightness 169/255 ≈ 0.663, saturation 1 and hue 4. Darkening it
  // by 30 gives lightness 0.363, chroma 0.725, x 0, m 0 and sector 4, so the result is "#0000b9".
  lightness = std::clamp(lightness - points / 100, 0.0, 1.0);
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  const double x = chroma * (1 - std::abs(std::fmod(hue, 2) - 1));
  const double m = lightness - chroma / 2;
  const int sector = int(hue) % 6;
  const std::array<std::array<double, 3>, 6> parts = {{{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                                                       {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}}};
  char out[8];
  // Lightness is clamped to 0..1, which keeps every channel in 0..255. So the seven characters
  // always fit in `out` with its terminator.
  std::snprintf(out, sizeof out, "#%02x%02x%02x", int(std::lround((parts[sector][0] + m) * 255)),
                int(std::lround((parts[sector][1] + m) * 255)), int(std::lround((parts[sector][2] + m) * 255)));
  return std::string(out);
}

}  // namespace quillo::mermaid::venn
