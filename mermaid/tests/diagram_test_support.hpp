#pragma once
// Helpers shared by the diagram type tests: parsing a whole text and rendering it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diagrams/source/preamble.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::testing {

/// Reads the preamble of `text` and hands it to a type's `parse`.
template <typename Parse>
auto parse_text(std::string_view text, Parse parse) -> decltype(parse(std::declval<const Preamble&>())) {
  auto preamble = read_preamble(text);
  if (!preamble) return std::unexpected(preamble.error());
  return parse(*preamble);
}

/// The model `parse` reads from `text`, or an empty one and a test failure with the message.
template <typename Parse>
auto parsed_or_fail(std::string_view text, Parse parse) {
  auto model = parse_text(text, parse);
  EXPECT_TRUE(model) << model.error().message();
  return model ? *std::move(model) : typename decltype(model)::value_type{};
}

/// A text that must fail to parse, and the exact message it must fail with.
struct ParseErrorCase {
  std::string_view text, message;
};

/// Checks that `parse_text` refuses every case with its message (line, column and words).
template <std::size_t N, typename ParseText>
void expect_parse_errors(const ParseErrorCase (&cases)[N], ParseText parse_text) {
  for (const ParseErrorCase& c : cases) {
    auto model = parse_text(c.text);
    ASSERT_FALSE(model) << c.text;
    EXPECT_EQ(model.error().message(), c.message) << c.text;
  }
}

/// The SVG of `source`, or a test failure with the renderer's message.
inline std::string svg_of(std::string_view source) {
  auto svg = render_svg(source);
  EXPECT_TRUE(svg) << svg.error().full_chain();
  return svg ? *svg : std::string();
}

}  // namespace quillo::mermaid::testing
