#include "files.hpp"
#include "unique_fd.hpp"
#include "uuid.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillo::tools {
namespace {

std::string os_error(int error) { return std::strerror(error); }

std::string read_failure(const std::string& path, const std::string& reason) {
  return "could not read " + path + ": " + reason;
}

std::string write_failure(const std::string& path, const std::string& reason) {
  return "could not write " + path + ": " + reason;
}

// A name no other writer picks: a dot, the target's name and a random id.
std::string temporary_sibling(const std::filesystem::path& target) {
  return (target.parent_path() / ("." + target.filename().string() + "." + new_uuid_v4() + ".tmp")).string();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  // Non-blocking open: opening a FIFO for reading must not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(read_failure(path, os_error(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(read_failure(path, os_error(errno)));
  if (S_ISDIR(info.st_mode)) return std::unexpected(read_failure(path, os_error(EISDIR)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(read_failure(path, "not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReadBytes) {
    return std::unexpected(read_failure(path, "file is larger than the " + std::to_string(kMaxReadBytes >> 20) +
                                                  " MiB limit"));
  }
  std::string content;
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      // The file may have grown since fstat; keep reading up to the limit.
      if (content.size() >= kMaxReadBytes) {
        char probe;
        if (::read(fd.get(), &probe, 1) > 0) {
          return std::unexpected(read_failure(path, "file is larger than the " +
                                                        std::to_string(kMaxReadBytes >> 20) + " MiB limit"));
        }
        break;
      }
      content.resize(std::min(kMaxReadBytes, std::max<std::size_t>(content.size() * 2, 4096)));
    }
    const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_failure(path, os_error(errno)));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view bytes) {
  std::error_code error;
  std::filesystem::path target(path);
  // Replace what a link points at, not the link itself.
  if (std::filesystem::is_symlink(target, error)) {
    auto resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  if (target.filename().empty()) return std::unexpected(write_failure(path, os_error(EISDIR)));

  mode_t mode = 0666;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(write_failure(path, os_error(EISDIR)));
    mode = existing.st_mode & 07777;
  }

  const std::string temporary = temporary_sibling(target);
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(write_failure(path, os_error(errno)));
  // O_CREAT applies the umask; an existing file's own mode is kept as it was.
  if (existing.st_mode != 0) ::fchmod(fd.get(), mode);

  int failure = 0;
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) failure = errno;
  if (::close(fd.release()) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(write_failure(path, os_error(failure)));
  }
  return {};
}

}  // namespace quillo::tools
