/*
 * Checks the three HTML escapers side by side on each input. All three escape &, < and >. Only the
 * two attribute forms escape double quotes, and only append_html_attribute turns an apostrophe
 * into &#39;.
 */
#include "quillo/text/escape.hpp"

#include <gtest/gtest.h>

namespace quillo::text {
namespace {

// One input with the output each escaper is expected to append.
struct EscapeCase {
  const char* name;
  std::string_view input;
  std::string_view text;                   // append_html_text
  std::string_view attribute;              // append_html_attribute
  std::string_view double_quoted;          // append_double_quoted_attribute
};

TEST(Escape, EachPlaceGetsItsOwnSet) {
  const EscapeCase cases[] = {
      {"empty", "", "", "", ""},
      {"plain_kept", "abc xyz", "abc xyz", "abc xyz", "abc xyz"},
      {"ampersand_first", "&lt;", "&amp;lt;", "&amp;lt;", "&amp;lt;"},
      {"angle_brackets", "a<b>c", "a&lt;b&gt;c", "a&lt;b&gt;c", "a&lt;b&gt;c"},
      {"double_quote_only_in_attributes", R"(say "hi")", R"(say "hi")", "say &quot;hi&quot;", "say &quot;hi&quot;"},
      {"apostrophe_only_in_full_attribute", "it's", "it's", "it&#39;s", "it's"},
      {"attribute_breakout", R"(js" onmouseover="x)", R"(js" onmouseover="x)", "js&quot; onmouseover=&quot;x",
       "js&quot; onmouseover=&quot;x"},
      {"runs_at_both_ends", "<x>", "&lt;x&gt;", "&lt;x&gt;", "&lt;x&gt;"},
      {"bytes_not_looked_at", "\xC3\xA9\xFF\x00z", "\xC3\xA9\xFF\x00z", "\xC3\xA9\xFF\x00z", "\xC3\xA9\xFF\x00z"},
  };
  for (const auto& c : cases) {
    // Each output starts as "p", so the checks show the functions append to what is there rather
    // than replace it.
    std::string text = "p", attribute = "p", double_quoted = "p";
    append_html_text(text, c.input);
    append_html_attribute(attribute, c.input);
    append_double_quoted_attribute(double_quoted, c.input);
    EXPECT_EQ(text, "p" + std::string(c.text)) << c.name;
    EXPECT_EQ(attribute, "p" + std::string(c.attribute)) << c.name;
    EXPECT_EQ(double_quoted, "p" + std::string(c.double_quoted)) << c.name;
  }
}

}  // namespace
}  // namespace quillo::text
