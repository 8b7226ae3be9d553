#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quillo::docx {
namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string size_text(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close (a full disk on some file systems) is seen.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected("larger than " + size_text(limit));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  // The file may grow while it is read; reading stops one byte past the limit either way.
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return std::unexpected("larger than " + size_text(limit));
      bytes.resize(std::min(limit + 1, bytes.size() + 65536));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(os_error(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // The rename would replace a FIFO or device node with the document; only a regular file
  // (or a link, which the rename replaces, not its target) may stand where the output goes.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(os_error(EISDIR));
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
      return std::unexpected(std::string("not a regular file"));
    }
  }
  std::filesystem::path folder = path.parent_path();
  // A short fixed name, so that any output name up to the file system's limit still works.
  std::string temporary = (folder.empty() ? std::filesystem::path(".") : folder) / ".quillo-docx-XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  auto fail = [&](int code) -> std::expected<void, std::string> {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(code));
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(file.get(), 0666 & ~mask) != 0) return fail(errno);
  if (!write_all(file.get(), bytes)) return fail(errno == 0 ? EIO : errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace quillo::docx
