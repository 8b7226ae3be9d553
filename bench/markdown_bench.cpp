// Markdown throughput (MB/s) on a realistic corpus, side by side with Debian's
// cmark-gfm command, and growth on the pathological shapes.
//
//   build/bench/markdown_bench --benchmark_counters_tabular=true
//
// Each corpus is repeated to about 4 MB. `InProcess` times quillo's parser and HTML
// writer in this process; `Command/quillo-md-html` and `Command/cmark-gfm` time the
// two commands the same way (a shell reading the file on stdin, output to /dev/null),
// so the side-by-side pair pays the same process start-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quillo/markdown/html.hpp"

namespace {

namespace fs = std::filesystem;
using quillo::markdown::Options;

constexpr std::size_t kCorpusBytes = 4u << 20;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string grow(const std::string& unit) {
  std::string out;
  if (unit.empty()) return out;
  while (out.size() < kCorpusBytes) out += unit + "\n\n";
  return out;
}

// A long technical document: sections with prose, a table and footnotes each.
std::string tables_and_footnotes_unit() {
  std::string s;
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    s += "## Section " + n + "\n\nThe measured values[^m" + n + "] are in the table below; see *notes* and `code`.\n\n";
    s += "| Name | Value | Unit | Comment |\n|:-----|------:|:----:|---------|\n";
    for (int r = 0; r < 12; ++r) {
      s += "| item " + std::to_string(r) + " | " + std::to_string(r * 37) + " | ms | **ok** ~~old~~ [x](http://e.org) |\n";
    }
    s += "\n[^m" + n + "]: Taken on a quiet machine, repeated five times.\n\n";
  }
  return s;
}

struct Corpus {
  const char* name;
  std::string text;
  fs::path file;
};

std::vector<Corpus>& corpora() {
  static std::vector<Corpus> list = [] {
    std::vector<Corpus> c;
    fs::path dir = QUILLO_MARKDOWN_CORPUS_DIR;
    c.push_back({"readme", grow(read_file(dir / "readme.md")), {}});
    c.push_back({"commonmark_examples", grow(read_file(dir / "commonmark_examples.md")), {}});
    c.push_back({"tables_footnotes", grow(tables_and_footnotes_unit()), {}});
    fs::path tmp = fs::temp_directory_path();
    for (auto& corpus : c) {
      corpus.file = tmp / ("quillo-markdown-bench-" + std::string(corpus.name) + ".md");
      std::ofstream(corpus.file, std::ios::binary) << corpus.text;
    }
    return c;
  }();
  return list;
}

void InProcess(benchmark::State& state, std::size_t index) {
  const Corpus& corpus = corpora()[index];
  Options options = Options::everything();
  for (auto _ : state) benchmark::DoNotOptimize(quillo::markdown::to_html(corpus.text, options));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}

void Command(benchmark::State& state, std::size_t index, std::string command) {
  const Corpus& corpus = corpora()[index];
  std::string line = command + " < '" + corpus.file.string() + "' > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(line.c_str());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError(("command failed: " + command).c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}

bool on_path(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Pathological shapes: n and 10n repetitions; the complexity fit should read O(N).
std::string repeat(std::string_view unit, std::int64_t n) {
  std::string out;
  for (std::int64_t i = 0; i < n; ++i) out += unit;
  return out;
}

void Pathological(benchmark::State& state, std::string_view unit) {
  std::string input = repeat(unit, state.range(0));
  Options options = Options::everything();
  for (auto _ : state) benchmark::DoNotOptimize(quillo::markdown::to_html(input, options));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

int register_all() {
  const char* names[] = {"readme", "commonmark_examples", "tables_footnotes"};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string name = names[i];
    benchmark::RegisterBenchmark(("InProcess/quillo/" + name).c_str(), InProcess, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Command/quillo-md-html/" + name).c_str(), Command, i,
                                 std::string(QUILLO_MD_HTML) +
                                     " --options tables,old_footnotes,strikethrough,tasklists,smart_punct,"
                                     "heading_attributes,yaml_metadata,pluses_metadata,math,gfm,definition_list")
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    if (on_path("cmark-gfm")) {
      benchmark::RegisterBenchmark(("Command/cmark-gfm/" + name).c_str(), Command, i,
                                   std::string("cmark-gfm --smart -e table -e strikethrough -e tasklist -e footnotes"))
          ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    }
  }
  const std::pair<const char*, std::string_view> shapes[] = {
      {"nested_strong_emph", "*a **a "}, {"emph_closers", "a_ "},    {"link_openers", "[a"},
      {"issue_389", "*a _a*_ "},          {"bracket_paren", "[ (]("}, {"image_empty_link", "![[]()"},
      {"unclosed_comment", "<!--"},       {"nested_quotes", "> "},    {"table_rows", "aaa\rbbb\n-\v\n"},
      // Emphasis delimiters left open under links, images and quotes that close empty.
      {"emph_then_link", "*a* [b](c) "}, {"strong_then_link", "**a** [b](c) "},
      {"emph_then_image", "*a* ![b](c) "}, {"opener_then_link", "*a [b](c) "},
      {"strikethrough_then_link", "~a~ [b](c) "}, {"quote_then_link", "'a' [b](c) "},
  };
  for (auto [name, unit] : shapes) {
    benchmark::RegisterBenchmark((std::string("Pathological/") + name).c_str(), Pathological, unit)
        ->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
