// One request over a fresh Unix-domain stream connection, bounded in time and size.
#ifndef _WIN32
#include "quillo/tools/app_socket.hpp"

#include "unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace quillo::tools {
namespace {

using Clock = std::chrono::steady_clock;

std::string platform_text(int error) { return std::strerror(error); }

// Milliseconds left until `deadline`, at least 0, for poll().
int millis_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1'000'000));
}

// Waits for `events` on `fd`; false when the deadline passed first.
std::expected<bool, SocketError> wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, millis_left(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return std::unexpected(SocketError::io(platform_text(errno)));
  }
}

// Connects with the connect limit as the socket's send timeout: a listener whose
// backlog is full makes a blocking connect wait at most that long.
std::expected<UniqueFd, SocketError> connect_to(const std::string& path, std::chrono::milliseconds limit) {
  // An empty path would name the abstract namespace on Linux; it is never a file.
  if (path.empty()) return std::unexpected(SocketError::not_listening(path, NoLiveReason::NotFound));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    return std::unexpected(SocketError::io(platform_text(ENAMETOOLONG)));
  }
  std::memcpy(address.sun_path, path.data(), path.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(SocketError::io(platform_text(errno)));
  timeval timeout{};
  timeout.tv_sec = limit.count() / 1000;
  timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (timeout.tv_sec == 0 && timeout.tv_usec == 0) timeout.tv_usec = 1;  // zero would mean "no limit"
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(classify_connect_error(errno, path));
  }
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
    return std::unexpected(SocketError::io(platform_text(errno)));
  }
  return fd;
}

std::expected<void, SocketError> send_all(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(SocketError::io(platform_text(errno)));
    auto ready = wait_for(fd, POLLOUT, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(SocketError::of_kind(SocketError::Kind::WriteTimeout));
  }
  return {};
}

// Reads up to the first line feed. The reply line may hold `max_bytes` bytes before
// its line feed, so at most `max_bytes + 1` bytes are ever read. A peer that closes
// after some bytes without a line feed has sent its whole reply.
std::expected<std::string, SocketError> receive_line(int fd, std::chrono::milliseconds limit,
                                                     std::uint64_t max_bytes) {
  constexpr std::size_t kChunk = 64 * 1024;
  const auto deadline = Clock::now() + limit;
  std::string buffer;
  std::size_t scanned = 0;
  while (true) {
    const std::uint64_t room = max_bytes + 1 - buffer.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, room));
    const std::size_t old_size = buffer.size();
    buffer.resize(old_size + want);
    const ssize_t got = ::recv(fd, buffer.data() + old_size, want, 0);
    buffer.resize(old_size + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got == 0) {
      if (buffer.empty()) return std::unexpected(SocketError::io("connection closed before a reply arrived"));
      return buffer;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(SocketError::io(platform_text(errno)));
      auto ready = wait_for(fd, POLLIN, deadline);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return std::unexpected(SocketError::of_kind(SocketError::Kind::ReplyTimeout));
      continue;
    }
    if (auto newline = buffer.find('\n', scanned); newline != std::string::npos) {
      buffer.resize(newline);
      return buffer;
    }
    scanned = buffer.size();
    if (buffer.size() > max_bytes) return std::unexpected(SocketError::frame_too_large(buffer.size(), max_bytes));
  }
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// `QUILLO_APP` when set and not empty, else `quillo`; a name without a slash is
// looked up on `PATH` the way a shell would (an empty entry is the current folder).
std::optional<std::string> find_app_program() {
  const char* named = std::getenv("QUILLO_APP");
  const std::string program(named != nullptr && *named != '\0' ? std::string_view(named) : std::string_view("quillo"));
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return program;
    return std::nullopt;
  }
  const char* search = std::getenv("PATH");
  if (search == nullptr) return std::nullopt;
  std::string_view folders(search);
  while (true) {
    const auto colon = folders.find(':');
    const std::string_view folder = colon == 0 || folders.empty() ? std::string_view(".") : folders.substr(0, colon);
    std::string candidate(folder);
    candidate += '/';
    candidate += program;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

// Starts `program` with no arguments in its own session, its standard streams on
// /dev/null, and no parent to wait for it: an intermediate child forks the app and
// exits at once. Everything the children need is prepared here, so between fork and
// exec they only make async-signal-safe calls. A close-on-exec pipe reports an exec
// failure back; it reads end-of-file once the exec has succeeded.
bool spawn_detached(const std::string& program) {
  UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int report_ends[2];
  if (!null_device || ::pipe2(report_ends, O_CLOEXEC) != 0) return false;
  UniqueFd report_read(report_ends[0]);
  UniqueFd report_write(report_ends[1]);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};

  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) {
    ::setsid();
    const pid_t app = ::fork();
    if (app == 0) {
      for (int stream = 0; stream < 3; ++stream) ::dup2(null_device.get(), stream);
      ::execve(program.c_str(), argv, environ);
      const int error = errno;
      [[maybe_unused]] auto ignored = ::write(report_write.get(), &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(app < 0 ? 1 : 0);
  }
  report_write.reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report_read.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  return got == 0;
}

}  // namespace

SocketError classify_connect_error(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return SocketError::not_listening(path, NoLiveReason::NotFound);
    case ECONNREFUSED: return SocketError::not_listening(path, NoLiveReason::ConnectionRefused);
    case EACCES:
    case EPERM: return SocketError::permission_denied(path);
    case EAGAIN:
    case EINPROGRESS:
    case ETIMEDOUT: return SocketError::of_kind(SocketError::Kind::ConnectTimeout);
    default: return SocketError::io(platform_text(error));
  }
}

std::expected<std::string, SocketError> UnixSocketTransport::exchange(const std::string& path,
                                                                      std::string_view request_line) {
  auto fd = connect_to(path, limits_.connect);
  if (!fd) return std::unexpected(std::move(fd).error());
  if (auto sent = send_all(fd->get(), request_line, limits_.write); !sent) return std::unexpected(sent.error());
  return receive_line(fd->get(), limits_.reply, limits_.max_reply_bytes);
}

// A freshly started app needs a moment to bind its socket; it is probed with empty
// connections (opened and closed at once) until it accepts or the wait runs out.
bool UnixSocketTransport::launch_app() {
  auto program = find_app_program();
  if (!program || !spawn_detached(*program)) return false;
  constexpr auto kProbeInterval = std::chrono::milliseconds(50);
  const auto deadline = Clock::now() + limits_.launch_wait;
  while (true) {
    if (connect_to(socket_path(), limits_.connect)) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kProbeInterval, deadline - now));
  }
}

}  // namespace quillo::tools
#endif
