/*
 * Runs a test peer on a Unix socket that reads one newline-terminated JSON-RPC request per
 * connection and answers from a model or with a chosen misbehaviour. Depending on Listen, the
 * constructor binds and then refuses, fills the backlog without accepting, or starts a serve
 * thread. The destructor writes to a stop pipe that every poll in that thread watches, then joins
 * and closes everything. Recorded requests and the fixed result are shared with the test thread
 * under mutex_. A quit from the model makes the thread close and remove the socket once that
 * connection ends.
 */
#include "fake_editor.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so only differences between two readings are meaningful.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Empty paths are rejected, and so are paths too long to leave room for the terminating NUL,
  // which the zeroed struct supplies.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) throw std::runtime_error("bad socket path " + path);
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, so a client
    // that hangs up cannot kill the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client gave up; that is its right
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// One frame is compact JSON followed by a line feed.
std::string line_of(const Json& reply) { return to_compact_json(reply) + "\n"; }

}  // namespace

// Finds the value by linear search and returns nullopt for an unknown name; FixedResult has no
// entry in the table.
std::optional<Misbehaviour> misbehaviour_named(std::string_view name) {
  static const std::pair<std::string_view, Misbehaviour> kNames[] = {
      {"none", Misbehaviour::None},
      {"slow_reply", Misbehaviour::SlowReply},
      {"never_read", Misbehaviour::NeverRead},
      {"close_without_reply", Misbehaviour::CloseWithoutReply},
      {"oversized_frame", Misbehaviour::OversizedFrame},
      {"not_utf8", Misbehaviour::NotUtf8},
      {"not_json", Misbehaviour::NotJson},
      {"truncated_json", Misbehaviour::TruncatedJson},
      {"bad_version", Misbehaviour::BadVersion},
      {"missing_id", Misbehaviour::MissingId},
      {"both_result_and_error", Misbehaviour::BothResultAndError},
      {"neither_result_nor_error", Misbehaviour::NeitherResultNorError},
      {"bad_error_object", Misbehaviour::BadErrorObject},
      {"wrong_id", Misbehaviour::WrongId},
      {"error_reply", Misbehaviour::ErrorReply},
      {"split_reply", Misbehaviour::SplitReply},
      {"trailing_bytes", Misbehaviour::TrailingBytes},
      {"no_line_feed", Misbehaviour::NoLineFeed},
  };
  for (const auto& [known, misbehaviour] : kNames) {
    if (known == name) return misbehaviour;
  }
  return std::nullopt;
}

FakeEditor::FakeEditor(std::string path, Listen listen) : path_(std::move(path)) {
  ::unlink(path_.c_str());
  const sockaddr_un address = address_of(path_);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind " + path_ + ": " + std::strerror(errno));
  }
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  stop_read_ = stop[0];
  stop_write_ = stop[1];
  last_activity_ms_ = now_ms();
  // Refusing stays bound but never listens, so connection attempts are refused.
  if (listen == Listen::Refusing) return;
  if (::listen(listen_fd_, listen == Listen::NeverAccepting ? 0 : 16) != 0) throw std::runtime_error("listen");
  if (listen == Listen::NeverAccepting) {
    // One pending connection fills a backlog of 0; nothing is ever accepted.
    filler_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(filler_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return;
  }
  // serve runs on its own thread and shares members with the test thread.
  thread_ = std::thread([this] { serve(); });
}

