/*
 * Maps each Theme to a display name and to a CSS style sheet held as constant text.
 * render_markdown puts that sheet inside a `<style>` element ahead of the body. Each switch lets
 * Theme::Default break out to the final return, so any value not listed also gets the default name
 * and sheet.
 */
#include "quillo/render/render.hpp"

namespace quillo::render {
namespace {

// Clients compare these sheets byte for byte: keep the CR LF line ends.
constexpr std::string_view kDefaultSheet =
    "/* Quillo default theme */\r\n"
    "body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; line-height: 1.6; color: "
    "#1a1a1a; }\r\n"
    "h1, h2, h3 { font-weight: 600; }\r\n"
    "code { background: #f4f4f4; padding: 0.15em 0.3em; border-radius: 3px; font-size: 0.9em; }\r\n"
    "pre code { background: none; padding: 0; }\r\n"
    "pre { background: #f4f4f4; padding: 1rem; border-radius: 6px; overflow-x: auto; }\r\n"
    "blockquote { border-left: 4px solid #d0d7de; margin: 0; padding-left: 1rem; color: #57606a; }\r\n";

// This sheet also sets a page background. render_markdown pairs only Theme::Dark with the dark
// code colours.
constexpr std::string_view kDarkSheet =
    "/* Quillo dark theme */\r\n"
    "body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; line-height: 1.6; color: "
    "#e6edf3; background: #0d1117; }\r\n"
    "h1, h2, h3 { font-weight: 600; }\r\n"
    "code { background: #161b22; padding: 0.15em 0.3em; border-radius: 3px; font-size: 0.9em; }\r\n"
    "pre { background: #161b22; padding: 1rem; border-radius: 6px; overflow-x: auto; }\r\n"
    "blockquote { border-left: 4px solid #3d444d; margin: 0; padding-left: 1rem; color: #9198a1; }\r\n";

// Solarized sets its own heading colour, and its code is drawn with the light code colours.
constexpr std::string_view kSolarizedSheet =
    "/* Quillo solarized theme */\r\n"
    "body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; line-height: 1.6; color: "
    "#657b83; background: #fdf6e3; }\r\n"
    "h1, h2, h3 { font-weight: 600; color: #586e75; }\r\n"
    "code { background: #eee8d5; padding: 0.15em 0.3em; border-radius: 3px; font-size: 0.9em; }\r\n"
    "pre { background: #eee8d5; padding: 1rem; border-radius: 6px; overflow-x: auto; }\r\n"
    "blockquote { border-left: 4px solid #93a1a1; margin: 0; padding-left: 1rem; color: #93a1a1; }\r\n";

}  // namespace

// The switch has no default label, so the fall-through return handles Default and anything
// unlisted.
std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::Dark: return "dark";
    case Theme::Solarized: return "solarized";
    case Theme::Default: break;
  }
  return "default";
}

// Returns a view of static text, so the result outlives every call.
std::string_view theme_style_sheet(Theme theme) {
  switch (theme) {
    case Theme::Dark: return kDarkSheet;
    case Theme::Solarized: return kSolarizedSheet;
    case Theme::Default: break;
  }
  return kDefaultSheet;
}

}  // namespace quillo::render
