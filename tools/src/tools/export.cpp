/*
 * Implements the export tool, which checks a Markdown input and a .docx output target on disk and
 * then runs an external exporter process over them. The handler first parses the arguments and
 * builds a payload naming both paths. It then runs its checks in a fixed order: the input is a
 * regular file, the output's parent directory exists, the output is not a symlink or some other
 * non-regular file, and an exporter can be found. Every failure returns that same payload together
 * with a code and a message. Success returns the payload with no failure attached.
 */
#include "tools/export.hpp"

#include "quillo/tools/arguments.hpp"
#include "quillo/tools/envelope.hpp"
#include "quillo/tools/exporter.hpp"

#include <filesystem>
#include <system_error>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kToolName = "export";

constexpr std::string_view kDescription =
    "Export a Markdown file to a Word (.docx) document with Mermaid diagrams rendered to PNGs (source "
    "embedded in PNG metadata). Human equivalent: the toolbar Export button. Input: `path` (the Markdown "
    "file); optional `output` (.docx path, default: `path` with a .docx extension) and `no_diagrams` (keep "
    "fenced Mermaid blocks as monospace text). Drives the `quillo-docx` exporter \u2014 install the Quillo "
    "Python toolkit or set QUILLO_DOCX_BIN. Returns `{ path, output }`.";

constexpr std::string_view kExporterNotFound =
    "quillo-docx not found. Reinstall the Quillo Python toolkit with docx export support or set "
    "QUILLO_DOCX_BIN to the exporter executable.";

Json input_schema() {
  return Json{
      {"type", "object"},
      {"properties",
       {{"path", {{"type", "string"}, {"description", "Path to the Markdown file to export."}}},
        {"output",
         {{"type", "string"}, {"description", "Output .docx path (default: `path` with a .docx extension)."}}},
        {"no_diagrams",
         {{"type", "boolean"}, {"description", "Skip Mermaid rendering; keep fenced blocks as monospace text."}}}}},
      {"required", {"path"}},
  };
}

Json output_schema() {
  const Json members = {
      {"path", {{"type", "string"}, {"description", "The Markdown file that was exported."}}},
      {"output", {{"type", "string"}, {"description", "The .docx file that was written."}}},
  };
  return envelope_schema(kToolName, kPayloadVersion, members, {"path", "output"});
}

// Any filesystem error becomes false, so a path that cannot be examined counts as missing; a
// symlink is judged by its target.
bool is_regular_file_following_links(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

bool is_directory_following_links(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The link itself is looked at, so a dangling link counts too: writing through it
// would create its target.
fs::file_status output_status(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(fs::path(path), error);
}

// Only a regular file, or nothing, may stand at the output: an exporter opening a FIFO
// would wait for a reader forever, and a directory or device is no document.
bool is_other_than_a_regular_file(fs::file_status status) {
  return fs::exists(status) && !fs::is_regular_file(status);
}

ToolAnswer export_markdown(AppBridge&, const Json& arguments, const Progress& progress) {
  const auto input_argument = arg_path(arguments, "path");
  if (!input_argument) return std::unexpected(input_argument.error());
  const std::string& input = *input_argument;
  // The default output is derived from the already parsed input, so `path` has to be read and
  // checked before `output`.
  const auto output_argument = arg_path(arguments, "output", default_output_path(input));
  if (!output_argument) return std::unexpected(output_argument.error());
  const std::string& output = *output_argument;
  const bool no_diagrams = arg_bool(arguments, "no_diagrams");

  Json payload = new_payload(kToolName);
  payload["path"] = input;
  payload["output"] = output;
  // Every failure carries the payload with both paths filled in, so a caller can see which files
  // were involved even when nothing was written.
  const auto failed = [&payload](std::string_view code, std::string message) -> ToolAnswer {
    return ToolOutcome{std::move(payload), ToolFailure{std::string(code), std::move(message)}};
  };

  if (!is_regular_file_following_links(input)) {
    return failed("input_not_found", "input Markdown file not found (or not a file): " + input);
  }
  // A bare file name such as "out.docx" has an empty parent path and so refers to the working
  // directory; only a non-empty parent is checked.
  const fs::path output_dir = fs::path(output).parent_path();
  if (!output_dir.empty() && !is_directory_following_links(output_dir)) {
    return failed("bad_output", "output directory does not exist: " + output_dir.string());
  }
  const fs::file_status existing_output = output_status(output);
  // This test runs before the non-regular-file test because symlink_status reports the link
  // itself. Without it, a link would fall into the generic bad_output case instead of getting its
  // own code.
  if (fs::is_symlink(existing_output)) {
    return failed("symlinked_output", "refusing to write through a symlinked output target: " + output);
  }
  if (is_other_than_a_regular_file(existing_output)) {
    return failed("bad_output", "refusing to write to an output target that is not a regular file: " + output);
  }
  const auto exporter = find_exporter();
  if (!exporter) return failed("exporter_not_found", std::string(kExporterNotFound));

  // Progress comes in two steps, 0 of 1 and 1 of 1, around the blocking run, with nothing reported
  // in between.
  progress.report(0, 1, "running quillo-docx");
  const auto run = run_exporter(*exporter, exporter_arguments(input, output, no_diagrams));
  progress.report(1, 1, "quillo-docx finished");
  // There are two failure kinds. Either the process could not be started, and `run` holds an error
  // text, or it ran but did not succeed, and its stderr and dropped byte count shape the message.
  if (!run) return failed("export_failed", "failed to run quillo-docx (" + run.error() + ")");
  if (!run->succeeded) {
    return failed("export_failed", exporter_failure_message(run->standard_error, run->dropped_bytes));
  }
  return ToolOutcome{std::move(payload), std::nullopt};
}

}  // namespace

// The schema functions are passed uncalled, so the schemas are built only when the registry asks
// for them.
ToolSpec export_tool() {
  return ToolSpec{
      .name = std::string(kToolName),
      .description = std::string(kDescription),
      .input_schema = input_schema,
      .output_schema = output_schema,
      .handler = export_markdown,
      .mutating = true,
  };
}

}  // namespace quillo::tools
