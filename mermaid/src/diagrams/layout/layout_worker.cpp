#include "layout_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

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

// The worker is this same program started afresh (exec of /proc/self/exe) rather than a plain
// fork: a fork of a process with other threads inherits whatever locks they held at that moment
// (allocator, font caches), and a child that touches one of them hangs. The new process finds
// its socket in the environment and serves before main() runs.
constexpr const char* kWorkerVariable = "QUILLO_LAYOUT_WORKER_FD";

[[gnu::constructor(101)]] void serve_if_layout_worker() {
  const char* value = ::getenv(kWorkerVariable);
  if (value == nullptr || std::string_view(value) != std::to_string(kChildChannel)) return;
  struct stat info {};
  if (::fstat(kChildChannel, &info) != 0 || !S_ISSOCK(info.st_mode)) ::_exit(127);
  ::prctl(PR_SET_NAME, "quillo-layout", 0, 0, 0);
  serve(kChildChannel);
}

struct FileActionsDeleter {
  void operator()(posix_spawn_file_actions_t* actions) const {
    posix_spawn_file_actions_destroy(actions);
    delete actions;
  }
};

// A path to this process's own executable that stays valid if the file is replaced or deleted
// meanwhile: a descriptor opened on it once, named through this process's descriptor table
// (the child resolves the name before it has a table of its own). Opening /proc/self/exe rather
// than running it also works under tools that run the program inside themselves, such as
// valgrind, where /proc/self/exe is the tool.
std::string this_program() {
  static const int executable = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (executable < 0) return "/proc/self/exe";
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(executable);
}

// The environment of this process plus the worker's variable.
std::vector<std::string> worker_environment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(std::string(kWorkerVariable) + "=")) variables.emplace_back(*entry);
  }
  variables.push_back(std::string(kWorkerVariable) + "=" + std::to_string(kChildChannel));
  return variables;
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
  const auto failed = [](int error) -> std::expected<void, std::string> {
    return std::unexpected("cannot start the layout process: " + os_error(error));
  };
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failed(errno);
  // Kept clear of the descriptor it will become, so dup2 always clears close-on-exec on it.
  const int child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kChildChannel + 1);
  const int dup_error = errno;
  ::close(ends[1]);
  if (child_end < 0) {
    ::close(ends[0]);
    return failed(dup_error);
  }
  std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter> actions(new posix_spawn_file_actions_t);
  posix_spawn_file_actions_init(actions.get());
  // Standard input and output (the server's protocol channel) go to /dev/null; standard error
  // stays for sanitizer reports; nothing else of this process is inherited.
  int error = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(actions.get(), child_end, kChildChannel);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(actions.get(), kChildChannel + 1);
  std::vector<std::string> variables = worker_environment();
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char name[] = "quillo-layout";
  char* argv[] = {name, nullptr};
  const std::string program = this_program();
  pid_t child = -1;
  if (error == 0) error = ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv, environment.data());
  ::close(child_end);
  if (error != 0) {
    ::close(ends[0]);
    return failed(error);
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
