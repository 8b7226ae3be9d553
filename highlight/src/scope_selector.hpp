#pragma once
// Scope selectors as injections use them: space-separated paths, `,` and `|` for
// alternatives, `-` for exclusion, parentheses, and `L:`/`R:` priority prefixes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::highlight::detail {

/// A compiled selector expression that tests a scope list (outermost first).
class ScopeSelector {
 public:
  struct Node;
  ScopeSelector() = default;
  explicit ScopeSelector(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  bool matches(const std::vector<std::string_view>& scopes) const;

 private:
  std::shared_ptr<const Node> root_;
};

struct PrioritizedSelector {
  ScopeSelector selector;
  int priority = 0;  ///< -1 for `L:`, 1 for `R:`
};

/// Parses `text` into its comma-separated selectors, each with its priority.
std::vector<PrioritizedSelector> parse_scope_selectors(std::string_view text);

/// True when `scope` is `prefix` or starts with `prefix` followed by a dot.
bool scope_has_prefix(std::string_view scope, std::string_view prefix);

}  // namespace quillo::highlight::detail
