#pragma once
// Graphviz's dot behind our own types. Called only inside the layout worker process: dot in
// Graphviz 2.42 loses memory on every layout with clusters and can abort on some cluster shapes,
// so the process that runs it is one that may be thrown away.

#include <expected>
#include <string>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

/// Dot's spline router and its cluster-aware ordering fail on some tangles of clusters, links
/// into clusters and one-rank groups; each later attempt (0, 1, 2) gives up a nicety (one-rank
/// groups, then curved routes and cluster clipping) to get a drawing at all.
inline constexpr int kDotAttempts = 3;

/// Lays `graph` out with dot, as attempt number `attempt`. Uses the process's one Graphviz
/// context, created on first use; not thread-safe. Fails with Graphviz's own error lines.
std::expected<GraphLayout, std::string> run_dot(const GraphSpec& graph, int attempt);

}  // namespace quillo::mermaid::layout
