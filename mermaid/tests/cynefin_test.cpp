/*
 * Tests the cynefin diagram type from text to SVG. It checks that parsing puts quoted or bare
 * items under their domains and reads labelled transitions into a Model. It checks that malformed
 * text is refused with exact line and column messages, and that item and transition counts are
 * capped. It checks that layout grows the quadrants to fit their items, and that rendering strips
 * script tags and control bytes. The two local helpers bind the shared test-support templates to
 * this type's parse, so each test passes only text.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/cynefin/model.hpp"
#include "diagrams/cynefin/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::cynefin {
namespace {

// Returns the error rather than failing the test, for cases that must be refused.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
// On a parse failure this records a test failure and returns an empty Model, so later checks still
// run.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(CynefinParse, DomainsItemsAndTransitions) {
  // The "%% note" after an item is a comment and must stay out of the item text; bare words such
  // as Restart count as items too.
  const Model model = parsed(
      "cynefin-beta\n  title Incident Response\n  complex\n    \"Investigate\"\n    'Run experiment' %% note\n"
      "  clear\n    Restart\n  confusion\n    \"Unknown\"\n"
      "  complex --> complicated : \"Pattern identified\"\n  clear-->chaotic\n");
  EXPECT_EQ(model.title, "Incident Response");
  // items holds one list per domain, indexed by the Domain's value.
  EXPECT_EQ(model.items[std::size_t(Domain::Complex)], (std::vector<std::string>{"Investigate", "Run experiment"}));
  EXPECT_EQ(model.items[std::size_t(Domain::Clear)], (std::vector<std::string>{"Restart"}));
  EXPECT_EQ(model.items[std::size_t(Domain::Confusion)].size(), 1u);
  ASSERT_EQ(model.transitions.size(), 2u);
  EXPECT_EQ(model.transitions[0].from, Domain::Complex);
  EXPECT_EQ(model.transitions[0].to, Domain::Complicated);
  EXPECT_EQ(model.transitions[0].label, "Pattern identified");
  EXPECT_EQ(model.transitions[1].to, Domain::Chaotic);
  // A transition written without ": label" gets an empty label.
  EXPECT_EQ(model.transitions[1].label, "");
}

TEST(CynefinParse, ErrorsAndLimits) {
  const testing::ParseErrorCase cases[] = {
      {"cynefin-beta\n  \"orphan\"\n",
       "line 2, column 3: expected a domain (complex, complicated, clear, chaotic, confusion) before '\"orphan\"'"},
      {"cynefin-beta\n  complex\n    \"open\n", "line 3, column 5: unclosed quote in item"},
      {"cynefin-beta\n  complex --> nowhere : \"x\"\n", "line 2, column 15: unknown domain 'nowhere' in transition"},
      {"cynefin-beta\n  simple --> chaotic : \"x\n", "line 2, column 24: unclosed quote in transition label"},
      {"cynefin-beta extra\n", "line 1, column 14: unexpected text after 'cynefin-beta'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
  std::string items = "cynefin-beta\n  complex\n";
  // Because the loop runs while i <= kMaxItems, it writes kMaxItems + 1 items, one past the cap;
  // the transition loop below does the same with kMaxTransitions.
  for (std::size_t i = 0; i <= kMaxItems; ++i) items += "    \"i\"\n";
  auto too_many = parse_text(items);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many items"), std::string::npos);
  std::string transitions = "cynefin-beta\n";
  for (std::size_t i = 0; i <= kMaxTransitions; ++i) transitions += "  clear --> chaotic\n";
  auto too_many_transitions = parse_text(transitions);
  ASSERT_FALSE(too_many_transitions);
  EXPECT_NE(too_many_transitions.error().message().find("too many transitions"), std::string::npos);
}

TEST(CynefinLayout, QuadrantsGrowToFitTheirItems) {
  const Scene small = lay_out(parsed("cynefin-beta\n  complex\n    \"a\"\n"), {}).value();
  std::string text = "cynefin-beta\n  chaotic\n";
  for (int i = 0; i < 40; ++i) text += "    \"item " + std::to_string(i) + "\"\n";
  const Scene tall = lay_out(parsed(text), {}).value();
  // Forty items must add more than 600 px of height, so at least 15 px per item.
  EXPECT_GT(tall.drawing.height, small.drawing.height + 600);
  std::string confused = "cynefin-beta\n  confusion\n";
  for (int i = 0; i < 40; ++i) confused += "    \"item " + std::to_string(i) + "\"\n";
  // Every item box and the confusion ellipse lie inside the picture.
  for (const Scene& scene : {tall, lay_out(parsed(confused), {}).value()}) {
    for (const Shape& shape : scene.drawing.shapes) {
      // Only rectangles and ellipses are bounded by this check; other shape kinds are skipped.
      if (shape.kind != ShapeKind::Rect && shape.kind != ShapeKind::Ellipse) continue;
      EXPECT_GE(shape.box.y, 0);
      EXPECT_LE(shape.box.y + shape.box.height, scene.drawing.height);
    }
  }
}

TEST(CynefinRender, EmptyAndHostileText) {
  // Even a diagram with no domains or items still draws the Confusion label.
  EXPECT_NE(testing::svg_of("cynefin-beta\n").find("Confusion"), std::string::npos);
  const std::string svg = testing::svg_of("cynefin-beta\n  clear\n    \"<script>x\x01y</script>\"\n");
  // The raw tag must not survive, and the \x01 byte must be dropped so that x and y join.
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("xy"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::cynefin
