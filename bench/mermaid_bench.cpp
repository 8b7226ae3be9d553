// Mermaid rendering: each stage over the flowchart corpus (parse, layout, SVG, raster), a whole
// render_png of a typical diagram, a 1,000-node flowchart, and the first render of a process.
//   build/bench/mermaid_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "diagrams/layout/layout_worker.hpp"
#include "diagrams/source/preamble.hpp"
#include "diagrams/flowchart/model.hpp"
#include "diagrams/flowchart/scene.hpp"
#include "quillo/mermaid/render.hpp"

// The process environment, handed unchanged to the spawned renderer.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillo::mermaid;

struct Diagram {
  std::string name;
  std::string source;
};

// Reads every file in the corpus directory once, on first call, naming each diagram by its file
// name without extension. Sorting by name gives a fixed order, which staged() and the per-diagram
// averages rely on, since directory_iterator's order is unspecified.
const std::vector<Diagram>& corpus() {
  static const std::vector<Diagram> diagrams = [] {
    std::vector<Diagram> found;
    for (const auto& entry : fs::directory_iterator(QUILLO_BENCH_MERMAID_CORPUS)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.push_back({entry.path().stem().string(), text.str()});
    }
    std::sort(found.begin(), found.end(), [](const Diagram& a, const Diagram& b) { return a.name < b.name; });
    return found;
  }();
  return diagrams;
}

// When name is absent the alphabetically first diagram is used instead, so a renamed file changes
// what is measured rather than failing; the corpus must not be empty.
const Diagram& corpus_diagram(std::string_view name) {
  for (const Diagram& d : corpus()) {
    if (d.name == name) return d;
  }
  return corpus().front();
}

// Every corpus diagram, one stage at a time, from the previous stage's output.
struct Staged {
  std::vector<Preamble> preambles;
  std::vector<flowchart::Model> charts;
  std::vector<flowchart::Scene> scenes;
  std::vector<std::string> svgs;
};

const Staged& staged() {
  // Each stage dereferences the previous stage's result unchecked, so every corpus diagram must
  // read, parse and lay out. Entry i of all four vectors belongs to corpus diagram i, which
  // BM_CorpusLayout relies on when pairing charts with preambles.
  static const Staged stages = [] {
    Staged s;
    for (const Diagram& d : corpus()) {
      auto preamble = read_preamble(d.source);
      auto chart = flowchart::parse(*preamble);
      auto scene = flowchart::lay_out(*chart, preamble->config);
      // The SVG is written before the moves below, because it reads the scene and the preamble's
      // theme name.
      s.svgs.push_back(flowchart::write_svg(*scene, theme::find_theme(preamble->config.theme)));
      s.preambles.push_back(std::move(*preamble));
      s.charts.push_back(std::move(*chart));
      s.scenes.push_back(std::move(*scene));
    }
    return s;
  }();
  return stages;
}

// items_per_second counts diagrams; its inverse is the time per diagram.
void per_diagram(benchmark::State& state) {
  // Example: a corpus of 40 diagrams over 10 iterations reports 400 items.
  state.SetItemsProcessed(state.iterations() * std::int64_t(corpus().size()));
}

void BM_CorpusParse(benchmark::State& state) {
  const Staged& s = staged();
  for (auto _ : state) {
    // Parsing from stored preambles keeps read_preamble out of the timed loop.
    for (const Preamble& preamble : s.preambles) benchmark::DoNotOptimize(flowchart::parse(preamble));
  }
  per_diagram(state);
}
BENCHMARK(BM_CorpusParse)->Unit(benchmark::kMillisecond);

// Graphviz runs in the layout worker process, whose processor time the benchmark's own CPU
// column does not see. This reads it from /proc: user + system seconds, or a negative value.
double worker_cpu_seconds(pid_t pid) {
  if (pid <= 0) return -1;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name sits in parentheses and may itself contain spaces or ')', so the last ')' is
  // used; two characters past it (skipping ") ") field 3 begins.
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state; 14 and 15 the times
    if (index == 14) user = std::stod(field);
    if (index == 15) {
      system = std::stod(field);
      // Both times are in clock ticks; e.g. 250 user plus 50 system ticks at 100 ticks per second
      // gives 3.0 seconds.
      return (user + system) / double(::sysconf(_SC_CLK_TCK));
    }
  }
  return -1;
}

// Adds the worker's processor time per diagram as a counter; iterations during which the
// worker was replaced are left out of the average.
class WorkerCpu {
 public:
  // before() and after() must bracket each timed batch; the pid is kept so after() can tell
  // whether the shared worker was restarted in between.
  void before() {
    pid_ = layout::shared_layout_worker().pid();
    start_ = worker_cpu_seconds(pid_);
  }
  void after() {
    const double end = worker_cpu_seconds(pid_);
    if (start_ >= 0 && end >= 0 && layout::shared_layout_worker().pid() == pid_) {
      total_ += end - start_;
      ++measured_;
    }
  }
  void report(benchmark::State& state, std::size_t diagrams) const {
    // Example: 0.6 s over 3 measured iterations of 20 diagrams gives 600 / 3 / 20 = 10 ms per
    // diagram. Nothing is reported when no iteration could be measured.
    if (measured_ > 0) state.counters["worker_cpu_ms"] = total_ * 1e3 / double(measured_) / double(diagrams);
  }

