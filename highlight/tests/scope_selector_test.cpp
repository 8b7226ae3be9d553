/*
 * Checks the scope-selector parser against hand-built scope lists. Each case parses a selector
 * string, asks whether any of its comma-separated alternatives matches the list, and compares the
 * first alternative's priority. A separate test feeds a selector nested 100000 parentheses deep
 * and only requires that parsing and matching return.
 */
#include "scope_selector.hpp"

#include <gtest/gtest.h>

namespace quillo::highlight::detail {
namespace {

struct SelectorCase {
  const char* selector;
  std::vector<std::string_view> scopes;
  bool matches;
  int priority;
};

class SelectorMatch : public testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorMatch, MatchesScopeLists) {
  auto selectors = parse_scope_selectors(GetParam().selector);
  ASSERT_FALSE(selectors.empty());
  bool any = false;
  // The || short-circuits once one alternative matches, so a selector split by a comma counts as
  // matching when any part of it does.
  for (const auto& s : selectors) any = any || s.selector.matches(GetParam().scopes);
  EXPECT_EQ(any, GetParam().matches) << GetParam().selector;
  // Only the first parsed selector's priority is compared; in the cases below an L: prefix gives
  // -1, R: gives 1 and no prefix gives 0.
  EXPECT_EQ(selectors[0].priority, GetParam().priority);
}

// The cases cover several rules. Dotted prefixes match whole segments, so "source" matches
// "source.js" but "sour" does not. Descendant selectors follow the list's outermost-first order. A
// leading minus excludes. The | and , alternatives work inside parentheses. The L: and R: prefixes
// set priority.
INSTANTIATE_TEST_SUITE_P(
    Selectors, SelectorMatch,
    testing::Values(SelectorCase{"source.js", {"source.js", "string"}, true, 0},
                    SelectorCase{"source", {"source.js"}, true, 0},
                    SelectorCase{"sour", {"source.js"}, false, 0},
                    SelectorCase{"source.js string", {"source.js", "meta", "string.quoted"}, true, 0},
                    SelectorCase{"string source.js", {"source.js", "string.quoted"}, false, 0},
                    SelectorCase{"source.js -comment", {"source.js", "comment.line"}, false, 0},
                    SelectorCase{"source.js -comment", {"source.js", "string"}, true, 0},
                    SelectorCase{"L:text.html -(comment | string)", {"text.html", "string"}, false, -1},
                    SelectorCase{"R:text.html (comment, string)", {"text.html", "string"}, true, 1},
                    SelectorCase{"comment, string", {"x", "string"}, true, 0},
                    SelectorCase{"L:meta.embedded.block.vue", {"text.html.vue", "meta.embedded.block.vue"}, true, -1}));

TEST(ScopeSelector, DeepParenthesesStopAtTheLimit) {
  std::string deep(100000, '(');
  deep += "source";
  auto selectors = parse_scope_selectors(deep);
  ASSERT_FALSE(selectors.empty());
  selectors[0].selector.matches({"source"});  // finishes without exhausting the stack
}

}  // namespace
}  // namespace quillo::highlight::detail
