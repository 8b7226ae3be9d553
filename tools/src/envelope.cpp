/*
 * Builds the common payload head and its JSON Schema. Every payload starts with a version `v` and
 * a `kind` naming the tool. envelope_schema describes that head, an optional `tool_error`, and the
 * tool's own members.
 */
#include "quillo/tools/envelope.hpp"

namespace quillo::tools {

Json new_payload(std::string_view tool_name) {
  return Json{{"v", kPayloadVersion}, {"kind", std::string(tool_name)}};
}

namespace {

Json tool_error_schema() {
  return Json{
      {"type", "object"},
      {"description",
       "Business failure \u2014 the tool ran and said \"no\". Absent on success. (At the MCP "
       "boundary a business failure surfaces as an isError:true result instead of riding inside "
       "a success payload.)"},
      {"properties",
       {{"code", {{"type", "string"}, {"description", "Stable machine code, e.g. no_live_app."}}},
        {"message", {{"type", "string"}}}}},
      {"required", {"code", "message"}},
  };
}

}  // namespace

Json envelope_schema(std::string_view tool_name, std::int64_t version, const Json& member_schemas,
                     const std::vector<std::string>& required_members) {
  Json properties = {
      {"v", {{"const", version}, {"description", "Payload schema version."}}},
      {"kind",
       {{"const", std::string(tool_name)}, {"description", "Payload discriminator \u2014 the tool name."}}},
      {"tool_error", tool_error_schema()},
  };
  // Tool members are copied after the fixed ones, so a member named `v`, `kind` or `tool_error`
  // replaces the fixed schema; a non-object adds nothing.
  if (member_schemas.is_object()) {
    for (const auto& [name, schema] : member_schemas.items()) properties[name] = schema;
  }
  // `v` and `kind` are always required and `tool_error` never is; the listed names are appended as
  // given, duplicates included.
  Json required = Json::array({"v", "kind"});
  for (const auto& name : required_members) required.push_back(name);
  return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

}  // namespace quillo::tools
