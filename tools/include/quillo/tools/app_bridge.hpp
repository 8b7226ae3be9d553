#pragma once
/// The handle through which editor tools reach the running Quillo editor.
///
///   quillo::tools::AppBridge bridge;
///   auto outcome = bridge.request("state", quillo::Json::object());
///
/// The server creates one handle per tool call; only the editor tools use it. A handle
/// keeps nothing beyond its own call: every request finds the socket afresh.

#include "quillo/tools/app_socket.hpp"
#include "quillo/tools/json.hpp"

#include <cstdint>
#include <memory>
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

/// The exchange failed; `text` says how (a `SocketError` display text).
struct TransportFailure {
  std::string text;
};

/// What one request to the application gives.
using AppOutcome = std::variant<AppReply, NoLiveApp, AppError, TransportFailure>;

/// A handle to the editor application, valid for one tool call.
class AppBridge {
 public:
  /// A handle on this platform's transport with the default limits (no transport at
  /// all on Windows, so every request there answers `NoLiveApp`).
  AppBridge();

  /// A handle on `transport`; tests pass a transport with short limits.
  explicit AppBridge(std::shared_ptr<AppTransport> transport);

  /// Sends `method` with `params` to the application and gives its answer; never
  /// throws. When nothing listens and `autolaunch_enabled()`, launches the app and
  /// tries once more.
  AppOutcome request(std::string_view method, Json params);

  /// Starts the application; true when a request made at once may succeed.
  bool launch_app();

 private:
  std::expected<Json, SocketError> attempt(std::string_view method, const Json& params);

  std::shared_ptr<AppTransport> transport_;
  std::uint64_t next_id_ = 1;  // ids are unique within the handle, which lives for one call
};

}  // namespace quillo::tools
