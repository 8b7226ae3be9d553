#pragma once
// Whole-file reads and writes for tools that take paths from clients. Messages name
// the path exactly as the client gave it.

#include <cstddef>
#include <expected>
#include <string>

namespace quillo::tools {

// Figures and documents are small; a path naming something bigger (a disk image, a
// device) is refused before it can exhaust memory.
inline constexpr std::size_t kMaxReadBytes = 256u << 20;

/// The whole content of the regular file at `path`, or "could not read PATH: REASON".
/// Non-regular files (directories, FIFOs, devices) are refused so that a read never blocks.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

/// Replaces the content of `path` with `bytes` atomically: the bytes go to a new file
/// in the same directory, which is then renamed over the target, so readers see the
/// old file or the new one, never a half-written or missing one. No directory is created.
///
/// Only a regular file (or nothing) is replaced: a directory, FIFO, device or socket at
/// `path` is refused. A symbolic link is written through (its final target is
/// replaced) only when each link on the way is owned by this process's user or by the
/// owner of the folder that holds it, the rule Linux's protected_symlinks applies, so a
/// link that another user planted in a shared folder such as /tmp is refused.
/// Errors are the reason alone (e.g. "No space left on device"); callers name the path.
std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace quillo::tools
