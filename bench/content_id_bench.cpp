// content_id (BLAKE3) throughput next to the `b3sum` command on the same 100 MB file.
//   build/bench/content_id_bench --benchmark_counters_tabular=true
//
// The file is written to the temporary directory when the benchmark starts and removed
// when it ends. b3sum runs single-threaded (--num-threads 1) so that both sides hash on
// one core; its wall time includes starting the process and mapping the (cached) file.
// On a busy machine wall times wander, so each side also reports `cpu_bytes_per_second`:
// bytes over the CPU time of the thread (content_id) or of the child process (b3sum).

#include "quillo/tools/lint.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kFileSize = 100u << 20;

// Pseudo-random bytes (xorshift), so nothing can shortcut the input.
std::string random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state >> 56);
  }
  return bytes;
}

// The 100 MB input, in memory and as a file for b3sum.
class Input {
 public:
  Input() : bytes_(random_bytes(kFileSize)) {
    path_ = std::filesystem::temp_directory_path() / ("quillo-content-id-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path_, std::ios::binary).write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  }
  ~Input() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& bytes() const { return bytes_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::string bytes_;
  std::filesystem::path path_;
};

const Input& input() {
  static const Input shared;
  return shared;
}

double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

benchmark::Counter cpu_throughput(double bytes, double cpu_seconds) {
  return benchmark::Counter(cpu_seconds > 0 ? bytes / cpu_seconds : 0, benchmark::Counter::kDefaults,
                            benchmark::Counter::kIs1024);
}

// Runs `b3sum --num-threads 1 --no-names FILE` and gives its first output line, or ""
// when it could not run; adds the child's CPU time to `cpu_seconds`.
std::string run_b3sum(const std::filesystem::path& file, double& cpu_seconds) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string path = file.string();
  char* argv[] = {const_cast<char*>("b3sum"), const_cast<char*>("--num-threads"), const_cast<char*>("1"),
                  const_cast<char*>("--no-names"), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "b3sum", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  if (spawned != 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  cpu_seconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return output.substr(0, output.find('\n'));
}

void BM_ContentId(benchmark::State& state) {
  const std::string& bytes = input().bytes();
  const double cpu_start = thread_cpu_seconds();
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::content_id(bytes));
  const double total = static_cast<double>(state.iterations() * bytes.size());
  state.counters["cpu_bytes_per_second"] = cpu_throughput(total, thread_cpu_seconds() - cpu_start);
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_ContentId)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_B3sumCommand(benchmark::State& state) {
  const std::string expected = quillo::tools::content_id(input().bytes());
  double cpu_seconds = 0;
  for (auto _ : state) {
    const std::string digest = run_b3sum(input().path(), cpu_seconds);
    if (digest != expected) {
      state.SkipWithError(digest.empty() ? "b3sum did not run (install the b3sum package)"
                                         : "b3sum disagrees with content_id");
      break;
    }
  }
  const double total = static_cast<double>(state.iterations() * input().bytes().size());
  state.counters["cpu_bytes_per_second"] = cpu_throughput(total, cpu_seconds);
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_B3sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
