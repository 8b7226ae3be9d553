// Mermaid text -> SVG -> PNG through one temporary file, as the figure tools expect.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "quillo/mermaid/render.hpp"
#include "temporary_png.hpp"

namespace quillo::mermaid {
namespace {

// The only process-wide state of the renderer: distinct temporary names for concurrent calls.
std::atomic<std::uint64_t> temporary_counter{0};

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    // Only a file this call created is removed; a name somebody else planted is left alone.
    if (created_) ::unlink(path_.c_str());
  }

  // O_EXCL with O_NOFOLLOW: a file or symbolic link pre-created at this predictable name in a
  // shared directory is never written through; name_taken() tells the caller to try another.
  std::expected<void, std::string> create(std::string path) {
    path_ = std::move(path);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    name_taken_ = fd_ < 0 && errno == EEXIST;
    if (fd_ < 0) return std::unexpected("cannot create " + path_ + ": " + os_error(errno));
    created_ = true;
    return {};
  }

  bool name_taken() const { return name_taken_; }

  std::expected<void, std::string> write_all(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return std::unexpected("cannot write " + path_ + ": " + os_error(errno));
      done += std::size_t(written);
    }
    return {};
  }

  // Reads through the descriptor this call created, so a name swapped meanwhile cannot be read.
  std::expected<Bytes, std::string> read_all() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::unexpected("cannot read " + path_ + ": " + os_error(errno));
    Bytes bytes(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::unexpected("cannot read " + path_ + ": " + os_error(errno));
      if (got == 0) break;
      done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool name_taken_ = false;
};

// Names already taken (planted by someone else, or left by an earlier process with this
// pid) are skipped for the next counter values, this many names in all.
constexpr int kTemporaryNameAttempts = 16;

}  // namespace

std::uint64_t peek_temporary_counter() { return temporary_counter.load(); }

std::string temporary_png_path(std::uint64_t n) {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) directory = "/tmp";
  const std::string name =
      "quillo-mermaid-render-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".png";
  return (directory / name).string();
}

std::expected<Bytes, ChainedError> render_png(std::string_view source) {
  auto svg = render_svg(source);
  if (!svg) return std::unexpected(svg.error());

  std::uint64_t n = temporary_counter.fetch_add(1, std::memory_order_relaxed);
  TemporaryFile file;
  auto png = rasterize_svg(*svg);
  if (!png) return std::unexpected(ChainedError("rasterize SVG to PNG", png.error()));
  auto created = file.create(temporary_png_path(n));
  for (int attempt = 1; !created && file.name_taken() && attempt < kTemporaryNameAttempts; ++attempt) {
    n = temporary_counter.fetch_add(1, std::memory_order_relaxed);
    created = file.create(temporary_png_path(n));
  }
  if (!created) return std::unexpected(ChainedError("rasterize SVG to PNG", ChainedError(created.error())));
  if (auto written = file.write_all(*png); !written) {
    return std::unexpected(ChainedError("rasterize SVG to PNG", ChainedError(written.error())));
  }

  auto bytes = file.read_all();
  if (!bytes) return std::unexpected(ChainedError("read rasterized PNG", ChainedError(bytes.error())));
  return std::move(*bytes);
}

}  // namespace quillo::mermaid
