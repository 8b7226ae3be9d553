#pragma once
/// The editor application's local socket: where it is, how one exchange with it can
/// fail, and the transport that carries the exchange.
///
///   UnixSocketTransport transport;                       // default time and size limits
///   auto frame = transport.exchange(socket_path(), R"({"id":1,...})" "\n");
///   auto result = decode_reply(*frame, 1);               // the reply's `result`, checked
///
/// The wire format (one JSON object per line each way, one request per connection) is
/// described in the README's section on the editor socket.

#include "quillo/tools/json.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::tools {

/// Why nothing answers at the socket path.
enum class NoLiveReason {
  NotFound,           ///< no socket file at the path
  ConnectionRefused,  ///< the file exists but nobody accepts connections on it
};

/// `NotFound` or `ConnectionRefused`, the reason's own name.
std::string_view reason_name(NoLiveReason reason);

/// The ways a reply object breaks the JSON-RPC 2.0 response form.
enum class EnvelopeViolation {
  BadVersion,
  BadId,
  BothResultAndError,
  NeitherResultNorError,
  BadErrorObject,
};

/// The sentence naming `violation`, e.g. "both `result` and `error` present".
std::string_view violation_text(EnvelopeViolation violation);

/// One failed exchange with the application. Only the members that belong to `kind`
/// are meaningful; `display()` gives the text that reaches the client.
struct SocketError {
  enum class Kind {
    NotListening,      ///< `path`, `reason`
    PermissionDenied,  ///< `path`
    ConnectTimeout,
    WriteTimeout,
    ReplyTimeout,
    Io,             ///< `detail`: the platform's error text
    FrameTooLarge,  ///< `bytes_read`, `limit`
    NotUtf8,
    NotJson,       ///< `detail`: the JSON parser's error text
    BadEnvelope,   ///< `violation`
    IdMismatch,    ///< `request_id`, `reply_id`
    ErrorReply,    ///< `code`, `detail` (the message), `data`
  };

  Kind kind = Kind::Io;
  std::string path;
  NoLiveReason reason = NoLiveReason::NotFound;
  std::string detail;
  std::uint64_t bytes_read = 0;
  std::uint64_t limit = 0;
  EnvelopeViolation violation = EnvelopeViolation::BadVersion;
  std::uint64_t request_id = 0;
  std::uint64_t reply_id = 0;
  std::int32_t code = 0;
  std::optional<Json> data;

  static SocketError not_listening(std::string path, NoLiveReason reason);
  static SocketError permission_denied(std::string path);
  static SocketError of_kind(Kind kind);  ///< for the kinds that carry nothing
  static SocketError io(std::string platform_text);
  static SocketError frame_too_large(std::uint64_t bytes_read, std::uint64_t limit);
  static SocketError not_json(std::string parser_text);
  static SocketError bad_envelope(EnvelopeViolation violation);
  static SocketError id_mismatch(std::uint64_t request_id, std::uint64_t reply_id);
  static SocketError error_reply(std::int32_t code, std::string message, std::optional<Json> data);

  /// The client-facing text, e.g. "reply id 8 does not match request id 7".
  std::string display() const;
};

/// Where the application's socket is looked for: `QUILLO_SOCK` as given (even empty),
/// else `$HOME/.quillo/sock`, else "/tmp/.quillo-sock". A variable that is not valid
/// UTF-8 counts as unset. Read afresh on every call.
std::string socket_path();

/// True when `QUILLO_MCP_AUTOLAUNCH`, trimmed and with ASCII letters lower-cased, is
/// "1", "on", "yes" or "true". Read afresh on every call.
bool autolaunch_enabled();

/// Checks one reply frame against the request `request_id`: UTF-8, one JSON value,
/// the JSON-RPC response envelope, the id. Gives the reply's `result`, or the
/// `SocketError` (an `ErrorReply` when the application answered with an error).
std::expected<Json, SocketError> decode_reply(std::string_view frame, std::uint64_t request_id);

/// The time and size limits of one exchange and of a launch.
struct SocketLimits {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds write{5000};
  std::chrono::milliseconds reply{30000};     ///< from the end of the write to the reply's line feed
  std::chrono::milliseconds launch_wait{10000};  ///< how long a started app may take to accept
  std::uint64_t max_reply_bytes = 16 * 1024 * 1024;  ///< the reply line, without its line feed
};

/// Carries one request to the application and brings back its raw reply frame.
/// Implementations never throw.
class AppTransport {
 public:
  virtual ~AppTransport() = default;

  /// Connects to `path`, sends `request_line` (one JSON text ending in a line feed)
  /// and gives the reply line without its line feed, or the failure.
  virtual std::expected<std::string, SocketError> exchange(const std::string& path,
                                                           std::string_view request_line) = 0;

  /// Starts the application; true when it accepts connections and a request made
  /// at once may succeed.
  virtual bool launch_app() = 0;
};

/// The transport of platforms without Unix-domain sockets: every exchange fails at
/// once with `NotListening`/`NotFound` without touching anything, and nothing can be
/// launched.
class NoTransport final : public AppTransport {
 public:
  std::expected<std::string, SocketError> exchange(const std::string& path, std::string_view) override;
  bool launch_app() override { return false; }
};

#ifndef _WIN32
/// One stream connection per exchange to a Unix-domain socket, within `limits`.
/// `launch_app` starts `QUILLO_APP` (or `quillo` found on `PATH`) detached, with no
/// shell and null standard streams, and waits for `socket_path()` to accept.
class UnixSocketTransport final : public AppTransport {
 public:
  explicit UnixSocketTransport(SocketLimits limits = {}) : limits_(limits) {}
  std::expected<std::string, SocketError> exchange(const std::string& path,
                                                   std::string_view request_line) override;
  bool launch_app() override;

 private:
  SocketLimits limits_;
};

/// What a failed `connect` to `path` with `errno` value `error` means to the client:
/// `NotListening`, `PermissionDenied`, `ConnectTimeout` or `Io`.
SocketError classify_connect_error(int error, const std::string& path);
#endif

}  // namespace quillo::tools
