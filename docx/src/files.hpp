#pragma once
// Whole-file reads that cannot hang or exhaust memory, and writes that never leave a partial file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillo::docx {

/// The bytes of the regular file at `path`, at most `limit` of them. Opened without blocking,
/// so a FIFO or a device (`/dev/zero`) is refused as "not a regular file" instead of being
/// waited on or read for ever. Errors are the reason alone ("No such file or directory",
/// "larger than 64 MiB"), for the caller to put after the path.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

/// Writes `bytes` to `path` through a temporary file in the same folder, flushed to disk and
/// then renamed over `path`: readers see the old file or the whole new one, never a part, and a
/// failure leaves whatever was at `path` untouched. The file gets the usual mode (0666 less the
/// umask). A directory, FIFO, device or socket at `path` is refused ("Is a directory", "not a
/// regular file"); a symbolic link there is replaced, its target left alone. Errors are the
/// reason alone.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillo::docx
