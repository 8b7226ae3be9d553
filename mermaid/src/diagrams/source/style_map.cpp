/*
 * Parses CSS-like declaration lists into a property-to-value map, keeping only ten known paint and
 * font properties whose values use a small character set. Callers can then merge maps, with later
 * keys winning, and fold `opacity` into the two paint opacities. `safe_style_value` is the filter
 * that both the parser and the colour setting reader apply.
 */
#include "style_map.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "text_util.hpp"

namespace quillo::mermaid {
namespace {

constexpr std::array<std::string_view, 10> kProperties = {
    "fill", "stroke", "stroke-width", "stroke-dasharray", "color", "font-weight", "font-style",
    "opacity", "fill-opacity", "stroke-opacity"};
constexpr std::size_t kMaxValueBytes = 64;

}  // namespace

bool safe_style_value(std::string_view value) {
  // Any "url" substring is refused wherever it appears. The allowed bytes below exclude quotes,
  // colons, semicolons and angle brackets, so "rgb(1,2,3)" passes and "red;x" does not.
  if (value.empty() || value.size() > kMaxValueBytes || value.find("url") != std::string_view::npos) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("#.,%() -").find(c) != std::string_view::npos;
  });
}

StyleMap parse_style_declarations(std::string_view text) {
  StyleMap style;
  int depth = 0;
  std::size_t start = 0;
  // Runs one step past the end and treats that position as a ',' so the last declaration is
  // flushed too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    // Commas and semicolons inside parentheses do not split, so "fill:rgb(1,2,3);stroke:#333"
    // yields two declarations; a stray ')' never takes depth below zero.
    if ((c != ',' && c != ';') || depth > 0) continue;
    const std::string_view declaration = trim(text.substr(start, i - start));
    start = i + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view property = trim(declaration.substr(0, colon));
    std::string_view value = trim(declaration.substr(colon + 1));
    // A trailing "!important" (10 bytes) is cut off and the value trimmed again.
    if (value.ends_with("!important")) value = trim(value.substr(0, value.size() - 10));
    if (std::find(kProperties.begin(), kProperties.end(), property) == kProperties.end()) continue;
    // A repeated property keeps its last safe value; an unsafe value leaves any earlier one in
    // place.
    if (safe_style_value(value)) style[std::string(property)] = std::string(value);
  }
  return style;
}

std::string_view style_or(const StyleMap& style, const std::string& property, std::string_view fallback) {
  const auto found = style.find(property);
  return found == style.end() ? fallback : std::string_view(found->second);
}

void merge_style(StyleMap& base, const StyleMap& extra) {
  for (const auto& [property, value] : extra) base[property] = value;
}

StyleMap with_paint_opacity(const StyleMap& style) {
  const auto found = style.find("opacity");
  if (found == style.end()) return style;
  // Accepts only a number that fills the whole string and lies in [0, 1]; anything else, such as
  // "50%", yields the fallback.
  const auto number = [](const std::string& text, double fallback) {
    double value = fallback;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 1 ? value : fallback;
  };
  const double opacity = number(found->second, -1);
  // An unreadable opacity leaves the style, `opacity` included, as it was.
  if (opacity < 0) return style;
  StyleMap folded = style;
  folded.erase("opacity");
  for (const char* key : {"fill-opacity", "stroke-opacity"}) {
    const auto own = style.find(key);
    char text[32];
    // Each paint opacity becomes `opacity` times its own value, or times 1 when that is absent or
    // unreadable: opacity 0.5 with fill-opacity 0.4 gives fill-opacity 0.2 and stroke-opacity 0.5.
    std::snprintf(text, sizeof text, "%g", opacity * (own == style.end() ? 1.0 : number(own->second, 1.0)));
    folded[key] = text;
  }
  return folded;
}

}  // namespace quillo::mermaid
