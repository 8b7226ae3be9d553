/*
 * Carries one editor request from a tool to the application and sorts the answer. `attempt` builds
 * a JSON-RPC 2.0 line with a fresh id and hands it to the transport at the socket path found
 * afresh. `decode_reply` then checks the returned frame. `request` tries once more after an
 * autolaunch when nothing listens, and `to_outcome` maps the result onto the four `AppOutcome`
 * cases. Environment reads go through `unicode_env`, so a value that is not UTF-8 counts as unset.
 */
#include "quillo/tools/app_bridge.hpp"

#include "quillo/tools/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quillo::tools {
namespace {

// An environment variable whose bytes are not UTF-8 counts as unset.
std::optional<std::string_view> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::shared_ptr<AppTransport> platform_transport() {
#ifdef _WIN32
  return std::make_shared<NoTransport>();
#else
  return std::make_shared<UnixSocketTransport>();
#endif
}

// `NotListening` becomes `NoLiveApp`, and `ErrorReply` keeps its code, message and data. Every
// other kind is flattened to its display text.
AppOutcome to_outcome(std::expected<Json, SocketError> result) {
  if (result) return AppReply{std::move(*result)};
  SocketError& error = result.error();
  switch (error.kind) {
    case SocketError::Kind::NotListening: return NoLiveApp{};
    case SocketError::Kind::ErrorReply: return AppError{error.code, std::move(error.detail), std::move(error.data)};
    default: return TransportFailure{error.display()};
  }
}

}  // namespace

std::string socket_path() {
  // An empty `QUILLO_SOCK` is still returned as it stands, so it overrides `HOME`.
  if (auto explicit_path = unicode_env("QUILLO_SOCK")) return std::string(*explicit_path);
  if (auto home = unicode_env("HOME")) {
    std::string path(*home);
    // Joining onto an empty directory gives a relative path, as a path join would.
    if (!path.empty() && !path.ends_with('/')) path.push_back('/');
    return path + ".quillo/sock";
  }
  return "/tmp/.quillo-sock";
}

bool autolaunch_enabled() {
  auto value = unicode_env("QUILLO_MCP_AUTOLAUNCH");
  if (!value) return false;
  std::string word(trim_unicode_white_space(*value));
  // Only the bytes A to Z are folded, so multi-byte UTF-8 is left untouched; " Yes " trims and
  // folds to "yes" and matches.
  std::ranges::transform(word, word.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  constexpr std::array<std::string_view, 4> kYes = {"1", "on", "yes", "true"};
  return std::ranges::find(kYes, word) != kYes.end();
}

std::expected<std::string, SocketError> NoTransport::exchange(const std::string& path, std::string_view) {
  return std::unexpected(SocketError::not_listening(path, NoLiveReason::NotFound));
}

AppBridge::AppBridge() : transport_(platform_transport()) {}

AppBridge::AppBridge(std::shared_ptr<AppTransport> transport) : transport_(std::move(transport)) {}

std::expected<Json, SocketError> AppBridge::attempt(std::string_view method, const Json& params) {
  // The id is taken before the exchange, so the retry after a launch sends a new id and
  // `decode_reply` matches the reply against that one.
  const std::uint64_t id = next_id_++;
  std::string line = to_compact_json(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  line.push_back('\n');
  auto frame = transport_->exchange(socket_path(), line);
  if (!frame) return std::unexpected(std::move(frame).error());
  return decode_reply(*frame, id);
}

AppOutcome AppBridge::request(std::string_view method, Json params) {
  auto result = attempt(method, params);
  // Only `NotListening` leads to a launch. With autolaunch off, or a launch that fails, the answer
  // is `NoLiveApp` with no second attempt.
  if (!result && result.error().kind == SocketError::Kind::NotListening) {
    if (!autolaunch_enabled() || !launch_app()) return NoLiveApp{};
    // A second `NotListening` here is not retried again; `to_outcome` turns it into `NoLiveApp`.
    result = attempt(method, params);
  }
  return to_outcome(std::move(result));
}

bool AppBridge::launch_app() { return transport_->launch_app(); }

}  // namespace quillo::tools
