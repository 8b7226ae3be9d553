#include "layout_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "graphviz_dot.hpp"
#include "layout_wire.hpp"

namespace quillo::mermaid::layout {
namespace {

// Far above any graph within the renderers' node and link limits; a length past it means the
// stream is out of step.
constexpr std::uint64_t kMaxMessageBytes = 256u << 20;
constexpr int kChildChannel = 3;

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

using Clock = std::chrono::steady_clock;

// Waits until `fd` is readable or the deadline passes; without a deadline it waits for ever.
enum class Wait { Ready, TimedOut, Failed };
Wait wait_readable(int fd, const Clock::time_point* deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline != nullptr) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return Wait::TimedOut;
      timeout_ms = int(std::min<long long>(left, 1 << 30));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready > 0) return Wait::Ready;
    if (ready == 0) continue;  // the deadline check above decides
    if (errno != EINTR) return Wait::Failed;
  }
}

// MSG_NOSIGNAL: a child that died leaves a broken socket, which must not raise SIGPIPE here.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= std::size_t(sent);
  }
  return true;
}

bool send_message(int fd, const std::string& message) {
  const std::uint64_t length = message.size();
  return send_all(fd, reinterpret_cast<const char*>(&length), sizeof length) && send_all(fd, message.data(), message.size());
}

enum class Received { Message, Closed, TimedOut, Failed, TooLong };

Received receive_all(int fd, char* data, std::size_t size, const Clock::time_point* deadline) {
  while (size > 0) {
    switch (wait_readable(fd, deadline)) {
      case Wait::Ready: break;
      case Wait::TimedOut: return Received::TimedOut;
      case Wait::Failed: return Received::Failed;
    }
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Received::Failed;
    if (got == 0) return Received::Closed;
    data += got;
    size -= std::size_t(got);
  }
  return Received::Message;
}

Received receive_message(int fd, std::string& message, const Clock::time_point* deadline) {
  std::uint64_t length = 0;
  if (const Received r = receive_all(fd, reinterpret_cast<char*>(&length), sizeof length, deadline); r != Received::Message) return r;
  if (length > kMaxMessageBytes) return Received::TooLong;
  message.resize(std::size_t(length));
  return receive_all(fd, message.data(), message.size(), deadline);
}

// The child's whole life: answer requests until the parent closes its end.
[[noreturn]] void serve(int fd) {
  std::string request;
  while (receive_message(fd, request, nullptr) == Received::Message) {
    auto decoded = decode_request(request);
    const std::string reply = decoded ? encode_reply(run_dot(decoded->graph, decoded->attempt))
                                      : encode_reply(std::unexpected(decoded.error()));
    if (!send_message(fd, reply)) break;
  }
  ::_exit(0);
}

// Between fork and serve only plain system calls run. The child must not write to the
// server's standard output (the protocol channel) nor hold any of its descriptors open: a pipe
// end kept alive here would hide end-of-file from whoever reads the other end.
[[noreturn]] void become_worker(int channel, int null_device) {
  ::prctl(PR_SET_NAME, "quillo-layout", 0, 0, 0);
  const int moved = ::fcntl(channel, F_DUPFD, kChildChannel);
  if (moved < 0 || ::dup2(null_device, STDIN_FILENO) < 0 || ::dup2(null_device, STDOUT_FILENO) < 0) ::_exit(127);
  if (moved != kChildChannel && ::dup2(moved, kChildChannel) < 0) ::_exit(127);
  ::close_range(kChildChannel + 1, ~0U, 0);
  serve(kChildChannel);
}

std::string describe_duration(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string describe_status(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return "stopped by signal " + std::to_string(WTERMSIG(status)) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "stopped";
}

}  // namespace

LayoutWorker::LayoutWorker(LayoutWorkerLimits limits) : limits_(limits) {}

LayoutWorker::~LayoutWorker() {
  std::lock_guard lock(mutex_);
  stop();
}

std::expected<void, std::string> LayoutWorker::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::unexpected("cannot start the layout process: " + os_error(errno));
  }
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_device < 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return std::unexpected("cannot start the layout process: " + os_error(error));
  }
  const pid_t child = ::fork();
  if (child == 0) become_worker(ends[1], null_device);
  const int fork_error = errno;
  ::close(ends[1]);
  ::close(null_device);
  if (child < 0) {
    ::close(ends[0]);
    return std::unexpected("cannot start the layout process: " + os_error(fork_error));
  }
  socket_ = ends[0];
  served_ = 0;
  pid_ = child;
  return {};
}

// The child holds nothing worth keeping, so it is killed rather than asked to leave.
void LayoutWorker::stop() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  const pid_t child = pid_.exchange(-1);
  if (child <= 0) return;
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The child closed its end: it is exiting (an abort, a crash), so its status is about to be
// known. Killing it first changes nothing then, and guarantees the wait ends.
std::string LayoutWorker::retire_dead_child() {
  ++failures_;
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  const pid_t child = pid_.exchange(-1);
  if (child <= 0) return "the layout process was lost";
  ::kill(child, SIGKILL);
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return reaped == child ? "the layout process " + describe_status(status) : std::string("the layout process was lost");
}

std::expected<std::expected<GraphLayout, std::string>, LayoutWorker::Failure> LayoutWorker::exchange(const std::string& request) {
  if (!send_message(socket_, request)) return std::unexpected(Failure{retire_dead_child(), true});
  const Clock::time_point deadline = Clock::now() + limits_.timeout;
  std::string reply;
  switch (receive_message(socket_, reply, &deadline)) {
    case Received::Message: break;
    case Received::TimedOut:
      ++failures_;
      stop();
      return std::unexpected(Failure{"the layout took longer than " + describe_duration(limits_.timeout), false});
    case Received::TooLong:
      ++failures_;
      stop();
      return std::unexpected(Failure{"the layout process sent a malformed reply", false});
    case Received::Closed:
    case Received::Failed:
      return std::unexpected(Failure{retire_dead_child(), true});
  }
  ++served_;
  auto decoded = decode_reply(reply);
  if (!decoded) {
    ++failures_;
    stop();
    return std::unexpected(Failure{decoded.error(), false});
  }
  return std::move(*decoded);
}

std::expected<std::expected<GraphLayout, std::string>, std::string> LayoutWorker::run(const GraphSpec& graph, int attempt) {
  std::lock_guard lock(mutex_);
  if (pid_ > 0 && served_ >= limits_.layouts_per_process) stop();
  const std::string request = encode_request(graph, attempt);
  for (;;) {
    const bool fresh = pid_ <= 0;
    if (fresh) {
      if (auto started = start(); !started) return std::unexpected(started.error());
    }
    auto reply = exchange(request);
    if (reply) return std::move(*reply);
    // Only a child that served earlier layouts can have died of something other than this
    // request (killed while idle); a fresh child that dies on it died of it.
    if (fresh || !reply.error().child_gone) return std::unexpected(reply.error().message);
  }
}

LayoutWorker& shared_layout_worker() {
  static LayoutWorker worker;
  return worker;
}

}  // namespace quillo::mermaid::layout
