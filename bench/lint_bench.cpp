// Lint throughput on large generated documents, and the document model on its own.
//   build/bench/lint_bench --benchmark_counters_tabular=true

#include "quillo/core/ast.hpp"
#include "quillo/markdown/markdown.hpp"
#include "quillo/tools/lint.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One section of everyday Markdown: headings, running text with inline markup and
// links (a broken one among them), a list, a quote, a table, code and a diagram.
constexpr std::string_view kSection = R"(## Section heading with `code`

Some *emphasised* and **strong** text with a [link](https://example.com/page "Title"),
a [broken one](#), an image ![alt *text*](img.png) and prices like $5 in it. The line
goes on long enough to look like prose\
with a hard break and <span>inline HTML</span>.

- first item with <https://example.com/auto>
- second item
  1. nested ordered
  2. another one

> A quote with a heading inside:
> ### Quoted heading
> and more text.

| Column A | Column B |
|----------|----------|
| cell     | *value*  |

```python
def hello():
    return "world"
```

```mermaid
graph TD; A-->B
```

)";

std::string document_of_size(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + kSection.size());
  while (text.size() < bytes) text += kSection;
  return text;
}

void BM_LintMarkdown(benchmark::State& state) {
  const std::string text = document_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::lint_markdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// 1 MB and 10 MB: equal MB/s at both sizes is what linear time looks like.
BENCHMARK(BM_LintMarkdown)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State& state) {
  const std::string text = document_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillo::core::parse_document(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocument)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Pulls every event of `text` with the options the document model uses, each iteration.
void pull_events(benchmark::State& state, const std::string& text) {
  quillo::markdown::Options options;
  options.tables = options.footnotes = options.strikethrough = true;
  for (auto _ : state) {
    quillo::markdown::Parser parser(text, options);
    std::size_t events = 0;
    while (parser.next()) ++events;
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The parser's events alone, with the options the document model uses: the gap to
// BM_ParseDocument is the cost of building the tree.
void BM_MarkdownEvents(benchmark::State& state) {
  const std::string text = document_of_size(static_cast<std::size_t>(state.range(0)));
  pull_events(state, text);
}
BENCHMARK(BM_MarkdownEvents)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Link reference definitions between paragraphs, each section with its own label:
// 1 MB and 2 MB show whether resolving references stays linear.
void BM_LintManyReferences(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < static_cast<std::size_t>(state.range(0)); ++i) {
    const std::string label = "ref" + std::to_string(i);
    text += "See [this][" + label + "] for more.\n\n[" + label + "]: https://example.com/" + label + "\n\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::lint_markdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LintManyReferences)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

void BM_CountWords(benchmark::State& state) {
  const std::string text = document_of_size(10 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::count_words(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

// ---- Scaling: lint on documents of one shape at 1, 2, 5 and 10 MB. Linear time shows
// as the same bytes_per_second at every size (CPU time, so a busy machine matters less).

// Running text: long paragraphs with a little inline markup.
std::string prose_unit(int i) {
  return "Paragraph " + std::to_string(i) +
         " of plain prose with *some emphasis*, a `code span`, **strong words** and a "
         "[link](https://example.com/" + std::to_string(i) + ") among ordinary words that go on\n"
         "for a second line and a third one, the way running text does in long documents.\n\n";
}

// Bullet lists with nested ordered lists.
std::string list_unit(int i) {
  return "- item " + std::to_string(i) + " with *text*\n  1. nested one\n  2. nested two\n"
         "     - deeper still\n- another item\n\n";
}

// A reference link per section, each to its own definition.
std::string reference_unit(int i) {
  const std::string label = "ref" + std::to_string(i);
  return "See [this][" + label + "] for more.\n\n[" + label + "]: https://example.com/" + label + "\n\n";
}

// Pipe tables of a few rows.
std::string table_unit(int i) {
  return "| Name | Value | Note |\n|------|------:|------|\n| a" + std::to_string(i) +
         " | 1 | *x* |\n| b | 2 | `y` |\n| c | 3 | [z](#) |\n\n";
}

// Paragraphs nested 100 block quotes deep.
std::string deep_quote_unit(int i) { return std::string(100, '>') + " quoted " + std::to_string(i) + "\n\n"; }

std::string mixed_unit(int) { return std::string(kSection); }

template <std::string (*Unit)(int)>
void BM_LintScaling(benchmark::State& state) {
  std::string text;
  const auto bytes = static_cast<std::size_t>(state.range(0));
  text.reserve(bytes + 4096);
  for (int i = 0; text.size() < bytes; ++i) text += Unit(i);
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::lint_markdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
#define QUILLO_LINT_SCALING(unit) \
  BENCHMARK_TEMPLATE(BM_LintScaling, unit)->Arg(1 << 20)->Arg(2 << 20)->Arg(5 << 20)->Arg(10 << 20) \
      ->Unit(benchmark::kMillisecond)
QUILLO_LINT_SCALING(prose_unit);
QUILLO_LINT_SCALING(list_unit);
QUILLO_LINT_SCALING(reference_unit);
QUILLO_LINT_SCALING(table_unit);
QUILLO_LINT_SCALING(deep_quote_unit);
QUILLO_LINT_SCALING(mixed_unit);

// The document model alone on the same shapes at 1 and 10 MB, beside the parser's events
// alone: the difference is what building the tree costs, and it should scale the same.
template <std::string (*Unit)(int)>
std::string scaled_text(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 4096);
  for (int i = 0; text.size() < bytes; ++i) text += Unit(i);
  return text;
}

template <std::string (*Unit)(int)>
void BM_DocumentScaling(benchmark::State& state) {
  const std::string text = scaled_text<Unit>(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillo::core::parse_document(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <std::string (*Unit)(int)>
void BM_EventsScaling(benchmark::State& state) {
  const std::string text = scaled_text<Unit>(static_cast<std::size_t>(state.range(0)));
  pull_events(state, text);
}
#define QUILLO_DOCUMENT_SCALING(unit)                                                                     \
  BENCHMARK_TEMPLATE(BM_DocumentScaling, unit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(BM_EventsScaling, unit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)
QUILLO_DOCUMENT_SCALING(list_unit);
QUILLO_DOCUMENT_SCALING(reference_unit);
QUILLO_DOCUMENT_SCALING(deep_quote_unit);

// Deep nesting: 100,000 block quotes around one line.
void BM_LintDeepQuotes(benchmark::State& state) {
  const std::string text = std::string(100'000, '>') + " # deep\n";
  for (auto _ : state) benchmark::DoNotOptimize(quillo::tools::lint_markdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LintDeepQuotes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
