// render_markdown throughput on documents with and without code blocks.
//
// Set QUILLO_BENCH_CORPUS_DIR to also write the documents there (prose.md, code.md), so
// that bench/render-compare/compare.mjs can render the same files with markdown-it + shiki.

#include "render_corpus.hpp"

#include "quillo/render/render.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

namespace {

void render_document(benchmark::State& state, bool code) {
  const std::string source = quillo::bench::render_corpus(static_cast<std::size_t>(state.range(0)), code);
  // Load the highlighter and compile every grammar the corpus uses before timing.
  quillo::render::render_markdown(quillo::bench::render_corpus(4096, true), quillo::render::Theme::Default);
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

void write_corpus(const char* directory) {
  std::ofstream(std::string(directory) + "/prose.md") << quillo::bench::render_corpus(1 << 20, false);
  std::ofstream(std::string(directory) + "/code.md") << quillo::bench::render_corpus(1 << 20, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* directory = std::getenv("QUILLO_BENCH_CORPUS_DIR")) write_corpus(directory);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
