#pragma once
// A stand-in for the Quillo editor application: serves the editor socket with an
// in-memory set of tabs, and can be told to misbehave in every way the client must
// survive. Used in-process by the unit tests and as the quillo-fake-editor program by
// the end-to-end tests.

#include "quillo/tools/json.hpp"

#include <atomic>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

namespace quillo::testing {

/// What the peer does with the next requests instead of answering properly.
enum class Misbehaviour {
  None,                   // answer from the in-memory editor
  FixedResult,            // answer every request with the result set by `answer_with`
  SlowReply,              // read the request, then say nothing until stopped
  NeverRead,              // accept, then read nothing until stopped
  CloseWithoutReply,      // read the request and close
  OversizedFrame,         // send `oversized_bytes` without a line feed
  NotUtf8,                // a reply line holding a byte that is not UTF-8
  NotJson,                // a reply line that is not JSON
  TruncatedJson,          // half a reply, then close
  BadVersion,             // "jsonrpc": "1.0"
  MissingId,              // no "id"
  BothResultAndError,     // "result" and "error"
  NeitherResultNorError,  // neither
  BadErrorObject,         // "error" whose code is a string
  WrongId,                // the request id plus one
  ErrorReply,             // error -32602 "bad params" with data
  SplitReply,             // a correct reply sent in two pieces with a pause between
  TrailingBytes,          // a correct reply line followed by more bytes
  NoLineFeed,             // a correct reply without its line feed, then close
};

/// The misbehaviour called `name` in snake case ("wrong_id", "slow_reply", ...).
std::optional<Misbehaviour> misbehaviour_named(std::string_view name);

/// The editor itself: tabs, theme, view mode, Vim, the log ring. Not thread-safe; the
/// peer calls it from its one serving thread.
class EditorModel {
 public:
  /// The result of `method`, or a JSON-RPC error object (code and message).
  std::expected<Json, Json> handle(const std::string& method, const Json& params);
  bool quit_requested() const { return quit_requested_; }

 private:
  struct Tab {
    std::string id;
    std::string content;
    std::string on_disk;
    bool dirty = false;
    std::string view_mode = "both";
  };
  std::expected<Json, Json> handle_tab(const std::string& method, const Json& params);
  std::expected<Json, Json> handle_app(const std::string& method, const Json& params);
  Tab* find_tab(const Json& params, std::expected<Json, Json>& error);

  std::vector<std::string> order_;  // open tabs, oldest first
  std::map<std::string, Tab> tabs_;
  std::string active_;
  std::string theme_ = "default";
  bool vim_ = false;
  std::vector<std::string> log_;
  int next_tab_ = 1;
  bool quit_requested_ = false;
};

/// Serves `path` on its own thread until destroyed; removes the socket file afterwards.
class FakeEditor {
 public:
  enum class Listen {
    Serving,         // accepts and answers
    Refusing,        // bound but not listening: connections are refused
    NeverAccepting,  // listening with a full backlog: connections wait
  };

  explicit FakeEditor(std::string path, Listen listen = Listen::Serving);
  ~FakeEditor();
  FakeEditor(const FakeEditor&) = delete;
  FakeEditor& operator=(const FakeEditor&) = delete;

  void misbehave(Misbehaviour misbehaviour) { misbehaviour_ = misbehaviour; }
  /// With `Misbehaviour::FixedResult`, every reply carries `result`.
  void answer_with(Json result);
  std::size_t oversized_bytes = 64 * 1024;

  /// Every request object read so far, oldest first.
  std::vector<Json> requests() const;
  /// The params of the newest request (null when there was none).
  Json last_params() const;
  /// True once a `quit` was answered with success.
  bool quit_requested() const { return quit_requested_; }
  /// Blocks until a successful `quit` or until no connection arrived for `idle`.
  void wait_until_quit_or_idle(std::chrono::milliseconds idle) const;

 private:
  void serve();
  void serve_connection(int fd);
  std::string reply_for(const Json& request);
  bool wait_for_stop(std::chrono::milliseconds limit) const;

  std::string path_;
  int listen_fd_ = -1;
  int filler_fd_ = -1;  // the pending connection that fills a NeverAccepting backlog
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::atomic<Misbehaviour> misbehaviour_{Misbehaviour::None};
  std::atomic<bool> quit_requested_{false};
  std::atomic<std::int64_t> last_activity_ms_{0};
  mutable std::mutex mutex_;
  std::vector<Json> requests_;
  Json fixed_result_;
  EditorModel model_;
  std::thread thread_;
};

}  // namespace quillo::testing
