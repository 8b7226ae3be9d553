// render_markdown throughput on documents with and without code blocks, and the render
// tool end to end (request line in, reply line out).
//
// Documents, each also timed by bench/render-compare/compare.mjs with markdown-it (+ shiki):
//   prose, code       1 MB of sections without / with a code block each (about 23 % code)
//   code_heavy        1 MB that is mostly code (about 80 %), in four languages
//   code_heavy_plain  the same with bare fences: render's own path, next to no highlighting
//   real, real_plain  the documents in $QUILLO_BENCH_REAL_DOCS (*.md), each rendered on its
//                     own per iteration; real_plain with every fence's language removed
// `doc/<name>` times render_markdown, `tool/<name>` a tools/call of `render` through
// McpServer::handle_line, JSON reading and writing included.
//
// Set QUILLO_BENCH_CORPUS_DIR to also write the documents there (<name>.md, or a folder
// <name>/ for the real ones), so compare.mjs renders the very same bytes.

#include "render_corpus.hpp"
#include "server.hpp"

#include "quillo/render/render.hpp"
#include "quillo/tools/registry.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using Documents = std::vector<std::pair<std::string, std::string>>;  // file name, text

void warm_up_highlighter() {
  quillo::render::render_markdown(quillo::bench::render_corpus(4096, true), quillo::render::Theme::Default);
}

void render_document(benchmark::State& state, bool code) {
  const std::string source = quillo::bench::render_corpus(static_cast<std::size_t>(state.range(0)), code);
  warm_up_highlighter();
  for (auto _ : state) {
    auto page = quillo::render::render_markdown(source, quillo::render::Theme::Default);
    benchmark::DoNotOptimize(page.html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_RenderProse(benchmark::State& state) { render_document(state, false); }
void BM_RenderWithCode(benchmark::State& state) { render_document(state, true); }

// 1 MB and 10 MB: time per byte should stay flat.
BENCHMARK(BM_RenderProse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWithCode)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Mostly code in bare fences: the pipeline around highlighting (math scan, parse, block
// markup, escaping, Mermaid pass, the page) at 1 MB and 10 MB.
void BM_RenderCodeHeavyPlain(benchmark::State& state) {
  const std::string source = quillo::bench::code_heavy_corpus(static_cast<std::size_t>(state.range(0)), false);
  warm_up_highlighter();
  for (auto _ : state) {
    auto page = quillo::render::render_markdown(source, quillo::render::Theme::Default);
    benchmark::DoNotOptimize(page.html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_RenderCodeHeavyPlain)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Math extraction on shapes that would turn quadratic with a naive search: runs of
// dollar signs, code spans holding dollars, fenced shell sessions, unclosed backtick runs
// between dollars. 1 MB and 10 MB: time per byte should stay flat.
void BM_ExtractMath(benchmark::State& state, std::string_view unit) {
  std::string source;
  while (source.size() < static_cast<std::size_t>(state.range(0))) source += unit;
  for (auto _ : state) {
    auto extracted = quillo::render::extract_math(source);
    benchmark::DoNotOptimize(extracted.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK_CAPTURE(BM_ExtractMath, dollars, "$")->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractMath, code_spans, "`$x$` ")->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractMath, fenced_shell, "```sh\n$ echo $HOME\n```\n")
    ->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractMath, unclosed_runs, "`` $a ` $b ")->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Every fence opener without its info string, so each block takes the plain-text path.
std::string without_fence_languages(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view fence;  // the open fence's run, empty outside a block
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view rest = line.substr(indent);
    const char mark = rest.empty() ? '\0' : rest[0];
    const std::size_t run = (mark == '`' || mark == '~') ? std::min(rest.find_first_not_of(mark), rest.size()) : 0;
    if (indent <= 3 && run >= 3) {
      if (fence.empty()) {
        fence = rest.substr(0, run);
        out.append(line.substr(0, indent + run));
        out += '\n';
        start = end + 1;
        continue;
      }
      if (mark == fence[0] && run >= fence.size()) fence = {};
    }
    out.append(line);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The *.md files of $QUILLO_BENCH_REAL_DOCS in name order; none when it is unset.
Documents real_documents() {
  Documents documents;
  const char* directory = std::getenv("QUILLO_BENCH_REAL_DOCS");
  if (!directory) return documents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".md") documents.emplace_back(entry.path().filename(), read_file(entry.path()));
  }
  std::ranges::sort(documents);
  return documents;
}

std::vector<std::pair<std::string, Documents>> named_documents() {
  constexpr std::size_t kBytes = 1 << 20;
  std::vector<std::pair<std::string, Documents>> sets = {
      {"prose", {{"prose.md", quillo::bench::render_corpus(kBytes, false)}}},
      {"code", {{"code.md", quillo::bench::render_corpus(kBytes, true)}}},
      {"code_heavy", {{"code_heavy.md", quillo::bench::code_heavy_corpus(kBytes, true)}}},
      {"code_heavy_plain", {{"code_heavy_plain.md", quillo::bench::code_heavy_corpus(kBytes, false)}}},
  };
  if (Documents real = real_documents(); !real.empty()) {
    Documents plain;
    for (const auto& [name, text] : real) plain.emplace_back(name, without_fence_languages(text));
    sets.emplace_back("real", std::move(real));
    sets.emplace_back("real_plain", std::move(plain));
  }
  return sets;
}

std::int64_t total_bytes(const Documents& documents) {
  std::int64_t bytes = 0;
  for (const auto& document : documents) bytes += static_cast<std::int64_t>(document.second.size());
  return bytes;
}

// Each document once, so every grammar they name is compiled before timing starts
// (a first pass can take longer than the minimum time and be taken as the result).
void warm_up(const Documents& documents) {
  for (const auto& document : documents) quillo::render::render_markdown(document.second, quillo::render::Theme::Default);
}

void render_documents(benchmark::State& state, const Documents& documents) {
  warm_up(documents);
  for (auto _ : state) {
    for (const auto& document : documents) {
      auto page = quillo::render::render_markdown(document.second, quillo::render::Theme::Default);
      benchmark::DoNotOptimize(page.html.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(documents));
}

void call_render_tool(benchmark::State& state, const Documents& documents) {
  auto registry = quillo::tools::build_registry();
  if (!registry) {
    state.SkipWithError(registry.error().c_str());
    return;
  }
  const quillo::McpServer server("0.0.0", std::move(*registry));
  std::vector<std::string> requests;
  for (const auto& document : documents) {
    requests.push_back(quillo::to_compact_json(quillo::Json{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "tools/call"},
        {"params", {{"name", "render"}, {"arguments", {{"source", document.second}}}}}}));
  }
  warm_up(documents);
  for (auto _ : state) {
    for (const auto& request : requests) benchmark::DoNotOptimize(server.handle_line(request));
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(documents));
}

void write_documents(const std::filesystem::path& directory,
                     const std::vector<std::pair<std::string, Documents>>& sets) {
  for (const auto& [set, documents] : sets) {
    const bool folder = set.starts_with("real");
    if (folder) std::filesystem::create_directories(directory / set);
    for (const auto& [name, text] : documents) {
      std::ofstream(folder ? directory / set / name : directory / name, std::ios::binary) << text;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  static const auto sets = named_documents();
  if (const char* directory = std::getenv("QUILLO_BENCH_CORPUS_DIR")) write_documents(directory, sets);
  for (const auto& [name, documents] : sets) {
    benchmark::RegisterBenchmark(("doc/" + name).c_str(), render_documents, documents)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("tool/" + name).c_str(), call_render_tool, documents)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
