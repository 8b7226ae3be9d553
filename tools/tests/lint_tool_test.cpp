/*
 * Tests the "lint" tool as build_registry registers it. It checks the tool's place in the
 * catalogue and that it does not mutate. It also checks the full payload for a sample, that any
 * non-string source lints like the empty string, that the registry refuses a missing source before
 * the handler runs, and the exact description and schemas. Payloads are compared as compact JSON
 * with members in key order, so any added or renamed member breaks these tests.
 */
#include "tools/lint.hpp"

#include "quillo/tools/lint.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillo::tools {
namespace {

class LintToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_registry();
    ASSERT_TRUE(built) << built.error();
    registry = std::move(*built);
  }
  // Any registry error or failure answer counts as a test failure; the payload is returned so that
  // tests can compare it whole.
  Json lint(const Json& arguments) {
    auto answer = registry.call("lint", bridge, arguments);
    EXPECT_TRUE(answer) << answer.error().display();
    if (!answer) return Json();
    EXPECT_FALSE(answer->failure);
    return answer->payload;
  }

  ToolRegistry registry;
  AppBridge bridge;
};

// The lint tool must sit at index 1 when "render" is registered, otherwise at index 0.
TEST_F(LintToolTest, ComesRightAfterRenderInTheCatalogue) {
  const auto names = registry.names();
  const auto lint_at = std::find(names.begin(), names.end(), "lint");
  ASSERT_NE(lint_at, names.end());
  const bool has_render = std::find(names.begin(), names.end(), "render") != names.end();
  EXPECT_EQ(lint_at - names.begin(), has_render ? 1 : 0);
  EXPECT_FALSE(registry.find("lint")->mutating);
}

// Worked: 13 words = "#", "Notes", "Costs", "$5,", "see", "[here](#).", then 1+2+1 for the mermaid
// fence lines and 1+1+1 for the sh fence. Only "sh" is listed because a bare mermaid fence is left
// out, and clean is false because one link is broken.
TEST_F(LintToolTest, PayloadHoldsEveryStatistic) {
  const std::string source = "# Notes\n\nCosts $5, see [here](#).\n\n```mermaid\ngraph TD\n```\n\n```sh\nls\n```\n";
  const Json payload = lint(Json{{"source", source}});
  EXPECT_EQ(to_compact_json(payload),
            R"({"broken_links":[{"text":"here","url":"#"}],"clean":false,"code_block_count":2,)"
            R"("code_block_langs":["sh"],"content_id":")" + content_id(source) +
                R"(","has_math":true,"has_mermaid":true,"heading_count":1,"kind":"lint",)"
                R"("max_heading_depth":1,"v":1,"word_count":13})");
}

// Null, a number, an object and an array all lint exactly like the empty string, with the same
// content id and a clean report.
TEST_F(LintToolTest, ASourceThatIsNotTextLintsAsEmpty) {
  for (const Json& source : {Json(""), Json(nullptr), Json(42), Json::object(), Json::array({"# x"})}) {
    const Json payload = lint(Json{{"source", source}});
    EXPECT_EQ(to_compact_json(payload),
              R"({"broken_links":[],"clean":true,"code_block_count":0,"code_block_langs":[],)"
              R"("content_id":"af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262",)"
              R"("has_math":false,"has_mermaid":false,"heading_count":0,"kind":"lint","max_heading_depth":0,)"
              R"("v":1,"word_count":0})")
        << source;
  }
}

// The registry checks required argument names before the handler is called, so an unknown "text"
// member does not stand in for "source".
TEST_F(LintToolTest, AMissingSourceIsRefusedBeforeTheHandlerRuns) {
  auto answer = registry.call("lint", bridge, Json{{"text", "# x"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ToolError::Kind::InvalidArguments);
  EXPECT_EQ(answer.error().text, "missing required argument: source");
}

// The output schema has 13 properties but only 12 are required.
TEST_F(LintToolTest, SchemasAndDescriptionAreExact) {
  const ToolSpec& spec = *registry.find("lint");
  EXPECT_EQ(spec.description,
            "Analyze a Markdown document and return structured statistics (word/heading/code counts, "
            "code-block languages, math & Mermaid presence, broken links) plus the source's content id. Input: "
            "`source` (Markdown string). Read the `data` payload \u2014 `clean` is true when there are no broken "
            "links.");
  EXPECT_EQ(to_compact_json(spec.input_schema()),
            R"({"properties":{"source":{"description":"Markdown source to lint.","type":"string"}},)"
            R"("required":["source"],"type":"object"})");

  const Json output = spec.output_schema();
  EXPECT_EQ(output["required"], (Json{"v", "kind", "content_id", "word_count", "heading_count",
                                      "max_heading_depth", "code_block_count", "code_block_langs", "has_math",
                                      "has_mermaid", "broken_links", "clean"}));
  const Json& properties = output["properties"];
  EXPECT_EQ(properties["kind"]["const"], "lint");
  EXPECT_EQ(properties.size(), 13u);
  EXPECT_EQ(to_compact_json(properties["content_id"]),
            R"({"description":"BLAKE3 content digest of the source (64 lowercase hex chars).","type":"string"})");
  for (const char* name : {"word_count", "heading_count", "max_heading_depth", "code_block_count"}) {
    EXPECT_EQ(properties[name], (Json{{"type", "integer"}})) << name;
  }
  for (const char* name : {"has_math", "has_mermaid", "clean"}) {
    EXPECT_EQ(properties[name], (Json{{"type", "boolean"}})) << name;
  }
  EXPECT_EQ(to_compact_json(properties["code_block_langs"]), R"({"items":{"type":"string"},"type":"array"})");
  EXPECT_EQ(to_compact_json(properties["broken_links"]),
            R"({"items":{"properties":{"text":{"type":"string"},"url":{"type":"string"}},"type":"object"},)"
            R"("type":"array"})");
}

}  // namespace
}  // namespace quillo::tools
