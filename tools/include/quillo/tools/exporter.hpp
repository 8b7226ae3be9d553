#pragma once
/// Word export through the external `quillo-docx` program: where it is found, how it
/// is called and how its answer is read.
///
///   auto exporter = quillo::tools::find_exporter();            // optional path
///   auto run = quillo::tools::run_exporter(*exporter,
///                  quillo::tools::exporter_arguments("a.md", "a.docx", false));
///   if (run && !run->succeeded)
///     report(quillo::tools::exporter_failure_message(run->standard_error, run->dropped_bytes));
///
/// Lookup order: `QUILLO_DOCX_BIN`, the folder of this program's own executable,
/// `PATH`, then the home folder's virtual environment. File names per platform:
///
///   | platform | exporter file      | under the home folder        |
///   |----------|--------------------|------------------------------|
///   | Windows  | `quillo-docx.exe`  | `venv\Scripts\quillo-docx.exe` |
///   | others   | `quillo-docx`      | `venv/bin/quillo-docx`       |

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::tools {

/// The exporter's file name on this platform: "quillo-docx.exe" on Windows, "quillo-docx" elsewhere.
std::string_view exporter_file_name();

/// Where `find_exporter` looks, as read from the process (or set up by a test).
/// Each member is absent when the process has no such value.
struct ExporterSearch {
  std::optional<std::string> docx_bin;     ///< QUILLO_DOCX_BIN, only when it is valid UTF-8
  std::optional<std::string> program_dir;  ///< the folder holding the running executable
  std::optional<std::string> path_list;    ///< PATH
  std::optional<std::string> home;         ///< HOME, or USERPROFILE only when HOME is unset
};

/// The search places of the running process: its environment and its executable's folder.
ExporterSearch current_exporter_search();

/// The first qualifying candidate, in this order, or nothing:
///  1. `docx_bin` when it names an existing regular file (links followed);
///  2. the exporter file in `program_dir`, when it is a regular file;
///  3. the exporter file in the first absolute `path_list` folder where it is an
///     executable regular file (relative and empty entries, which would mean the
///     working folder, are skipped);
///  4. `home`/venv/bin (venv\Scripts on Windows)/the exporter file, when `home` is an
///     absolute path and the file is a regular file.
/// A candidate that does not qualify is passed over silently. Paths keep their bytes.
std::optional<std::string> find_exporter(const ExporterSearch& search);

/// `find_exporter(current_exporter_search())`.
std::optional<std::string> find_exporter();

/// The exporter's command-line arguments (without the program name): the input path,
/// "-o", the output path, then "--no-diagrams" when `no_diagrams` is set. A relative
/// path that starts with '-' is passed as "./" + path, which names the same file but
/// can never be taken for an option.
std::vector<std::string> exporter_arguments(std::string_view input, std::string_view output, bool no_diagrams);

/// `input` with its extension replaced by "docx", or ".docx" appended when its file
/// name has none: "notes.md" -> "notes.docx", "report" -> "report.docx",
/// "a.tar.gz" -> "a.tar.docx", ".profile" -> ".profile.docx". A path without a file
/// name ("", "dir/", "..") is given back unchanged.
std::string default_output_path(std::string_view input);

/// How much of an exporter's standard error is kept: its last 64 KiB. An exporter can
/// write without bound, and the reason for a failure sits at the end.
inline constexpr std::size_t kKeptStandardErrorBytes = 64 * 1024;

/// How long the pipes are still read after the exporter itself has exited. A child it
/// left running in the background may hold them open for as long as it lives.
inline constexpr std::chrono::milliseconds kPipeGraceAfterExit{1000};

/// How a finished exporter run ended.
struct ExporterExit {
  bool succeeded = false;       ///< exited normally with status 0
  std::string standard_error;   ///< the last `kKeptStandardErrorBytes` of its standard error, as raw bytes
  std::uint64_t dropped_bytes = 0;  ///< bytes of standard error written before those and left out
};

/// Runs `program` with `arguments` directly (no shell), with the environment and
/// working folder of this process, standard input reading from the null device, and
/// standard output (discarded) and standard error (its tail kept) drained together,
/// so neither stream can fill up and stall the child. Waits for the exporter with no
/// time limit, but stops reading its pipes `kPipeGraceAfterExit` after it has exited.
/// Fails, with the system's description of the error (e.g. "Permission denied"),
/// only when the program could not be started; an argument holding a NUL byte
/// cannot be passed and fails with "Invalid argument".
std::expected<ExporterExit, std::string> run_exporter(const std::string& program,
                                                      const std::vector<std::string>& arguments);

/// The failure message made from an exporter's standard error: decoded as UTF-8
/// (each invalid sequence becomes U+FFFD) and trimmed of Unicode white space at
/// both ends. Empty output gives the empty message. When `dropped_bytes` is not 0 the
/// message starts with "[standard error cut to its last 64 KiB]" and a line feed, and
/// a character cut in two at the start of the kept bytes is left out.
std::string exporter_failure_message(std::string_view standard_error, std::uint64_t dropped_bytes = 0);

}  // namespace quillo::tools
