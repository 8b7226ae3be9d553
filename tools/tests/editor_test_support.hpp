#pragma once
// Shared set-up of the editor tests: a scratch folder, environment variables that are
// put back afterwards, and a bridge with limits short enough that timeouts take
// milliseconds.

#include "quillo/tools/app_bridge.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace quillo::testing {

/// Sets environment variables for one test and restores them when dropped.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

/// A fresh folder under /tmp (socket paths must stay short), removed when dropped.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/qb-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline tools::SocketLimits short_limits() {
  tools::SocketLimits limits;
  // Long enough for a sanitizer build on a busy machine, short enough that the
  // timeout cases finish quickly.
  limits.connect = std::chrono::milliseconds(500);
  limits.write = std::chrono::milliseconds(500);
  limits.reply = std::chrono::milliseconds(1000);
  limits.launch_wait = std::chrono::milliseconds(5000);
  limits.max_reply_bytes = 1024;
  return limits;
}

inline tools::AppBridge short_bridge(tools::SocketLimits limits = short_limits()) {
  return tools::AppBridge(std::make_shared<tools::UnixSocketTransport>(limits));
}

}  // namespace quillo::testing
