#pragma once
// Mermaid's themes: the colours and fonts diagrams are drawn with.

#include <string_view>

namespace quillo::mermaid::theme {

// Mermaid's own family list; fontconfig picks the first installed face for both the text
// measurement and librsvg, so measured boxes fit the drawn text.
inline constexpr std::string_view kDefaultFontFamily = "\"trebuchet ms\", verdana, arial, sans-serif";
inline constexpr double kFontSize = 16;
// Mermaid's HTML labels use line-height 1.5.
inline constexpr double kLineHeight = 24;

struct Theme {
  std::string_view name;
  std::string_view node_fill;
  std::string_view node_stroke;
  std::string_view text;
  std::string_view line;
  std::string_view cluster_fill;
  std::string_view cluster_stroke;
  std::string_view edge_label_background;
  std::string_view title;
};

/// The theme called `name` ("default", "neutral", "dark", "forest", "base"); unknown names
/// give the default theme, as Mermaid does.
const Theme& find_theme(std::string_view name);

}  // namespace quillo::mermaid::theme
