// Running the Word exporter as a child process and reading its answer.

#include "quillo/tools/exporter.hpp"

#include "quillo/tools/utf8_text.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace quillo::tools {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

// One end of a pipe, closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

// Both ends are close-on-exec: the child gets only the copies that the spawn
// actions put on its descriptors 1 and 2.
std::expected<Pipe, int> open_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

struct FileActionsDeleter {
  void operator()(posix_spawn_file_actions_t* actions) const {
    posix_spawn_file_actions_destroy(actions);
    delete actions;
  }
};
using FileActions = std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter>;

struct SpawnAttributesDeleter {
  void operator()(posix_spawnattr_t* attributes) const {
    posix_spawnattr_destroy(attributes);
    delete attributes;
  }
};
using SpawnAttributes = std::unique_ptr<posix_spawnattr_t, SpawnAttributesDeleter>;

std::expected<FileActions, int> child_descriptors(const Pipe& output, const Pipe& errors) {
  auto* raw = new posix_spawn_file_actions_t;
  if (const int error = posix_spawn_file_actions_init(raw); error != 0) {
    delete raw;
    return std::unexpected(error);
  }
  FileActions actions(raw);
  int error = posix_spawn_file_actions_addopen(raw, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(raw, output.write_end.get(), STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(raw, errors.write_end.get(), STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Descriptors that some library opened without close-on-exec stay ours.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(raw, STDERR_FILENO + 1);
#endif
  if (error != 0) return std::unexpected(error);
  return actions;
}

// The server ignores SIGPIPE, and an ignored signal stays ignored across exec; the
// exporter gets the default back, along with an empty signal mask.
std::expected<SpawnAttributes, int> child_signal_state() {
  auto* raw = new posix_spawnattr_t;
  if (const int error = posix_spawnattr_init(raw); error != 0) {
    delete raw;
    return std::unexpected(error);
  }
  SpawnAttributes attributes(raw);
  sigset_t defaults;
  sigset_t mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  int error = posix_spawnattr_setsigdefault(raw, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(raw, &mask);
  if (error == 0) error = posix_spawnattr_setflags(raw, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (error != 0) return std::unexpected(error);
  return attributes;
}

// The tail of a stream that may run on without bound: the buffer grows to twice the
// kept size before its front is cut, so each byte is moved at most once on average.
class StreamTail {
 public:
  void append(const char* data, std::size_t size) {
    bytes_.append(data, size);
    if (bytes_.size() >= 2 * kKeptStandardErrorBytes) cut();
  }
  void cut() {
    if (bytes_.size() <= kKeptStandardErrorBytes) return;
    const std::size_t excess = bytes_.size() - kKeptStandardErrorBytes;
    bytes_.erase(0, excess);
    dropped_ += excess;
  }
  std::string& bytes() { return bytes_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::string bytes_;
  std::uint64_t dropped_ = 0;
};

// While the exporter runs, poll wakes this often to see whether it has exited: a child
// it left in the background can keep the pipes open long after.
constexpr int kExitCheckMilliseconds = 100;

std::optional<int> exit_status_if_ended(pid_t child) {
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0) return std::nullopt;
  return ended < 0 ? -1 : status;
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Reads both streams as they come until each one ends, or until a short grace after
// the exporter has exited: waiting on one while the child blocks writing the other
// would stall both processes. Standard output is read only to keep its pipe flowing.
// Gives the exporter's wait status.
int drain(pid_t child, Descriptor output, Descriptor errors, StreamTail& error_tail) {
  using Clock = std::chrono::steady_clock;
  std::optional<int> status;
  Clock::time_point give_up;
  std::array<char, 64 * 1024> chunk;
  while (output.is_open() || errors.is_open()) {
    int timeout = kExitCheckMilliseconds;
    if (status) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count());
    }
    std::array<pollfd, 2> watched{pollfd{output.get(), POLLIN, 0}, pollfd{errors.get(), POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;  // closing our ends below lets a writing child see EPIPE and finish
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      Descriptor& stream = i == 0 ? output : errors;
      const ssize_t got = ::read(stream.get(), chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        stream.close();
      } else if (i == 1) {
        error_tail.append(chunk.data(), static_cast<std::size_t>(got));
      }
    }
    if (!status) {
      status = exit_status_if_ended(child);
      if (status) give_up = Clock::now() + kPipeGraceAfterExit;
    }
  }
  error_tail.cut();
  return status ? *status : wait_for(child);
}

std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::expected<ExporterExit, std::string> run_exporter(const std::string& program,
                                                      const std::vector<std::string>& arguments) {
  // A NUL byte would silently cut an argument short on its way to the child.
  bool cut_short = holds_nul(program);
  for (const auto& argument : arguments) cut_short = cut_short || holds_nul(argument);
  if (cut_short) return std::unexpected(system_error_text(EINVAL));

  auto output = open_pipe();
  if (!output) return std::unexpected(system_error_text(output.error()));
  auto errors = open_pipe();
  if (!errors) return std::unexpected(system_error_text(errors.error()));
  auto actions = child_descriptors(*output, *errors);
  if (!actions) return std::unexpected(system_error_text(actions.error()));
  auto attributes = child_signal_state();
  if (!attributes) return std::unexpected(system_error_text(attributes.error()));

  // posix_spawn, not posix_spawnp: the path found by the lookup is run as it is.
  pid_t child = 0;
  auto argv = argument_vector(program, arguments);
  if (const int error = ::posix_spawn(&child, program.c_str(), actions->get(), attributes->get(), argv.data(), environ);
      error != 0) {
    return std::unexpected(system_error_text(error));
  }
  // Only the child may hold the write ends, so each stream ends when the child closes it.
  output->write_end.close();
  errors->write_end.close();

  StreamTail error_tail;
  const int status = drain(child, std::move(output->read_end), std::move(errors->read_end), error_tail);
  ExporterExit ended;
  ended.succeeded = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ended.standard_error = std::move(error_tail.bytes());
  ended.dropped_bytes = error_tail.dropped();
  return ended;
}

std::string exporter_failure_message(std::string_view standard_error, std::uint64_t dropped_bytes) {
  if (dropped_bytes == 0) return std::string(trim_unicode_white_space(decode_utf8_lossy(standard_error)));
  // The cut may have split a character; its continuation bytes are no text of their own.
  for (int i = 0; i < 3 && !standard_error.empty() && (standard_error.front() & 0xC0) == 0x80; ++i) {
    standard_error.remove_prefix(1);
  }
  return "[standard error cut to its last " + std::to_string(kKeptStandardErrorBytes / 1024) + " KiB]\n" +
         std::string(trim_unicode_white_space(decode_utf8_lossy(standard_error)));
}

}  // namespace quillo::tools
