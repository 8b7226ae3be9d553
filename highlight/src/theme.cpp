/*
 * Builds a theme from JSON or the binary form and answers which rule styles a scope path. `parse`
 * flattens the `settings` or `tokenColors` entries into one rule per selector and sorts them.
 * Scope-less rules become the defaults, and the rest go into a trie keyed by dot segments, where
 * each new node copies its parent's rules. `rank_rules` then orders every node's rules by
 * specificity. `match` descends the trie along a scope and returns the first ranked rule whose
 * parent parts fit the enclosing scopes. Colours are interned in `colors_`, with id 0 meaning not
 * set.
 */
#include "theme.hpp"

#include "grammar.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace quillo::highlight {

// `scope_depth` counts the dot segments of the scope a rule was inserted under; a node's copies of
// an ancestor's rules keep the ancestor's smaller depth until a rule at this node overwrites them.
struct Theme::TrieRule {
  int scope_depth = 0;
  std::vector<std::string> parent_scopes;  // innermost first; empty for a plain rule
  int font_style = kFontStyleNotSet;
  int foreground = 0;
  int background = 0;

  // Merges a later rule into this one: only attributes the later rule sets replace, and depth
  // takes the larger value, so a rule copied from an ancestor at depth 1 and then overwritten at
  // `string.quoted` ranks at depth 2.
  void overwrite(int depth, int style, int fg, int bg) {
    scope_depth = std::max(scope_depth, depth);
    if (style != kFontStyleNotSet) font_style = style;
    if (fg != 0) foreground = fg;
    if (bg != 0) background = bg;
  }
};

// `children` is keyed by the next dot segment, and its transparent comparator lets `match` look up
// a `string_view` segment without building a string; `ranked` is filled only by `rank_rules` after
// all insertions.
struct Theme::TrieNode {
  TrieRule main;
  std::vector<TrieRule> with_parents;
  std::map<std::string, std::unique_ptr<TrieNode>, std::less<>> children;
  std::vector<TrieRule> ranked;  // main and with_parents, most specific first
};

namespace {

using TrieRule = Theme::TrieRule;
using TrieNode = Theme::TrieNode;

// One selector of one settings entry; `index` is the entry's position in the array and breaks ties
// so later entries overwrite earlier ones, and `has_parents` tells a plain selector from one with
// ancestor parts.
struct ParsedRule {
  std::string scope;
  std::vector<std::string> parent_scopes;
  bool has_parents = false;
  std::size_t index = 0;
  int font_style = kFontStyleNotSet;
  std::optional<std::string> foreground;
  std::optional<std::string> background;
};

// Accepts #RGB, #RGBA, #RRGGBB and #RRGGBBAA; any other value leaves the attribute unset.
bool is_hex_color(const std::string& text) {
  if (text.empty() || text[0] != '#') return false;
  std::size_t digits = text.size() - 1;
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Expects a leading '#' and 3, 4, 6 or 8 hex digits. Short forms double each digit: "#1a3" becomes
// "11aa33", giving (0x11, 0xaa, 0x33) with alpha 255, since alpha is read only when eight digits
// remain after widening.
Color parse_color(const std::string& text) {
  std::string hex = text.substr(1);
  if (hex.size() <= 4) {
    std::string wide;
    for (char c : hex) wide += std::string(2, c);
    hex = wide;
  }
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)); };
  return Color{byte(0), byte(2), byte(4), hex.size() == 8 ? byte(6) : std::uint8_t{255}};
}

// Keeps empty parts and always returns at least one: "a,,b" gives {"a", "", "b"} and "" gives
// {""}, which lets `parse_rules` take `segments.back()` without a check.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string trim(std::string_view text) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Unknown words, and empty words from repeated spaces, are ignored; an empty or unrecognised
// string yields 0, an explicit "no style" that differs from kFontStyleNotSet.
int parse_font_style(const std::string& text) {
  int style = 0;
  for (const std::string& word : split(text, ' ')) {
    if (word == "italic") style |= kItalic;
    if (word == "bold") style |= kBold;
    if (word == "underline") style |= kUnderline;
    if (word == "strikethrough") style |= kStrikethrough;
  }
  return style;
}

