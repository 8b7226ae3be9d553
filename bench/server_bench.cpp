// Protocol loop throughput over pipes, and the cold start of the built binary.

#include "server.hpp"

#include "quillo/tools/registry.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Feeds `lines` copies of `line` through a pipe into the loop while a second thread
// drains the reply pipe, as a client would.
void pump_through_loop(benchmark::State& state, const std::string& line) {
  auto registry = quillo::tools::build_registry();
  const quillo::McpServer server("0.6.3", std::move(*registry));
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string input;
  for (std::size_t i = 0; i < lines; ++i) input += line;

  for (auto _ : state) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) state.SkipWithError("pipe");
    std::thread writer([&] {
      std::string_view rest = input;
      while (!rest.empty()) {
        const ssize_t n = ::write(in[1], rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(in[1]);
    });
    std::thread reader([&] {
      char buffer[1 << 16];
      while (::read(out[0], buffer, sizeof buffer) > 0) {
      }
    });
    server.run(in[0], out[1]);
    ::close(out[1]);
    writer.join();
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
  }
  state.counters["replies/s"] =
      benchmark::Counter(static_cast<double>(lines * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PingsThroughPipe(benchmark::State& state) {
  pump_through_loop(state, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
}
BENCHMARK(BM_PingsThroughPipe)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolsListThroughPipe(benchmark::State& state) {
  pump_through_loop(state, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
}
BENCHMARK(BM_ToolsListThroughPipe)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From fork+exec of the built server to the complete `initialize` reply line.
void BM_ColdStartToInitialize(benchmark::State& state) {
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n";
  for (auto _ : state) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) state.SkipWithError("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(QUILLO_SERVER_BINARY, QUILLO_SERVER_BINARY, "stdio", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)::write(in[1], request.data(), request.size());
    std::string reply;
    char buffer[4096];
    while (reply.find('\n') == std::string::npos) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
    state.PauseTiming();
    ::close(in[1]);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    if (reply.find("\"protocolVersion\":\"2025-06-18\"") == std::string::npos) state.SkipWithError("bad reply");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdStartToInitialize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
