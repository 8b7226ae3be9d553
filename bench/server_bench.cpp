// Protocol loop throughput over pipes, the cold start of the built binary, and how the
// readers of outside JSON (request lines, figure payloads, editor replies) scale: each
// scaling case runs at n and 10n, and its complexity fit should read O(N).

#include "server.hpp"

#include "quillo/mermaid/codec.hpp"
#include "quillo/tools/app_socket.hpp"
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

// One tools/list line answered in process, without the pipes.
void BM_ToolsListLine(benchmark::State& state) {
  auto registry = quillo::tools::build_registry();
  const quillo::McpServer server("0.6.3", std::move(*registry));
  for (auto _ : state) benchmark::DoNotOptimize(server.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
}
BENCHMARK(BM_ToolsListLine)->Unit(benchmark::kMicrosecond);

// `n` small objects in a JSON array, the shape that made a nesting-limit check quadratic.
std::string array_of_small_objects(std::int64_t n) {
  std::string out = "[";
  for (std::int64_t i = 0; i < n; ++i) out += i == 0 ? R"({"a":1})" : R"(,{"a":1})";
  return out + "]";
}

void BM_PingWithArrayOfObjects(benchmark::State& state) {
  auto registry = quillo::tools::build_registry();
  const quillo::McpServer server("0.6.3", std::move(*registry));
  const std::string line =
      R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + array_of_small_objects(state.range(0)) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(server.handle_line(line));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_PingWithArrayOfObjects)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A figure whose payload text is a big array of small objects, read back and verified.
void BM_ExtractPayloadOfObjects(benchmark::State& state) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  quillo::mermaid::write_chunk(png, "iTXt",
                               std::string("quillo-mermaid\0\0\0\0\0", 19) + array_of_small_objects(state.range(0)));
  quillo::mermaid::write_chunk(png, "IEND", "");
  for (auto _ : state) benchmark::DoNotOptimize(quillo::mermaid::read_verified_payload(png));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_ExtractPayloadOfObjects)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A figure of `n` empty chunks with its payload last: the chunk walk alone.
void BM_ExtractAfterManyChunks(benchmark::State& state) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  for (std::int64_t i = 0; i < state.range(0); ++i) quillo::mermaid::write_chunk(png, "tEXt", "");
  quillo::mermaid::write_chunk(png, "iTXt", std::string("quillo-mermaid\0\0\0\0\0", 19) + R"({"source":"graph TD"})");
  quillo::mermaid::write_chunk(png, "IEND", "");
  for (auto _ : state) benchmark::DoNotOptimize(quillo::mermaid::read_verified_payload(png));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_ExtractAfterManyChunks)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// An editor reply whose result is a big array of small objects, checked and taken apart.
void BM_DecodeReplyOfObjects(benchmark::State& state) {
  const std::string frame = R"({"jsonrpc":"2.0","id":1,"result":)" + array_of_small_objects(state.range(0)) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::decode_reply(frame, 1));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeReplyOfObjects)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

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
