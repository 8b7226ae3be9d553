/*
 * Turns an EditorTool table row into a registry ToolSpec, and supplies the small schema fragments
 * those rows are built from. The output-schema and handler lambdas capture the row's name and
 * function pointers by value, so the spec does not depend on the row staying alive. The handler
 * passes the arguments through the row's params function and hands the result to call_app under
 * the row's method.
 */
#include "tools/editor_spec.hpp"

#include "quillo/tools/editor_tools.hpp"
#include "quillo/tools/envelope.hpp"

namespace quillo::tools {

Json typed(std::string_view type) { return Json{{"type", type}}; }

Json typed(std::string_view type, std::string_view description) {
  return Json{{"type", type}, {"description", description}};
}

Json applied_member_schema() {
  return typed("boolean", "False when the command was a no-op (e.g. the path was not an open tab).");
}

ToolSpec editor_tool_spec(EditorTool tool) {
  auto output_members = tool.output_members;
  auto required = tool.output_required;
  auto params = tool.params;
  return ToolSpec{
      .name = tool.name,
      .description = std::move(tool.description),
      .input_schema = tool.input_schema,
      .output_schema = [name = tool.name, output_members, required] {
        return envelope_schema(name, kPayloadVersion, output_members(), required);
      },
      .handler = [name = tool.name, method = std::move(tool.method), params](AppBridge& bridge, const Json& arguments,
                                                                               const Progress&) {
        return call_app(bridge, method, name, params(arguments));
      },
      .mutating = tool.mutating,
  };
}

}  // namespace quillo::tools
