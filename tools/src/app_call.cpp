// The last step of every editor tool but list_tabs: an application answer becomes a tool answer.
#include "quillo/tools/editor_tools.hpp"

#include "quillo/tools/envelope.hpp"
#include "tools/editor_spec.hpp"

namespace quillo::tools {
namespace {

ToolOutcome failed(std::string_view kind, std::string code, std::string message) {
  return ToolOutcome{new_payload(kind), ToolFailure{std::move(code), std::move(message)}};
}

}  // namespace

ToolAnswer call_app(AppBridge& bridge, std::string_view method, std::string_view kind, Json params) {
  AppOutcome outcome = bridge.request(method, std::move(params));
  if (auto* reply = std::get_if<AppReply>(&outcome)) {
    Json payload = new_payload(kind);
    // The application decides what the client sees: its members, even `v` and `kind`,
    // go into the payload unchecked.
    if (reply->result.is_object()) {
      for (auto& [name, value] : reply->result.items()) payload[name] = std::move(value);
    }
    return ToolOutcome{std::move(payload), std::nullopt};
  }
  if (std::holds_alternative<NoLiveApp>(outcome)) {
    return failed(kind, "no_live_app", "no Quillo app is running for `" + std::string(method) + "`");
  }
  if (auto* error = std::get_if<AppError>(&outcome)) {
    return failed(kind, "app_error", std::to_string(error->code) + ": " + error->message);
  }
  return std::unexpected(ToolError::transport(std::get<TransportFailure>(outcome).text));
}

Json typed(std::string_view type) { return Json{{"type", type}}; }

Json typed(std::string_view type, std::string_view description) {
  return Json{{"type", type}, {"description", description}};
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
      .handler = [name = tool.name, method = std::move(tool.method), params](AppBridge& bridge,
                                                                               const Json& arguments) {
        return call_app(bridge, method, name, params(arguments));
      },
      .mutating = tool.mutating,
  };
}

}  // namespace quillo::tools
