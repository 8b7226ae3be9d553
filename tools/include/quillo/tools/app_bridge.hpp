#pragma once
/// The handle through which editor tools reach the running Quillo editor.
///
///   quillo::tools::AppBridge bridge;
///   auto outcome = bridge.request("state", quillo::Json::object());
///
/// The server creates one handle per tool call; only the editor tools use it.

#include "quillo/tools/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillo::tools {

/// The application answered; `result` is its reply's `result` member, of any type.
struct AppReply {
  Json result;
};

/// No application answers on the socket.
struct NoLiveApp {};

/// The application answered with a JSON-RPC error object.
struct AppError {
  std::int32_t code = 0;
  std::string message;
  std::optional<Json> data;
};

/// The exchange failed; `text` says how.
struct TransportFailure {
  std::string text;
};

/// What one request to the application gives.
using AppOutcome = std::variant<AppReply, NoLiveApp, AppError, TransportFailure>;

/// A handle to the editor application, valid for one tool call.
///
/// Until the socket client exists this handle is inert: every request answers
/// `NoLiveApp` and nothing is ever launched.
class AppBridge {
 public:
  /// Sends `method` with `params` to the application and gives its answer; never throws.
  AppOutcome request(std::string_view method, Json params);

  /// Starts the application; true when a request made at once may succeed.
  bool launch_app();
};

}  // namespace quillo::tools
