/*
 * Tests the "render" tool from render_tools(): how the theme argument picks a theme, the HTML byte
 * count for each theme, the payload members, that a missing source is refused before the handler,
 * and the published schemas.
 */
#include "../src/tool_groups.hpp"

#include <gtest/gtest.h>

namespace quillo::tools {
namespace {

class RenderToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry.register_group(render_tools())); }
  Json run(Json arguments) {
    auto answer = registry.call("render", bridge, arguments);
    EXPECT_TRUE(answer && !answer->failure);
    return answer ? answer->payload : Json();
  }
  ToolRegistry registry;
  AppBridge bridge;
};

// Only an exact lowercase known name selects a theme; "Dark", a number or no theme give "default".
// With an empty source body_html is empty, so bytes is the size of each theme's page without any
// body.
TEST_F(RenderToolTest, ThemeSelectionAndByteCounts) {
  struct Case {
    Json theme;
    const char* name;
    int bytes;
  };
  const Case cases[] = {
      {nullptr, "default", 508}, {"dark", "dark", 482}, {"solarized", "solarized", 503},
      {"Dark", "default", 508},  {2, "default", 508},   {"default", "default", 508},
  };
  for (const auto& c : cases) {
    Json arguments = {{"source", ""}};
    if (!c.theme.is_null()) arguments["theme"] = c.theme;
    const Json payload = run(arguments);
    EXPECT_EQ(payload["theme"], c.name) << c.theme;
    EXPECT_EQ(payload["bytes"], c.bytes) << c.theme;
    EXPECT_EQ(payload["body_html"], "") << c.theme;
  }
}

// Worked: "é" is two UTF-8 bytes, so the body "<p>é</p>\n" is 10 bytes, and 508 + 10 = 518.
TEST_F(RenderToolTest, PayloadMembers) {
  const Json payload = run({{"source", "\u00e9"}});
  EXPECT_EQ(payload["body_html"], "<p>\u00e9</p>\n");
  EXPECT_EQ(payload["bytes"], 518);
  EXPECT_EQ(payload["kind"], "render");
  EXPECT_EQ(payload["v"], 1);
  EXPECT_EQ(payload["html"].get<std::string>().size(), 518u);
  EXPECT_EQ(run({{"source", nullptr}})["body_html"], "");
}

TEST_F(RenderToolTest, MissingSourceNeverReachesTheHandler) {
  auto answer = registry.call("render", bridge, {{"theme", "dark"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display(), "invalid arguments: missing required argument: source");
}

TEST_F(RenderToolTest, Schemas) {
  const ToolSpec& spec = registry.specs().front();
  EXPECT_FALSE(spec.mutating);
  EXPECT_EQ(spec.input_schema()["required"], Json::array({"source"}));
  EXPECT_EQ(spec.output_schema()["required"], (Json{"v", "kind", "html", "body_html", "theme", "bytes"}));
  EXPECT_NE(spec.description.find("\u2014 read the `data` payload"), std::string::npos);
}

}  // namespace
}  // namespace quillo::tools
