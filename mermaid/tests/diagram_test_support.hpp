#pragma once
// Helpers shared by the diagram type tests: parsing a whole text, rendering it and comparing
// fixture SVGs with their goldens.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

/// The scene a type's `lay_out` makes of what `parse` reads from `text`, with the configuration
/// of the text's own front matter and directives; a test failure when a stage fails.
template <typename Parse, typename LayOut>
auto scene_of(std::string_view text, Parse parse, LayOut lay_out) {
  auto preamble = read_preamble(text);
  EXPECT_TRUE(preamble);
  return lay_out(parsed_or_fail(text, parse), preamble ? preamble->config : DiagramConfig{}).value();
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

/// Compares `svg` with tests/golden/<name>.svg; QUILLO_UPDATE_GOLDENS=1 rewrites the file
/// instead, and the diff is reviewed like code.
inline void expect_golden(const std::string& name, const std::string& svg) {
  const std::filesystem::path path = std::filesystem::path(QUILLO_MERMAID_TEST_DIR) / "golden" / (name + ".svg");
  if (std::getenv("QUILLO_UPDATE_GOLDENS") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << svg;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden " << path << " (run with QUILLO_UPDATE_GOLDENS=1)";
  std::stringstream expected;
  expected << in.rdbuf();
  const std::string want = expected.str();
  if (want == svg) return;
  // Whole SVGs are long; show where they part.
  const auto parted = std::mismatch(want.begin(), want.end(), svg.begin(), svg.end());
  const std::size_t at = std::size_t(parted.first - want.begin());
  const std::size_t from = at > 80 ? at - 80 : 0;
  ADD_FAILURE() << "golden " << path << " differs at byte " << at << "\n  golden: ..." << want.substr(from, 200)
                << "\n  actual: ..." << svg.substr(from, 200);
}

/// The text of tests/fixtures/<name>.mmd: small diagrams that show one behaviour each, to render
/// with the command-line tool and look at beside Mermaid's own picture.
inline std::string read_fixture(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(QUILLO_MERMAID_TEST_DIR) / "fixtures" / (name + ".mmd");
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The SVG of `source`, or a test failure with the renderer's message.
inline std::string svg_of(std::string_view source) {
  auto svg = render_svg(source);
  EXPECT_TRUE(svg) << svg.error().full_chain();
  return svg ? *svg : std::string();
}

}  // namespace quillo::mermaid::testing
