/*
 * Tests ToolRegistry with tools whose handler only counts its calls and echoes its arguments. The
 * registry keeps registration order, refuses duplicate names whether added alone or within a
 * group, and matches names case-sensitively. Before a handler runs it checks only that each text
 * entry in the schema's "required" list is present, naming the first one missing. The last test
 * checks that every tool from build_registry publishes an object input schema and an output "kind"
 * equal to its name.
 */
#include "quillo/tools/registry.hpp"

#include <gtest/gtest.h>

namespace quillo::tools {
namespace {

// runs points into the fixture, so tests can see whether the registry reached the handler.
ToolSpec counting_tool(std::string name, Json required, int* runs) {
  return ToolSpec{
      .name = std::move(name),
      .description = "test tool",
      .input_schema = [required] { return Json{{"type", "object"}, {"properties", Json::object()}, {"required", required}}; },
      .output_schema = [] { return Json::object(); },
      .handler = [runs](AppBridge&, const Json& args, const Progress&) -> ToolAnswer {
        ++*runs;
        return ToolOutcome{args, std::nullopt};
      },
      .mutating = false,
  };
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry.register_tool(counting_tool("render", Json::array({"source", "theme"}), &runs)));
    // The 7 in lint's required list is not a name, so it is skipped and only "source" is required.
    ASSERT_TRUE(registry.register_tool(counting_tool("lint", Json::array({7, "source"}), &runs)));
  }
  ToolAnswer call(std::string_view name, Json args) { return registry.call(name, bridge, args); }

  ToolRegistry registry;
  AppBridge bridge;
  int runs = 0;
};

TEST_F(RegistryTest, NamesKeepRegistrationOrder) {
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"render", "lint"}));
}

TEST_F(RegistryTest, DuplicateNameIsRefused) {
  auto added = registry.register_tool(counting_tool("lint", Json::array(), &runs));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "duplicate tool registered: lint");
}

TEST_F(RegistryTest, DuplicateInsideAGroupIsRefused) {
  std::vector<ToolSpec> group;
  group.push_back(counting_tool("open", Json::array(), &runs));
  group.push_back(counting_tool("open", Json::array(), &runs));
  auto added = registry.register_group(std::move(group));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "duplicate tool registered: open");
}

TEST_F(RegistryTest, LookupIsCaseSensitive) {
  auto answer = call("Render", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ToolError::Kind::UnknownTool);
  EXPECT_EQ(answer.error().display(), "unknown tool: Render");
}

// Order follows the required list: with both members absent "source" is named; once source is
// given, "theme" is.
TEST_F(RegistryTest, FirstMissingRequiredMemberIsNamed) {
  auto answer = call("render", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ToolError::Kind::InvalidArguments);
  EXPECT_EQ(answer.error().display(), "invalid arguments: missing required argument: source");
  EXPECT_EQ(runs, 0);

  answer = call("render", Json{{"source", "x"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "missing required argument: theme");
}

// Only presence is checked: null and a number pass, and the handler runs once and echoes them.
TEST_F(RegistryTest, NullOrMistypedRequiredMemberStillRunsTheHandler) {
  auto answer = call("render", Json{{"source", nullptr}, {"theme", 3}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(answer->payload, (Json{{"source", nullptr}, {"theme", 3}}));
}

TEST_F(RegistryTest, NonTextRequiredEntriesAreSkipped) {
  EXPECT_TRUE(call("lint", Json{{"source", ""}}));
}

TEST(ToolErrorTest, DisplayTexts) {
  EXPECT_EQ(ToolError::transport("broken pipe").display(), "transport error: broken pipe");
  EXPECT_EQ(ToolError::invalid_arguments("x").display(), "invalid arguments: x");
}

TEST(BuildRegistryTest, NamesAreUniqueAndEveryToolPublishesSchemas) {
  auto registry = build_registry();
  ASSERT_TRUE(registry) << registry.error();
  for (const auto& spec : registry->specs()) {
    EXPECT_EQ(spec.input_schema()["type"], "object") << spec.name;
    EXPECT_EQ(spec.output_schema()["properties"]["kind"]["const"], spec.name) << spec.name;
  }
}

}  // namespace
}  // namespace quillo::tools
