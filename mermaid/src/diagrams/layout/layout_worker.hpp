#pragma once
// The process that runs Graphviz. Dot in Graphviz 2.42 loses about ten kilobytes on every
// layout of a graph with clusters and has aborted on some cluster shapes, so it runs in a child
// process started on first use (this same program run afresh, see layout_worker.cpp): an abort
// there fails one layout instead of taking the server down, and the child is replaced after a
// fixed number of layouts so what it loses stays bounded. The child keeps one Graphviz context;
// requests go to it one at a time over a socket.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <mutex>
#include <string>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

struct LayoutWorkerLimits {
  /// Layouts one child serves before it is replaced (bounds Graphviz's lost memory).
  int layouts_per_process = 500;
  /// How long one layout may take before the child is killed and the layout fails.
  std::chrono::milliseconds timeout{30000};
};

class LayoutWorker {
 public:
  explicit LayoutWorker(LayoutWorkerLimits limits = {});
  ~LayoutWorker();
  LayoutWorker(const LayoutWorker&) = delete;
  LayoutWorker& operator=(const LayoutWorker&) = delete;

  /// Lays `graph` out as dot attempt `attempt` in the child, starting one when none runs.
  /// The outer error says the child failed (could not start, died, timed out, sent a malformed
  /// reply); the child is then gone and the next call starts a new one. The inner error is
  /// dot's own message. A child that served earlier layouts and died while idle is replaced
  /// without failing the call. Thread-safe: calls are served one at a time.
  std::expected<std::expected<GraphLayout, std::string>, std::string> run(const GraphSpec& graph, int attempt);

  /// The running child's process id, or -1 when none runs (for tests and diagnostics).
  [[nodiscard]] pid_t pid() const { return pid_.load(); }
  /// How many children died, hung or sent a malformed reply so far (for tests and
  /// diagnostics); children retired after their share of layouts do not count.
  [[nodiscard]] int failures() const { return failures_.load(); }

 private:
  struct Failure {
    std::string message;
    bool child_gone;  // the child had closed its end: it died
  };
  std::expected<void, std::string> start();
  void stop();
  std::string retire_dead_child();
  std::expected<std::expected<GraphLayout, std::string>, Failure> exchange(const std::string& request);

  LayoutWorkerLimits limits_;
  std::mutex mutex_;
  std::atomic<pid_t> pid_{-1};
  std::atomic<int> failures_{0};
  int socket_ = -1;  // the parent's end; guarded by mutex_
  int served_ = 0;   // layouts the running child has answered; guarded by mutex_
};

/// The worker every diagram layout of this process goes through.
LayoutWorker& shared_layout_worker();

}  // namespace quillo::mermaid::layout
