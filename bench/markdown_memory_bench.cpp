// Peak heap memory of the Markdown parser + HTML writer per input byte, on the
// adversarial single paragraphs, deep block quotes and 10 MB stress documents.
//
//   build/bench/markdown_memory_bench --benchmark_counters_tabular=true
//
// Every operator new and delete of this process is counted (the size each block
// really occupies, from malloc_usable_size), and `peak_per_byte` is the highest
// number of live bytes during one to_html call, over the input's size. The input
// and the returned HTML are included; memory allocated before the call is not.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "quillo/markdown/html.hpp"

namespace {

// Sum of malloc_usable_size over every block handed out by the replaced operator new and not yet
// freed, so it counts allocator slack and the benchmark library's own allocations as well as the
// parser's.
std::atomic<std::size_t> live_bytes{0};
// Highest value live_bytes has reached since PeakMemory last reset it; between resets it only
// rises.
std::atomic<std::size_t> peak_bytes{0};

// Alignments up to max_align_t go through malloc, which already meets them; larger ones use
// aligned_alloc with the size rounded up to a multiple of the alignment, e.g. 100 bytes at
// alignment 64 becomes 128. A zero-byte request asks malloc for 1 byte so that new gets a real
// block.
void* counted_allocation(std::size_t size, std::size_t alignment) {
  void* p = alignment <= alignof(std::max_align_t) ? std::malloc(size ? size : 1)
                                                   : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  // The usable size, not the requested size, is added because counted_free only has the pointer
  // and must subtract exactly the same amount.
  std::size_t now = live_bytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = peak_bytes.load();
  // Compare-and-swap loop raises the peak without overwriting a higher value stored by another
  // thread; a failed exchange reloads peak, and the loop ends once peak is no longer below now.
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

// Every delete overload ends here and ignores its size and alignment hints, since the usable size
// read back from the pointer is what was added.
void counted_free(void* p) {
  if (p == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// Alignment 0 always takes the malloc branch of counted_allocation.
void* operator new(std::size_t size) { return counted_allocation(size, 0); }
void* operator new[](std::size_t size) { return counted_allocation(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

using quillo::markdown::Options;

constexpr std::size_t kMegabyte = 1u << 20;

// Appends whole units until at least bytes is reached, so the result can overshoot by up to one
// unit less one byte, which the reserve covers. Example: "_em_ " (5 bytes) to 1 MiB takes 209716
// copies, 1048580 bytes.
std::string repeat_to(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

void PeakMemory(benchmark::State& state, std::string input) {
  const Options options = Options::everything();
  double per_byte = 0;
  for (auto _ : state) {
    // before already includes the input string and everything else alive, so resetting the peak to
    // it makes the later difference count only growth during to_html.
    const std::size_t before = live_bytes.load();
    peak_bytes.store(before);
    std::string html = quillo::markdown::to_html(input, options);
    benchmark::DoNotOptimize(html.data());
    // The input was part of before and so cancels out of the difference; adding input.size() puts
    // it back. Example: a 1 MiB input whose call peaks 5 MiB above before gives 6.0.
    per_byte = static_cast<double>(peak_bytes.load() - before + input.size()) / static_cast<double>(input.size());
  }
  state.counters["peak_per_byte"] = per_byte;
  // With one iteration this is just the input size, so the reported rate is input bytes per second
  // of the single to_html call.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Each unit is depth '>' markers, a one-letter paragraph and a blank line; depth 100 gives
// 104-byte units, so 1 MiB holds 10083 of them.
std::string deep_quotes(std::size_t depth, std::size_t bytes) {
  std::string unit = std::string(depth, '>') + " a\n\n";
  return repeat_to(unit, bytes);
}

std::string ordinary_document(std::size_t bytes) {
  return repeat_to(
      "# Title\n\nSome *text* with `code`, a [link](http://x.org) and **strong** words.\n\n"
      "- a\n- b [x]\n\n> quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```c\nint x;\n```\n\n",
      bytes);
}

// Runs during static initialisation through registered, before BENCHMARK_MAIN reads its flags;
// every input is built once here, and Iterations(1) keeps each measurement to a single peak.
int register_all() {
  // No unit contains a blank line, so each repeated unit forms one 1 MiB paragraph.
  const std::pair<const char*, std::string_view> paragraphs[] = {
      {"em_words", "_em_ "},       {"strong_words", "**a** "}, {"openers", "_a "},
      {"closers", "a_ "},          {"links", "[a](b) "},      {"link_openers", "[a"},
      {"code_spans", "`a` "},      {"entities", "&amp; "},    {"emph_then_link", "*a* [b](c) "},
      {"plain_words", "word "},
  };
  for (auto [name, unit] : paragraphs) {
    benchmark::RegisterBenchmark((std::string("Paragraph1MB/") + name).c_str(), PeakMemory, repeat_to(unit, kMegabyte))
        ->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BlockQuotes100Deep1MB", PeakMemory, deep_quotes(100, kMegabyte))
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Stress10MB/ordinary_document", PeakMemory, ordinary_document(10 * kMegabyte))
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Stress10MB/em_paragraph", PeakMemory, repeat_to("_em_ ", 10 * kMegabyte))
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Stress10MB/lines_paragraph", PeakMemory, repeat_to("a line of words\n", 10 * kMegabyte))
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  return 0;
}

// This namespace-scope initialiser is the only thing that calls register_all.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
