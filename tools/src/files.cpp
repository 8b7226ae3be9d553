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

namespace fs = std::filesystem;

std::string os_error(int error) { return std::strerror(error); }

std::string read_failure(const std::string& path, const std::string& reason) {
  return "could not read " + path + ": " + reason;
}

// A name no other writer picks, short and independent of the target's name, so that
// every name valid for the target (up to 255 bytes) leaves room for it.
fs::path temporary_sibling(const fs::path& target) {
  return target.parent_path() / (".quillo-" + new_uuid_v4() + ".tmp");
}

// The kernel's own bound on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

// protected_symlinks: a link is followed only when its owner is this process's user or
// the owner of the folder holding it; anyone else may have planted it in a shared folder.
bool may_follow(const fs::path& link, const struct stat& link_info) {
  if (link_info.st_uid == ::geteuid()) return true;
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  struct stat folder_info {};
  return ::stat(folder.c_str(), &folder_info) == 0 && folder_info.st_uid == link_info.st_uid;
}

// The file a write to `path` replaces, and its status (st_mode 0 when nothing is there yet).
struct WriteTarget {
  fs::path path;
  struct stat existing {};
};

std::expected<WriteTarget, std::string> resolve_write_target(const std::string& path) {
  WriteTarget target{fs::path(path), {}};
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &target.existing) != 0) {
      if (errno != ENOENT) return std::unexpected(os_error(errno));
      target.existing = {};
      break;
    }
    if (S_ISREG(target.existing.st_mode)) break;
    if (S_ISDIR(target.existing.st_mode)) return std::unexpected(os_error(EISDIR));
    if (!S_ISLNK(target.existing.st_mode)) return std::unexpected("not a regular file");
    if (links == kMaxLinksFollowed) return std::unexpected(os_error(ELOOP));
    if (!may_follow(target.path, target.existing)) {
      return std::unexpected("refusing to follow a symbolic link owned by another user");
    }
    std::error_code error;
    const fs::path destination = fs::read_symlink(target.path, error);
    if (error) return std::unexpected(os_error(error.value()));
    target.path = target.path.parent_path() / destination;
  }
  if (target.path.filename().empty()) return std::unexpected(os_error(EISDIR));
  return target;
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
  auto target = resolve_write_target(path);
  if (!target) return std::unexpected(target.error());
  const bool replacing = target->existing.st_mode != 0;
  const mode_t mode = replacing ? target->existing.st_mode & 07777 : 0666;

  const fs::path temporary = temporary_sibling(target->path);
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  // O_CREAT applies the umask; an existing file's own mode is kept as it was.
  if (replacing) ::fchmod(fd.get(), mode);

  int failure = 0;
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) failure = errno;
  if (::close(fd.release()) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target->path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(failure));
  }
  return {};
}

}  // namespace quillo::tools
