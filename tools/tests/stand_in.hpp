#pragma once
// Test scaffolding for the Word export: a scratch folder, stand-in exporters written
// as small shell scripts that record how they were called, and environment guards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo::tools::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "quillo-export-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view content, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A stand-in exporter at `path`: it records its arguments (NUL-separated) and the
// byte count of its standard input next to `record_dir`, then runs `body`.
inline std::string write_stand_in(const fs::path& path, const fs::path& record_dir, std::string_view body,
                                  mode_t mode = 0755) {
  const std::string record = (record_dir / "call").string();
  std::string script = "#!/bin/sh\n";
  script += "printf '%s\\0' \"$@\" > '" + record + ".args'\n";
  script += "cat | wc -c | tr -d ' ' > '" + record + ".stdin'\n";
  script += body;
  script += "\n";
  write_file(path, script, mode);
  return path.string();
}

// The arguments the last stand-in run recorded in `record_dir`, or nothing when none ran.
inline std::optional<std::vector<std::string>> recorded_arguments(const fs::path& record_dir) {
  const fs::path record = record_dir / "call.args";
  if (!fs::exists(record)) return std::nullopt;
  std::vector<std::string> arguments;
  std::string all = read_file(record);
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(all.substr(start, end - start));
  }
  return arguments;
}

// Sets (or unsets, with nullopt) an environment variable and puts it back afterwards.
class EnvironmentGuard {
 public:
  EnvironmentGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    apply(value);
  }
  ~EnvironmentGuard() { apply(old_); }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) ::setenv(name_, value->c_str(), 1);
    else ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Runs the test inside `dir` and returns to the previous working folder afterwards.
class WorkingDirGuard {
 public:
  explicit WorkingDirGuard(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDirGuard() { fs::current_path(old_); }
  WorkingDirGuard(const WorkingDirGuard&) = delete;
  WorkingDirGuard& operator=(const WorkingDirGuard&) = delete;

 private:
  fs::path old_;
};

}  // namespace quillo::tools::testing
