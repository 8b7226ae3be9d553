// The PNG payload codec on a large PNG, and a whole-document figure export.

#include "figures.hpp"

#include "quillo/mermaid/codec.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A 20 MB PNG: the codec walks chunks and never inflates image data, so filler bytes do.
std::string large_png() {
  // The eight-byte PNG signature, passed with its explicit length.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // Thirteen bytes is the length of IHDR data in the PNG format.
  quillo::mermaid::write_chunk(png, "IHDR", std::string(13, '\x01'));
  // Twenty IDAT chunks of 1 MiB each, every one filled with its own index byte, give the 20 MB
  // body.
  for (int i = 0; i < 20; ++i) quillo::mermaid::write_chunk(png, "IDAT", std::string(1 << 20, static_cast<char>(i)));
  // An empty IEND chunk ends the stream.
  quillo::mermaid::write_chunk(png, "IEND", "");
  return png;
}

void BM_EmbedPayload20MB(benchmark::State& state) {
  const std::string png = large_png();
  // The same diagram source and id go in every iteration; the input PNG stays unchanged.
  for (auto _ : state) benchmark::DoNotOptimize(quillo::mermaid::embed_payload(png, "flowchart LR\n A --> B\n", "id"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_EmbedPayload20MB)->Unit(benchmark::kMillisecond);

void BM_ReadVerifiedPayload20MB(benchmark::State& state) {
  // Embedding happens once, outside the timed loop, so only reading and verifying the payload is
  // measured.
  const std::string png = *quillo::mermaid::embed_payload(large_png(), "flowchart LR\n A --> B\n", "id");
  for (auto _ : state) benchmark::DoNotOptimize(quillo::mermaid::read_verified_payload(png));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_ReadVerifiedPayload20MB)->Unit(benchmark::kMillisecond);

// 50 small flowcharts rendered, embedded and written next to their document.
void BM_ExportFigures50(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id keeps runs of separate processes in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("quillo-bench-figures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string text = "# Figures\n\n";
  // Each block gets its own first node, A0 to A49, so the 50 diagrams differ.
  for (int i = 0; i < 50; ++i) text += "```mermaid\nflowchart LR\n  A" + std::to_string(i) + " --> B --> C\n```\n\n";
  const std::string document = (dir / "doc.md").string();
  // The document goes to disk because the export receives its path and writes figures beside it.
  std::ofstream(document) << text;
  for (auto _ : state) {
    auto figures = quillo::tools::export_document_figures(document, text);
    // A failed result or any count other than 50 marks the run as failed.
    if (!figures || figures->size() != 50) state.SkipWithError("export failed");
  }
  // remove_all deletes the document and every exported figure in one call.
  fs::remove_all(dir);
}
// Wall-clock time is reported, so time spent writing files counts.
BENCHMARK(BM_ExportFigures50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