// Entries that are not objects or lack an object `settings` are skipped; every selector of a kept
// entry becomes its own ParsedRule sharing the entry's attributes and index.
std::vector<ParsedRule> parse_rules(const nlohmann::json& settings) {
  std::vector<ParsedRule> rules;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const nlohmann::json& entry = settings[i];
    if (!entry.is_object()) continue;
    auto body = entry.find("settings");
    if (body == entry.end() || !body->is_object()) continue;
    std::vector<std::string> scopes;
    auto scope = entry.find("scope");
    if (scope != entry.end() && scope->is_string()) {
      std::string text = scope->get<std::string>();
      // Leading and trailing commas are dropped, so ",a,b," yields the two selectors a and b.
      std::size_t first = text.find_first_not_of(',');
      text = first == std::string::npos ? "" : text.substr(first);
      while (!text.empty() && text.back() == ',') text.pop_back();
      scopes = split(text, ',');
    } else if (scope != entry.end() && scope->is_array()) {
      // Non-string array elements become "", which makes them scope-less default rules.
      for (const auto& s : *scope) scopes.push_back(s.is_string() ? s.get<std::string>() : "");
    } else {
      // An entry without a usable scope is a default rule.
      scopes = {""};
    }
    ParsedRule base;
    base.index = i;
    if (auto fs = body->find("fontStyle"); fs != body->end() && fs->is_string()) {
      base.font_style = parse_font_style(fs->get<std::string>());
    }
    for (const char* key : {"foreground", "background"}) {
      auto c = body->find(key);
      if (c != body->end() && c->is_string() && is_hex_color(c->get<std::string>())) {
        (std::string_view(key) == "foreground" ? base.foreground : base.background) = c->get<std::string>();
      }
    }
    for (const std::string& selector : scopes) {
      // The last space-separated part is the scope and the earlier parts are stored reversed,
      // innermost first: "source.js meta.fn string" gives scope "string" and parents {"meta.fn",
      // "source.js"}. A `>` part is kept as an entry of its own.
      std::vector<std::string> segments = split(trim(selector), ' ');
      ParsedRule rule = base;
      rule.scope = segments.back();
      if (segments.size() > 1) {
        rule.has_parents = true;
        rule.parent_scopes.assign(segments.rbegin() + 1, segments.rend());
      }
      rules.push_back(std::move(rule));
    }
  }
  return rules;
}