 private:
  pid_t pid_ = -1;
  double start_ = -1, total_ = 0;
  int measured_ = 0;
};

void BM_CorpusLayout(benchmark::State& state) {
  const Staged& s = staged();
  WorkerCpu worker;
  for (auto _ : state) {
    worker.before();
    for (std::size_t i = 0; i < s.charts.size(); ++i) {
      // Laying out stored charts keeps parsing out of the timed loop, leaving layout and the round
      // trip to the worker.
      benchmark::DoNotOptimize(flowchart::lay_out(s.charts[i], s.preambles[i].config));
    }
    worker.after();
  }
  per_diagram(state);
  worker.report(state, s.charts.size());
}
BENCHMARK(BM_CorpusLayout)->Unit(benchmark::kMillisecond);

void BM_CorpusSvg(benchmark::State& state) {
  const Staged& s = staged();
  for (auto _ : state) {
    // Always the default theme here, whereas staged() looked each diagram's own theme up.
    for (const auto& scene : s.scenes) benchmark::DoNotOptimize(flowchart::write_svg(scene, theme::find_theme("default")));
  }
  per_diagram(state);
}
BENCHMARK(BM_CorpusSvg)->Unit(benchmark::kMillisecond);

void BM_CorpusRaster(benchmark::State& state) {
  const Staged& s = staged();
  for (auto _ : state) {
    for (const auto& svg : s.svgs) benchmark::DoNotOptimize(rasterize_svg(svg));
  }
  per_diagram(state);
}
BENCHMARK(BM_CorpusRaster)->Unit(benchmark::kMillisecond);

void BM_CorpusRenderPng(benchmark::State& state) {
  WorkerCpu worker;
  for (auto _ : state) {
    worker.before();
    for (const Diagram& d : corpus()) benchmark::DoNotOptimize(render_png(d.source));
    worker.after();
  }
  per_diagram(state);
  worker.report(state, corpus().size());
}
BENCHMARK(BM_CorpusRenderPng)->Unit(benchmark::kMillisecond);

// A typical diagram: ten nodes, labelled links, a cycle and styles.
void BM_TypicalFlowchartRenderPng(benchmark::State& state) {
  const std::string& source = corpus_diagram("x002-flowchart").source;
  WorkerCpu worker;
  for (auto _ : state) {
    worker.before();
    auto png = render_png(source);
    worker.after();
    if (!png) state.SkipWithError(png.error().display().c_str());
    benchmark::DoNotOptimize(png);
  }
  worker.report(state, 1);
}
BENCHMARK(BM_TypicalFlowchartRenderPng)->Unit(benchmark::kMillisecond);

// 25 chains of 40 nodes (c<k>_0 to c<k>_39) plus root give 1,001 nodes, and 25 root links plus 25
// × 39 chain links give 1,000 edges.
std::string thousand_nodes() {
  std::string text = "flowchart TD\n";
  for (int chain = 0; chain < 25; ++chain) {
    text += "  root --> c" + std::to_string(chain) + "_0\n";
    for (int i = 0; i < 39; ++i) {
      text += "  c" + std::to_string(chain) + "_" + std::to_string(i) + "[Step " + std::to_string(i) + "] --> c" +
              std::to_string(chain) + "_" + std::to_string(i + 1) + "\n";
    }
  }
  return text;
}

void BM_ThousandNodeRenderPng(benchmark::State& state) {
  const std::string source = thousand_nodes();
  for (auto _ : state) {
    auto png = render_png(source);
    if (!png) state.SkipWithError(png.error().display().c_str());
    benchmark::DoNotOptimize(png);
  }
}
// Fixed at three iterations, so the library does not run this large render until its minimum time
// is reached.
BENCHMARK(BM_ThousandNodeRenderPng)->Unit(benchmark::kMillisecond)->Iterations(3);

// A new process rendering one diagram: start-up, font and Graphviz set-up, render, PNG written.
void BM_FirstRenderOfProcess(benchmark::State& state) {
  // Each iteration spawns the command-line renderer, so nothing initialised in this process can
  // shorten it.
  const fs::path input = fs::path(QUILLO_BENCH_MERMAID_CORPUS) / "x002-flowchart.mmd";
  const std::string output = (fs::temp_directory_path() / "quillo-mermaid-bench-first.png").string();
  const std::string binary = QUILLO_MERMAID_CLI;
  double child_cpu = 0;  // milliseconds of processor time the rendering processes used
  for (auto _ : state) {
    const std::string in = input.string();
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(in.c_str()), const_cast<char*>(output.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes to /dev/null so its messages do not mix with the benchmark
    // table.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // Seconds become milliseconds by × 1e3 and microseconds by / 1e3; e.g. 1 s and 250000 µs give
    // 1250 ms.
    child_cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("render failed");
  }
  fs::remove(output);
  // kAvgIterations divides the summed time by the iteration count, giving the mean per spawned
  // render.
  state.counters["child_cpu_ms"] = benchmark::Counter(child_cpu, benchmark::Counter::kAvgIterations);
}
// Real time is used because this process's CPU time does not include the child's work.
BENCHMARK(BM_FirstRenderOfProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
