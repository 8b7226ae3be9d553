// Finding the Word exporter and building its command line.

#include "quillo/tools/exporter.hpp"

#include "utf8_text.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr std::string_view kExporterFileName = "quillo-docx.exe";
constexpr std::string_view kVenvScriptsFolder = "Scripts";
constexpr char kPathListSeparator = ';';
#else
constexpr std::string_view kExporterFileName = "quillo-docx";
constexpr std::string_view kVenvScriptsFolder = "bin";
constexpr char kPathListSeparator = ':';
#endif

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A text holding a NUL byte cannot name a file: the system would see only the part
// before it, so such a text must not be checked as if it were that shorter path.
bool can_name_a_file(std::string_view text) { return text.find('\0') == std::string_view::npos; }

bool is_regular_file(const std::string& path) {
  std::error_code error;
  return can_name_a_file(path) && fs::is_regular_file(fs::path(path), error);
}

bool is_executable_regular_file(const std::string& path) {
  return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> running_program_dir() {
  std::error_code error;
#ifdef __linux__
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
#else
  const fs::path program;
  error = std::make_error_code(std::errc::not_supported);
#endif
  if (error || !program.has_parent_path()) return std::nullopt;
  return program.parent_path().string();
}

std::string joined(std::string_view folder, std::initializer_list<std::string_view> names) {
  fs::path path(folder);
  for (auto name : names) path /= name;
  return path.string();
}

// Only absolute folders are searched: an empty or relative PATH entry would let
// whatever sits in the working folder pass for the exporter.
std::optional<std::string> search_path_list(std::string_view path_list) {
  while (true) {
    const auto separator = path_list.find(kPathListSeparator);
    const std::string_view folder = path_list.substr(0, separator);
    if (!folder.empty() && fs::path(folder).is_absolute()) {
      std::string candidate = joined(folder, {kExporterFileName});
      if (is_executable_regular_file(candidate)) return candidate;
    }
    if (separator == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(separator + 1);
  }
}

// Like the PATH entries, an empty or relative home folder would point into the
// working folder, so it gives no candidate.
std::optional<std::string> venv_candidate(std::string_view home) {
  if (home.empty() || !fs::path(home).is_absolute()) return std::nullopt;
  std::string candidate = joined(home, {"venv", kVenvScriptsFolder, kExporterFileName});
  if (is_regular_file(candidate)) return candidate;
  return std::nullopt;
}

// A relative path starting with '-' would read as an option to the exporter.
std::string as_path_operand(std::string_view path) {
  if (path.starts_with('-')) return "./" + std::string(path);
  return std::string(path);
}

}  // namespace

std::string_view exporter_file_name() { return kExporterFileName; }

ExporterSearch current_exporter_search() {
  ExporterSearch search;
  if (auto value = environment_value("QUILLO_DOCX_BIN"); value && is_valid_utf8(*value)) {
    search.docx_bin = std::move(value);
  }
  search.program_dir = running_program_dir();
  search.path_list = environment_value("PATH");
  search.home = environment_value("HOME");
  if (!search.home) search.home = environment_value("USERPROFILE");
  return search;
}

std::optional<std::string> find_exporter(const ExporterSearch& search) {
  if (search.docx_bin && is_regular_file(*search.docx_bin)) return search.docx_bin;
  if (search.program_dir) {
    std::string candidate = joined(*search.program_dir, {kExporterFileName});
    if (is_regular_file(candidate)) return candidate;
  }
  if (search.path_list) {
    if (auto found = search_path_list(*search.path_list)) return found;
  }
  if (search.home) return venv_candidate(*search.home);
  return std::nullopt;
}

std::optional<std::string> find_exporter() { return find_exporter(current_exporter_search()); }

std::vector<std::string> exporter_arguments(std::string_view input, std::string_view output, bool no_diagrams) {
  std::vector<std::string> arguments{as_path_operand(input), "-o", as_path_operand(output)};
  if (no_diagrams) arguments.emplace_back("--no-diagrams");
  return arguments;
}

std::string default_output_path(std::string_view input) {
  fs::path path(input);
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::string(input);
  return path.replace_extension("docx").string();
}

}  // namespace quillo::tools