// A three-way order: rules without parents first, then shorter parent lists, with lists of equal
// length compared name by name.
int compare_parent_lists(const ParsedRule& a, const ParsedRule& b) {
  if (!a.has_parents && !b.has_parents) return 0;
  if (!a.has_parents) return -1;
  if (!b.has_parents) return 1;
  if (a.parent_scopes.size() == b.parent_scopes.size()) {
    for (std::size_t i = 0; i < a.parent_scopes.size(); ++i) {
      int c = a.parent_scopes[i].compare(b.parent_scopes[i]);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
  }
  return a.parent_scopes.size() < b.parent_scopes.size() ? -1 : 1;
}

// Interns colours into the theme's `colors_`: slot 0 is reserved at construction as "not set",
// keys are upper-cased so "#abc" and "#ABC" share one id, and each new key is parsed once. It
// holds a reference to the vector, so it must not outlive it.
class ColorTable {
 public:
  explicit ColorTable(std::vector<Color>& colors) : colors_(colors) { colors_.push_back(Color{}); }
  int id(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string key = *text;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto [it, added] = ids_.emplace(key, static_cast<int>(colors_.size()));
    if (added) colors_.push_back(parse_color(key));
    return it->second;
  }

 private:
  std::vector<Color>& colors_;
  std::unordered_map<std::string, int> ids_;
};

// Descends one trie level per dot segment, with `depth` counting segments consumed. A child
// created on the way copies its parent's main and parented rules, so "string" red then
// "string.quoted" bold leaves the `quoted` node red and bold; this inheritance relies on `parse`
// sorting each scope before its dotted extensions.
void insert_rule(TrieNode& node, int depth, std::string_view scope, const ParsedRule& rule, int fg, int bg) {
  if (scope.empty()) {
    if (!rule.has_parents) {
      node.main.overwrite(depth, rule.font_style, fg, bg);
      return;
    }
    // A parented rule with the same parent list as one already here merges into it; a new one
    // fills its unset attributes from this node's main rule.
    for (TrieRule& existing : node.with_parents) {
      if (existing.parent_scopes == rule.parent_scopes) {
        existing.overwrite(depth, rule.font_style, fg, bg);
        return;
      }
    }
    TrieRule added{depth, rule.parent_scopes, rule.font_style, fg, bg};
    if (added.font_style == kFontStyleNotSet) added.font_style = node.main.font_style;
    if (added.foreground == 0) added.foreground = node.main.foreground;
    if (added.background == 0) added.background = node.main.background;
    node.with_parents.push_back(std::move(added));
    return;
  }
  std::size_t dot = scope.find('.');
  std::string head(scope.substr(0, dot));
  std::string_view tail = dot == std::string_view::npos ? std::string_view{} : scope.substr(dot + 1);
  auto it = node.children.find(head);
  if (it == node.children.end()) {
    auto child = std::make_unique<TrieNode>();
    child->main = node.main;
    child->with_parents = node.with_parents;
    it = node.children.emplace(head, std::move(child)).first;
  }
  insert_rule(*it->second, depth + 1, tail, rule, fg, bg);
}

// Most specific first: deeper scope, then longer parent scopes pairwise, then more parents.
bool more_specific(const TrieRule& a, const TrieRule& b) {
  // Parts equal to ">" are skipped on both sides before lengths are compared, so {"meta.fn"} beats
  // {"meta"} because 7 > 4. A main rule has no parents, so at equal depth any parented rule ranks
  // before it.
  if (a.scope_depth != b.scope_depth) return a.scope_depth > b.scope_depth;
  std::size_t ai = 0;
  std::size_t bi = 0;
  while (true) {
    if (ai < a.parent_scopes.size() && a.parent_scopes[ai] == ">") ++ai;
    if (bi < b.parent_scopes.size() && b.parent_scopes[bi] == ">") ++bi;
    if (ai >= a.parent_scopes.size() || bi >= b.parent_scopes.size()) break;
    std::size_t la = a.parent_scopes[ai].size();
    std::size_t lb = b.parent_scopes[bi].size();
    if (la != lb) return la > lb;
    ++ai;
    ++bi;
  }
  return a.parent_scopes.size() > b.parent_scopes.size();
}

// Fills `ranked` for every node once insertion is done; stable_sort keeps `with_parents` order for
// ties, and the main rule is appended last.
void rank_rules(TrieNode& node) {
  node.ranked = node.with_parents;
  node.ranked.push_back(node.main);
  std::stable_sort(node.ranked.begin(), node.ranked.end(), more_specific);
  for (auto& [name, child] : node.children) rank_rules(*child);
}

// Prefix match on a dot boundary: "meta.fn" matches "meta.fn" and "meta.fn.js" but not
// "meta.function".
bool scope_matches(std::string_view scope, std::string_view pattern) {
  return scope == pattern || (scope.size() > pattern.size() && scope.starts_with(pattern) && scope[pattern.size()] == '.');
}

// Walks outward from `path`, the scopes enclosing the matched one, finding each parent pattern
// further out than the last; `>` makes the next pattern match the very next scope, and a trailing
// `>` never matches. Example: {"meta.fn", "source"} matches a path meta.fn.js, then source.js.
bool parents_match(const ScopePathView* path, const std::vector<std::string>& parents) {
  for (std::size_t i = 0; i < parents.size(); ++i) {
    std::string_view pattern = parents[i];
    bool must_match = false;
    if (pattern == ">") {
      if (i + 1 == parents.size()) return false;
      pattern = parents[++i];
      must_match = true;
    }
    while (path) {
      if (scope_matches(path->scope, pattern)) break;
      if (must_match) return false;
      path = path->parent;
    }
    if (!path) return false;
    // Later patterns must match scopes outside the one just matched.
    path = path->parent;
  }
  return true;
}

}  // namespace

