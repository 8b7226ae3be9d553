// The last step of every editor tool but list_tabs: an application answer becomes a tool answer.
#include "quillo/tools/editor_tools.hpp"

#include "quillo/tools/envelope.hpp"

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

}  // namespace quillo::tools