FakeEditor::~FakeEditor() {
  // A single byte wakes every poll on stop_read_, in serve, serve_connection and wait_for_stop.
  // The byte is never read, so the pipe stays readable for all of them.
  [[maybe_unused]] auto ignored = ::write(stop_write_, "x", 1);
  if (thread_.joinable()) thread_.join();
  // listen_fd_ may already be -1 after a quit; filler_fd_ is set only in NeverAccepting mode.
  for (int fd : {listen_fd_, filler_fd_, stop_read_, stop_write_}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

void FakeEditor::answer_with(Json result) {
  std::lock_guard lock(mutex_);
  fixed_result_ = std::move(result);
}

std::vector<Json> FakeEditor::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Json FakeEditor::last_params() const {
  std::lock_guard lock(mutex_);
  // Gives null when nothing has arrived, and an empty Json when the last request has no params.
  if (requests_.empty()) return nullptr;
  return requests_.back().value("params", Json());
}

void FakeEditor::wait_until_quit_or_idle(std::chrono::milliseconds idle) const {
  // Sleeps in 50 ms steps until the model asks to quit or no connection has started or ended
  // within idle.
  while (!quit_requested_ && now_ms() - last_activity_ms_ < idle.count()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// True when the peer is being stopped; false when `limit` passed first.
bool FakeEditor::wait_for_stop(std::chrono::milliseconds limit) const {
  pollfd entry{stop_read_, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

void FakeEditor::serve() {
  while (true) {
    pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    // After EINTR both revents are still zero, so the loop goes round again.
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    if (entries[0].revents == 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    last_activity_ms_ = now_ms();
    // A two-second send timeout makes send fail for a client that stops reading, and send_all then
    // returns instead of blocking.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Connections are served one at a time on this thread, so a slow one delays the next accept.
    serve_connection(fd);
    ::close(fd);
    last_activity_ms_ = now_ms();
    if (quit_requested_) {
      // A quitting editor stops listening at once, so later clients find no socket.
      ::close(listen_fd_);
      listen_fd_ = -1;
      ::unlink(path_.c_str());
      return;
    }
  }
}

void FakeEditor::serve_connection(int fd) {
  // The misbehaviour is read once, so a change made mid-connection cannot mix two behaviours.
  const Misbehaviour misbehaviour = misbehaviour_;
  if (misbehaviour == Misbehaviour::NeverRead) {
    // NeverRead holds the connection without reading until the peer is stopped or 10 s pass.
    wait_for_stop(std::chrono::seconds(10));
    return;
  }
  std::string line;
  char chunk[4096];
  // Gathers bytes until a line feed arrives, and gives up after 10 s without data or when stopped.
  // Anything after the first line feed is discarded.
  while (line.find('\n') == std::string::npos) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (::poll(entries, 2, 10'000) <= 0 || entries[1].revents != 0) return;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return;  // a probe that connects and closes, or a client that gave up
    line.append(chunk, static_cast<std::size_t>(got));
  }
  line.resize(line.find('\n'));
  // Parsing runs with exceptions off. The request is recorded before any reply, so tests can see
  // it even when none is sent.
  Json request = Json::parse(line, nullptr, false);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  if (misbehaviour == Misbehaviour::SlowReply) {
    wait_for_stop(std::chrono::seconds(10));
    return;
  }
  if (misbehaviour == Misbehaviour::CloseWithoutReply) return;
  if (misbehaviour == Misbehaviour::OversizedFrame) {
    // OversizedFrame sends oversized_bytes bytes of x with no line feed.
    send_all(fd, std::string(oversized_bytes, 'x'));
    return;
  }
  const std::string reply = reply_for(request);
  if (misbehaviour == Misbehaviour::SplitReply) {
    // The two halves go out 20 ms apart, so the client has to assemble a frame across separate
    // reads.
    send_all(fd, std::string_view(reply).substr(0, reply.size() / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send_all(fd, std::string_view(reply).substr(reply.size() / 2));
    return;
  }
  send_all(fd, reply);
}

std::string FakeEditor::reply_for(const Json& request) {
  const Json id = request.value("id", Json());
  const std::string method = request.value("method", "");
  const Json params = request.value("params", Json::object());
  Json reply = {{"jsonrpc", "2.0"}, {"id", id}};
  // These cases build their reply without consulting the model; every other misbehaviour falls
  // through to model_.handle.
  switch (misbehaviour_.load()) {
    case Misbehaviour::FixedResult: {
      std::lock_guard lock(mutex_);
      reply["result"] = fixed_result_;
      return line_of(reply);
    }
    // NotUtf8 and TruncatedJson are written by hand because line_of only produces valid JSON;
    // TruncatedJson also has no line feed.
    case Misbehaviour::NotUtf8: return "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":\"\xff\"}\n";
    case Misbehaviour::NotJson: return "this is not JSON\n";
    case Misbehaviour::TruncatedJson: return "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"res";
    case Misbehaviour::BadVersion: reply["jsonrpc"] = "1.0"; reply["result"] = Json::object(); return line_of(reply);
    case Misbehaviour::MissingId: reply.erase("id"); reply["result"] = Json::object(); return line_of(reply);
    case Misbehaviour::BothResultAndError:
      reply["result"] = Json::object();
      reply["error"] = {{"code", 1}, {"message", "m"}};
      return line_of(reply);
    case Misbehaviour::NeitherResultNorError: return line_of(reply);
    case Misbehaviour::BadErrorObject: reply["error"] = {{"code", "x"}, {"message", "m"}}; return line_of(reply);
    case Misbehaviour::WrongId:
      // WrongId reads the request id as an unsigned number and answers with that number plus one.
      reply["id"] = id.get<std::uint64_t>() + 1;
      reply["result"] = Json::object();
      return line_of(reply);
    case Misbehaviour::ErrorReply:
      reply["error"] = {{"code", -32602}, {"message", "bad params"}, {"data", {{"field", "path"}}}};
      return line_of(reply);
    default: break;
  }
  auto result = model_.handle(method, params);
  if (result) reply["result"] = std::move(*result);
  else reply["error"] = std::move(result).error();
  // The quit flag is raised after the reply is built, and serve acts on it only after this
  // connection closes, so the quitting client still gets its answer.
  if (model_.quit_requested()) quit_requested_ = true;
  std::string out = line_of(reply);
  // TrailingBytes appends the start of a second frame after the line feed, and NoLineFeed removes
  // the final line feed.
  if (misbehaviour_ == Misbehaviour::TrailingBytes) out += "{\"more\":";
  if (misbehaviour_ == Misbehaviour::NoLineFeed) out.pop_back();
  return out;
}

}  // namespace quillo::testing
