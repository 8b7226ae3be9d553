/*
 * Maps a theme name to its fixed colour set, found by exact match in a small table whose first
 * entry, "default", serves for any other name.
 */
#include "theme.hpp"

#include <array>

namespace quillo::mermaid::theme {
namespace {

// Colour values as Mermaid's theme files compute them for the default variables.
constexpr std::array kThemes = {
    Theme{"default", "#ECECFF", "#9370DB", "#333333", "#333333", "#ffffde", "#aaaa33", "#e8e8e8", "#333333"},
    Theme{"neutral", "#eeeeee", "#999999", "#333333", "#666666", "#f4f4f4", "#bbbbbb", "#ffffff", "#333333"},
    Theme{"dark", "#1f2020", "#cccccc", "#cccccc", "#d3d3d3", "#302f3c", "#ffffff", "#585858", "#cccccc"},
    Theme{"forest", "#cde498", "#13540c", "#000000", "#008000", "#cdffb2", "#6eaa49", "#e8e8e8", "#333333"},
    Theme{"base", "#fff4dd", "#f9b44a", "#333333", "#333333", "#fff9ee", "#e5c68a", "#e8e8e8", "#333333"},
};

}  // namespace

// A linear scan with case-sensitive comparison, so "Default" falls back to the first entry.
const Theme& find_theme(std::string_view name) {
  for (const Theme& theme : kThemes) {
    if (theme.name == name) return theme;
  }
  return kThemes.front();
}

}  // namespace quillo::mermaid::theme
