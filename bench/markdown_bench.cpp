// Markdown throughput (MB/s) on a realistic corpus, side by side with Debian's
// cmark-gfm command, and growth on the pathological shapes.
//
//   build/bench/markdown_bench --benchmark_counters_tabular=true
//   bench/markdown-compare/run.sh          (ratios to md4c and cmark-gfm per class)
//
// `Real/<class>/<engine>` parses and writes HTML for every document of one class of
// bench/corpus/markdown/real/ (prose, code, tables, all; see its MANIFEST.tsv) plus the
// generated tables-and-footnotes document, in process, with the same extensions for
// each engine where it has them: tables, strikethrough, task lists, footnotes (md4c
// has no footnotes). The engines of one class are registered side by side; run with
// --benchmark_enable_random_interleaving=true and repetitions to alternate them.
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
#include <vector>

#include "quillo/markdown/html.hpp"

#ifdef QUILLO_BENCH_MD4C
#include <md4c-html.h>
#endif
#ifdef QUILLO_BENCH_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#endif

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

// ---- Real documents, one class at a time, beside the in-process peers.

struct DocumentClass {
  std::string name;
  std::vector<std::string> documents;
  std::size_t bytes = 0;
};

std::vector<DocumentClass>& document_classes() {
  static std::vector<DocumentClass> list = [] {
    fs::path dir = fs::path(QUILLO_MARKDOWN_CORPUS_DIR) / "real";
    std::vector<DocumentClass> c{{"prose", {}, 0}, {"code", {}, 0}, {"tables", {}, 0}, {"all", {}, 0}};
    std::ifstream manifest(dir / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    while (std::getline(manifest, line)) {
      std::vector<std::string> fields;
      std::stringstream row(line);
      for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
      if (fields.size() < 5) continue;
      std::string text = read_file(dir / fields[0]);
      for (auto& cls : c) {
        if (cls.name == fields[4] || cls.name == "all") cls.documents.push_back(text);
      }
    }
    // Real documents seldom have footnotes: the tables class also gets the generated
    // technical document of tables and footnotes.
    std::string generated = tables_and_footnotes_unit();
    for (auto& cls : c) {
      if (cls.name == "tables" || cls.name == "all") cls.documents.push_back(generated);
      for (const auto& d : cls.documents) cls.bytes += d.size();
    }
    return c;
  }();
  return list;
}

Options comparable_options() {
  Options o;
  o.tables = o.strikethrough = o.tasklists = o.footnotes = true;
  return o;
}

template <typename Render>
void RealDocuments(benchmark::State& state, std::size_t index, Render render) {
  const DocumentClass& cls = document_classes()[index];
  std::string out;
  for (auto _ : state) {
    for (const auto& document : cls.documents) {
      out.clear();
      render(document, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cls.bytes));
}

void render_quillo(const std::string& text, std::string& out) {
  static const Options options = comparable_options();
  out = quillo::markdown::to_html(text, options);
}

#ifdef QUILLO_BENCH_MD4C
void append_output(const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }

void render_md4c(const std::string& text, std::string& out) {
  md_html(text.data(), static_cast<MD_SIZE>(text.size()), append_output, &out,
          MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS, 0);
}
#endif

#ifdef QUILLO_BENCH_CMARK_GFM
void render_cmark_gfm(const std::string& text, std::string& out) {
  static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
  (void)registered;
  const int options = CMARK_OPT_FOOTNOTES;
  cmark_parser* parser = cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
  out.append(html);
  std::free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
}
#endif

void register_real_documents() {
  for (std::size_t i = 0; i < document_classes().size(); ++i) {
    const std::string prefix = "Real/" + document_classes()[i].name + "/";
    benchmark::RegisterBenchmark((prefix + "quillo").c_str(), RealDocuments<decltype(&render_quillo)>, i,
                                 &render_quillo);
#ifdef QUILLO_BENCH_MD4C
    benchmark::RegisterBenchmark((prefix + "md4c").c_str(), RealDocuments<decltype(&render_md4c)>, i,
                                 &render_md4c);
#endif
#ifdef QUILLO_BENCH_CMARK_GFM
    benchmark::RegisterBenchmark((prefix + "cmark-gfm").c_str(), RealDocuments<decltype(&render_cmark_gfm)>, i,
                                 &render_cmark_gfm);
#endif
  }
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
  register_real_documents();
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
