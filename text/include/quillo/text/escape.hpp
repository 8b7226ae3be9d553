#pragma once
/// HTML escaping, one function per place the output goes.
///
///   std::string html = "<p>";
///   quillo::text::append_html_text(html, "a < b");          // <p>a &lt; b
///   quillo::text::append_html_attribute(attr, R"(say "hi")");  // say &quot;hi&quot;
///
/// Every function appends to `out` and copies every byte it does not escape unchanged,
/// so it never fails and does not look at the encoding.

#include <string>
#include <string_view>

namespace quillo::text {

/// Element content: `&` as `&amp;`, `<` as `&lt;`, `>` as `&gt;`. Quotes stay.
void append_html_text(std::string& out, std::string_view text);

/// A quoted attribute value (either quote): element content's escapes, and `"` as
/// `&quot;`, `'` as `&#39;`.
void append_html_attribute(std::string& out, std::string_view text);

/// A double-quoted attribute value whose apostrophes stay as written: `&`, `"`, `<` and
/// `>` only, the form of the math and Mermaid wrappers' `data-` attributes.
void append_double_quoted_attribute(std::string& out, std::string_view text);

}  // namespace quillo::text
