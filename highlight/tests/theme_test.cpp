/*
 * Checks how theme rules resolve for a token's scope list. The shared JSON theme is parsed once
 * per case. A helper replays how a token gets its style: it walks the scopes outermost first,
 * matches each nested path, and layers any set font style, foreground or background over the theme
 * defaults before turning the attributes into a Style. A last test requires parse to refuse
 * documents without a rule list or with broken JSON.
 */
#include "theme.hpp"

#include <gtest/gtest.h>

namespace quillo::highlight {
namespace {

// Matches `scopes` (outermost first) and returns the resolved style, as a token would get it.
Style style_for(const Theme& theme, std::vector<std::string> scopes) {
  // The vector is sized up front and never resized, so each view's parent pointer to path[i - 1]
  // stays valid while the loop runs.
  std::vector<ScopePathView> path(scopes.size());
  ThemeAttributes attributes = theme.defaults();
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    path[i] = ScopePathView{scopes[i], i ? &path[i - 1] : nullptr};
    // A deeper match overwrites a shallower one field by field, and a field the match leaves unset
    // keeps what outer scopes or the defaults gave.
    if (auto m = theme.match(path[i])) {
      if (m->font_style != kFontStyleNotSet) attributes.font_style = m->font_style;
      if (m->foreground) attributes.foreground = m->foreground;
      if (m->background) attributes.background = m->background;
    }
  }
  return theme.style_of(attributes);
}

Theme parse(const char* json) {
  auto theme = Theme::parse("test", json);
  EXPECT_TRUE(theme.has_value()) << theme.error();
  return *theme;
}

// The first rule, having no scope, supplies the defaults (#111111 on #FFFFFF). The others exercise
// dotted prefixes, parent selectors, comma and array scope lists, an alpha channel, a three-digit
// colour and a colour that cannot be read.
constexpr const char* kTheme = R"j({"tokenColors": [
  {"settings": {"foreground": "#111111", "background": "#FFFFFF"}},
  {"scope": "keyword", "settings": {"foreground": "#aa0000", "fontStyle": "bold"}},
  {"scope": "keyword.control", "settings": {"foreground": "#bb0000"}},
  {"scope": "source.python keyword", "settings": {"fontStyle": "italic"}},
  {"scope": "string, constant.numeric", "settings": {"foreground": "#00aa00"}},
  {"scope": "meta.block string", "settings": {"foreground": "#0000aa"}},
  {"scope": "meta meta.block string", "settings": {"foreground": "#0000bb"}},
  {"scope": "comment", "settings": {"foreground": "#999999", "fontStyle": "italic"}},
  {"scope": "comment.line", "settings": {"fontStyle": "regular"}},
  {"scope": "markup", "settings": {"foreground": "#12345680"}},
  {"scope": "invalid", "settings": {"foreground": "not a colour"}},
  {"scope": ["entity.a", "entity.b"], "settings": {"foreground": "#abc"}}
]})j";

struct MatchCase {
  const char* name;
  std::vector<std::string> scopes;
  Color foreground;
  std::uint8_t font_style;
};

class ThemeMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(ThemeMatch, GivesTheMostSpecificRule) {
  Theme theme = parse(kTheme);
  Style style = style_for(theme, GetParam().scopes);
  EXPECT_EQ(style.foreground, GetParam().foreground);
  EXPECT_EQ(style.font_style, GetParam().font_style);
}

// In the expected values, a more specific rule's foreground wins. A rule that sets no font style
// leaves the style from the broader "keyword" rule, as in source.python keyword.control giving
// #bb0000 with bold. Font style "regular" clears an inherited italic to 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ThemeMatch,
    testing::Values(
        MatchCase{"defaults", {"source.c"}, {0x11, 0x11, 0x11}, 0},
        MatchCase{"prefix", {"source.c", "keyword.operator.c"}, {0xaa, 0, 0}, kBold},
        MatchCase{"deeper_prefix_wins", {"source.c", "keyword.control.c"}, {0xbb, 0, 0}, kBold},
        MatchCase{"deeper_scope_beats_parent_selector", {"source.python", "keyword.control"}, {0xbb, 0, 0}, kBold},
        MatchCase{"parent_selector", {"source.python", "keyword.other"}, {0xaa, 0, 0}, kItalic},
        MatchCase{"comma_list", {"source.c", "constant.numeric.c"}, {0, 0xaa, 0}, 0},
        MatchCase{"descendant_path", {"source.c", "meta.block.c", "x", "string.quoted"}, {0, 0, 0xaa}, 0},
        MatchCase{"more_parents_win", {"meta.fn", "meta.block.c", "string.quoted"}, {0, 0, 0xbb}, 0},
        MatchCase{"regular_clears_inherited_style", {"source.c", "comment.line.c"}, {0x99, 0x99, 0x99}, 0},
        MatchCase{"alpha", {"markup.bold"}, {0x12, 0x34, 0x56, 0x80}, 0},
        MatchCase{"invalid_colour_ignored", {"invalid.illegal"}, {0x11, 0x11, 0x11}, 0},
        MatchCase{"array_scope_and_short_colour", {"entity.b"}, {0xaa, 0xbb, 0xcc}, 0},
        MatchCase{"dot_prefix_only", {"keywords"}, {0x11, 0x11, 0x11}, 0}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The inputs are an array, an object with no tokenColors, and truncated JSON; each must give no
// theme.
TEST(Theme, RejectsDocumentsWithoutRules) {
  EXPECT_FALSE(Theme::parse("x", "[]").has_value());
  EXPECT_FALSE(Theme::parse("x", "{\"name\": 1}").has_value());
  EXPECT_FALSE(Theme::parse("x", "{").has_value());
}

}  // namespace
}  // namespace quillo::highlight
