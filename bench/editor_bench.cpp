// The editor bridge: checking reply frames up to the size limit, reading tab lists,
// and whole round trips over the socket to the in-process fake editor.

#include "quillo/tools/app_bridge.hpp"
#include "quillo/tools/editor_tools.hpp"

#include "fake_editor.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>

namespace {

using quillo::Json;

// A `read` reply whose buffer holds `bytes` of Markdown-like text.
std::string read_reply(std::size_t bytes) {
  std::string content;
  while (content.size() < bytes) content += "Some *Markdown* text with a [link](x.md) and \"quotes\".\n";
  // The loop can overshoot by up to one sentence, so resize trims the content to exactly `bytes`;
  // the frame then grows further when JSON escapes the quotes.
  content.resize(bytes);
  return quillo::to_compact_json(
      Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"path", "/w/a.md"}, {"content", content}, {"is_dirty", true}}}});
}

void DecodeReadReply(benchmark::State& state) {
  const std::string frame = read_reply(static_cast<std::size_t>(state.range(0)));
  // The id 1 passed here matches the id that read_reply puts in the reply.
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::decode_reply(frame, 1));
  // The rate counts the whole frame, wrapper and escapes included, not just the content size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(DecodeReadReply)->Arg(1 << 10)->Arg(1 << 20)->Arg(15 << 20)->Unit(benchmark::kMillisecond);

void ReadTabList(benchmark::State& state) {
  // Only the first entry is marked active.
  Json tabs = Json::array();
  for (int i = 0; i < state.range(0); ++i) {
    tabs.push_back({{"path", "/w/" + std::to_string(i) + ".md"}, {"title", "t"}, {"is_dirty", false},
                    {"view_mode", "both"}, {"active", i == 0}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::read_tab_list(tabs));
  // Items are tabs, so the rate reads as tabs per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadTabList)->Arg(10)->Arg(10000);

void SocketRoundTrip(benchmark::State& state) {
  // With SIGPIPE ignored, writing to a socket the peer has closed returns an error rather than
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array; the socket sits
  // inside this fresh folder.
  char folder[] = "/tmp/qbench-XXXXXX";
  const std::string sock = std::string(::mkdtemp(folder)) + "/q.sock";
  ::setenv("QUILLO_SOCK", sock.c_str(), 1);
  {
    // The inner scope destroys the fake editor before the folder is removed.
    quillo::testing::FakeEditor peer(sock);
    for (auto _ : state) {
      // A fresh bridge each iteration, so its construction and destruction are timed along with
      // the "state" request.
      quillo::tools::AppBridge bridge;
      benchmark::DoNotOptimize(bridge.request("state", Json::object()));
    }
  }
  ::rmdir(folder);
}
BENCHMARK(SocketRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
