// Highlighting speed per language, and the cost of a process's first highlighted block.
//   build/bench/highlight_bench --benchmark_counters_tabular=true
// Corpus: highlight/tests/golden (our own samples), or the shared sample corpus when
// QUILLO_HIGHLIGHT_SAMPLES names its folder (with SOURCES.tsv); bench/highlight_side_by_side.mjs
// runs this beside the reference tokenizer and prints both.
#include "quillo/highlight/highlight.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillo::highlight;

struct Sample {
  std::string language;
  fs::path path;
  std::string text;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<Sample> load_samples() {
  std::vector<Sample> samples;
  if (const char* dir = std::getenv("QUILLO_HIGHLIGHT_SAMPLES")) {
    std::istringstream rows(read_file(fs::path(dir) / "SOURCES.tsv"));
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
      std::istringstream cells(row);
      std::string file, language;
      std::getline(cells, file, '\t');
      std::getline(cells, language, '\t');
      if (!HighlightResources::get().find_syntax_by_token(language)) continue;
      samples.push_back({language, fs::path(dir) / file, read_file(fs::path(dir) / file)});
    }
    return samples;
  }
  for (const auto& entry : fs::directory_iterator(QUILLO_GOLDEN_DIR)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".html") || name.ends_with(".sh")) continue;
    samples.push_back({name.substr(0, name.find('.')), entry.path(), read_file(entry.path())});
  }
  return samples;
}

// Lines as the reference splits them: at LF, a CR before it dropped, no line after a final LF.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void tokenize_sample(benchmark::State& state, const Sample& sample) {
  const HighlightResources& resources = HighlightResources::get();
  const Syntax& syntax = *resources.find_syntax_by_token(sample.language);
  std::vector<std::string_view> lines = split_lines(sample.text);
  std::size_t tokens = 0;
  {
    LineHighlighter counter(syntax, resources.code_theme());
    for (std::string_view line : lines) tokens += counter.tokenize_line(line).size();
  }
  for (auto _ : state) {
    LineHighlighter highlighter(syntax, resources.code_theme());
    for (std::string_view line : lines) benchmark::DoNotOptimize(highlighter.highlight_line(line));
  }
  state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.text.size()));
}

// One process that highlights one small block, start to exit; the difference to the
// baseline (the same process printing its help) is the first block's cost.
void first_block_process(benchmark::State& state, std::string arguments) {
  std::string command = std::string(QUILLO_HIGHLIGHT_CLI) + " " + arguments + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("quillo-highlight failed");
  }
}

// Lines of one repeated character just under the length that is still tried position by
// position: bytes per second should stay near those of ordinary code, not fall with the
// square of the line length.
void hostile_short_lines(benchmark::State& state, std::string language, char c) {
  std::string block;
  for (int i = 0; i < 20; ++i) block += std::string(990, c) + "x\n";
  for (auto _ : state) benchmark::DoNotOptimize(quillo::highlight::highlight_code_block(language, block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

int register_benchmarks() {
  for (const char* language : {"cpp", "latex", "typescript"}) {
    for (char c : {' ', '('}) {
      benchmark::RegisterBenchmark((std::string("hostile_short_lines/") + language + "/" + (c == ' ' ? "spaces" : "parens")).c_str(),
                                   hostile_short_lines, std::string(language), c)
          ->Unit(benchmark::kMillisecond);
    }
  }
  static const std::vector<Sample> samples = load_samples();
  for (const Sample& sample : samples) {
    benchmark::RegisterBenchmark(("tokenize/" + sample.language).c_str(), tokenize_sample, sample)
        ->Unit(benchmark::kMicrosecond);
  }
  // A small block of each language, as a first code block in a document would be.
  static const std::vector<std::pair<std::string, std::string>> snippets = {
      {"rust", "fn main() {\n    let x: u32 = 42; // answer\n    println!(\"{x}\");\n}\n"},
      {"python", "def main():\n    x: int = 42  # answer\n    print(f\"{x}\")\n"},
      {"typescript", "function main(): void {\n  const x: number = 42; // answer\n  console.log(`${x}`);\n}\n"},
      {"markdown", "# Title\n\nSome *text* with `code`.\n\n```js\nlet x = 1;\n```\n"},
      {"cpp", "#include <vector>\ntemplate <typename T>\nT sum(const std::vector<T>& xs) {\n  T total{};\n"
              "  for (const auto& x : xs) total += x;  // add up\n  return total;\n}\n"},
      {"c", "#include <stdio.h>\nint main(void) {\n  int x = 42; /* answer */\n  printf(\"%d\\n\", x);\n}\n"},
      {"javascript", "export async function load(url) {\n  const res = await fetch(url, { method: 'GET' });\n"
                     "  return res.json();\n}\n"},
      {"java", "class Main {\n  public static void main(String[] args) {\n    System.out.println(42);\n  }\n}\n"},
      {"go", "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tx := 42 // answer\n\tfmt.Println(x)\n}\n"},
      {"tsx", "const App = () => <div className=\"a\">{x}</div>;\n"},
      {"jsx", "const App = () => <div className=\"a\">{x}</div>;\n"},
      {"shell", "for f in *.md; do\n  echo \"$f\" | grep -q x && rm -- \"$f\"\ndone\n"},
      {"json", "{\"a\": [1, 2.5, true, null], \"b\": {\"c\": \"d\"}}\n"},
      {"css", "body > .a:hover { color: #fff; margin: 0 auto !important; }\n"},
      {"html", "<!DOCTYPE html>\n<html><head><style>a{color:red}</style><script>let x = 1;</script></head>"
               "<body class=\"x\">Hi &amp; bye</body></html>\n"},
      {"yaml", "key: value\nlist:\n  - 1\n  - \"two\"\nnested: {a: b}\n"},
  };
  const fs::path snippet_dir = fs::temp_directory_path();
  auto snippet_file = [&](const std::string& language, const std::string& text) {
    std::string path = (snippet_dir / ("quillo-highlight-first-block-" + language + ".txt")).string();
    std::ofstream(path) << text;
    return path;
  };
  // Baselines: the process alone, and the process with the set's index and theme loaded
  // (a plain-text block), which a server does at start-up.
  benchmark::RegisterBenchmark("process/baseline_help", first_block_process, std::string("--help"))
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("process/baseline_index", first_block_process,
                               "--lang plaintext " + snippet_file("plaintext", "x\n"))
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const auto& [language, text] : snippets) {
    benchmark::RegisterBenchmark(("process/first_block_" + language).c_str(), first_block_process,
                                 "--lang " + language + " " + snippet_file(language, text))
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  return 0;
}

const int registered = register_benchmarks();

}  // namespace

BENCHMARK_MAIN();
