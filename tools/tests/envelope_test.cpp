/*
 * Checks the payload envelope: the compact form of new_payload, the exact shared schema (v, kind,
 * tool_error) that each output schema starts from, and how a tool's members and required names are
 * appended after the shared ones.
 */
#include "quillo/tools/envelope.hpp"

#include <gtest/gtest.h>

namespace quillo::tools {
namespace {

TEST(EnvelopeTest, NewPayloadWritesKindBeforeV) {
  EXPECT_EQ(to_compact_json(new_payload("lint")), R"({"kind":"lint","v":1})");
}

TEST(EnvelopeTest, SharedPropertiesAreExact) {
  const Json schema = envelope_schema("render", 1, Json::object(), {});
  EXPECT_EQ(to_compact_json(schema),
            "{\"properties\":{"
            "\"kind\":{\"const\":\"render\",\"description\":\"Payload discriminator \u2014 the tool name.\"},"
            "\"tool_error\":{\"description\":\"Business failure \u2014 the tool ran and said \\\"no\\\". Absent on "
            "success. (At the MCP boundary a business failure surfaces as an isError:true result instead of "
            "riding inside a success payload.)\",\"properties\":{\"code\":{\"description\":\"Stable machine code, "
            "e.g. no_live_app.\",\"type\":\"string\"},\"message\":{\"type\":\"string\"}},\"required\":[\"code\","
            "\"message\"],\"type\":\"object\"},"
            "\"v\":{\"const\":1,\"description\":\"Payload schema version.\"}},"
            "\"required\":[\"v\",\"kind\"],\"type\":\"object\"}");
}

TEST(EnvelopeTest, ToolMembersAndRequiredNamesFollowTheSharedOnes) {
  const Json members = {{"html", {{"type", "string"}}}, {"bytes", {{"type", "integer"}}}};
  const Json schema = envelope_schema("render", 1, members, {"html", "bytes"});
  EXPECT_EQ(schema["required"], (Json{"v", "kind", "html", "bytes"}));
  EXPECT_EQ(schema["properties"]["html"], (Json{{"type", "string"}}));
  // There are 5 properties: the three shared ones plus html and bytes.
  EXPECT_EQ(schema["properties"].size(), 5u);
  // With no additionalProperties member, the envelope does not forbid extra payload members.
  EXPECT_FALSE(schema.contains("additionalProperties"));
}

TEST(EnvelopeTest, NonObjectMemberSchemasAreIgnored) {
  // Null, an array and a string are all skipped, so only the three shared properties and the two
  // shared required names remain.
  for (const Json& members : {Json(nullptr), Json::array({1}), Json("x")}) {
    const Json schema = envelope_schema("lint", 1, members, {});
    EXPECT_EQ(schema["properties"].size(), 3u);
    EXPECT_EQ(schema["required"], (Json{"v", "kind"}));
  }
}

}  // namespace
}  // namespace quillo::tools