std::expected<Theme, std::string> Theme::parse(std::string_view name, std::string_view json_text) {
  // Input starting with the binary magic is read as the packed form; otherwise parsing without
  // exceptions turns malformed JSON into a discarded value that the next check reports.
  nlohmann::json doc = json_text.starts_with(detail::kBinaryGrammarMagic)
                           ? detail::read_binary_grammar(json_text)
                           : nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("theme " + std::string(name) + ": not a JSON object");
  const nlohmann::json* settings = nullptr;
  if (auto s = doc.find("settings"); s != doc.end() && s->is_array()) {
    settings = &*s;
  } else if (auto t = doc.find("tokenColors"); t != doc.end() && t->is_array()) {
    settings = &*t;
  } else {
    return std::unexpected("theme " + std::string(name) + ": no tokenColors array");
  }

  std::vector<ParsedRule> rules = parse_rules(*settings);
  // Sorting by scope puts scope-less rules first and each scope before its dotted extensions;
  // within one scope, plain rules precede parented ones and equal selectors stay in file order,
  // the order `insert_rule` relies on.
  std::stable_sort(rules.begin(), rules.end(), [](const ParsedRule& a, const ParsedRule& b) {
    if (int c = a.scope.compare(b.scope); c != 0) return c < 0;
    if (int c = compare_parent_lists(a, b); c != 0) return c < 0;
    return a.index < b.index;
  });

  Theme theme;
  theme.name_ = std::string(name);
  ColorTable table(theme.colors_);
  int default_style = 0;
  std::string default_fg = "#000000";
  std::string default_bg = "#ffffff";
  // VS Code themes give the editor's colours in `colors` and often no unscoped rule;
  // an unscoped rule, where there is one, still decides.
  if (auto colors = doc.find("colors"); colors != doc.end() && colors->is_object()) {
    if (auto fg = colors->find("editor.foreground"); fg != colors->end() && fg->is_string()) default_fg = fg->get<std::string>();
    if (auto bg = colors->find("editor.background"); bg != colors->end() && bg->is_string()) default_bg = bg->get<std::string>();
  }
  // Scope-less rules sort to the front; they fold into the defaults in file order and stay out of
  // the trie.
  std::size_t first_scoped = 0;
  while (first_scoped < rules.size() && rules[first_scoped].scope.empty()) {
    const ParsedRule& d = rules[first_scoped++];
    if (d.font_style != kFontStyleNotSet) default_style = d.font_style;
    if (d.foreground) default_fg = *d.foreground;
    if (d.background) default_bg = *d.background;
  }
  theme.defaults_ = {default_style, table.id(default_fg), table.id(default_bg)};
  auto root = std::make_shared<TrieNode>();
  for (std::size_t i = first_scoped; i < rules.size(); ++i) {
    const ParsedRule& rule = rules[i];
    int fg = table.id(rule.foreground);
    int bg = table.id(rule.background);
    // Each scoped rule is inserted from the root at depth 0.
    insert_rule(*root, 0, rule.scope, rule, fg, bg);
  }
  rank_rules(*root);
  theme.root_ = std::move(root);
  return theme;
}

// Descends as far as the scope's segments have children and ignores the rest: for
// "string.quoted.double.js" in a trie holding only string.quoted, matching happens at the `quoted`
// node. The first ranked rule whose parents match wins, and its unset fields stay unset for the
// caller to inherit.
std::optional<ThemeAttributes> Theme::match(const ScopePathView& path) const {
  const TrieNode* node = root_.get();
  std::string_view scope = path.scope;
  while (!scope.empty()) {
    std::size_t dot = scope.find('.');
    std::string_view head = scope.substr(0, dot);
    auto it = node->children.find(head);
    if (it == node->children.end()) break;
    node = it->second.get();
    scope = dot == std::string_view::npos ? std::string_view{} : scope.substr(dot + 1);
  }
  for (const TrieRule& rule : node->ranked) {
    if (parents_match(path.parent, rule.parent_scopes)) {
      return ThemeAttributes{rule.font_style, rule.foreground, rule.background};
    }
  }
  return std::nullopt;
}

// Anything the scope chain left unset falls back to the theme defaults.
Style Theme::style_of(const ThemeAttributes& attributes) const {
  Style style;
  style.font_style = static_cast<std::uint8_t>(
      attributes.font_style == kFontStyleNotSet ? defaults_.font_style : attributes.font_style);
  style.foreground = color(attributes.foreground != 0 ? attributes.foreground : defaults_.foreground);
  style.background = color(attributes.background != 0 ? attributes.background : defaults_.background);
  return style;
}

}  // namespace quillo::highlight
