#pragma once
// A colour theme in VS Code's format (`tokenColors`) matched the way VS Code matches it:
// a rule's last selector part against the scope being pushed, earlier parts against the
// scopes around it, the most specific rule first, unset attributes inherited from outside.

#include "quillo/highlight/highlight.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::highlight {

/// Font style bits plus "not set", as a theme rule may leave it.
inline constexpr int kFontStyleNotSet = -1;

/// Attributes one rule gives; colour ids index `Theme::colors()`, 0 means not set.
struct ThemeAttributes {
  int font_style = kFontStyleNotSet;
  int foreground = 0;
  int background = 0;
};

/// The path of scopes being matched: innermost first, reached through `parent`.
struct ScopePathView {
  std::string_view scope;
  const ScopePathView* parent = nullptr;
};

class Theme {
 public:
  /// Parses a theme file's JSON, or the build's binary form of it (see
  /// cmake/pack-grammars.mjs); an error names what was wrong.
  static std::expected<Theme, std::string> parse(std::string_view name, std::string_view json_text);

  const std::string& name() const { return name_; }
  /// The defaults (scope-less rules): font style, foreground and background ids.
  const ThemeAttributes& defaults() const { return defaults_; }
  /// The attributes for the innermost scope of `path`, or nullopt when no rule applies.
  std::optional<ThemeAttributes> match(const ScopePathView& path) const;
  /// The colour of an id.
  const Color& color(int id) const { return colors_[static_cast<std::size_t>(id)]; }
  /// The style of resolved attributes (defaults for anything still unset).
  Style style_of(const ThemeAttributes& attributes) const;

  struct TrieRule;
  struct TrieNode;

 private:
  std::string name_;
  std::vector<Color> colors_;
  ThemeAttributes defaults_;
  std::shared_ptr<const TrieNode> root_;
};

}  // namespace quillo::highlight
