#pragma once
// Arcs that close a cycle, for the layouts that hand a graph to the engine already acyclic or
// that rank it themselves.

#include <cstddef>
#include <utility>
#include <vector>

namespace quillo::mermaid::layout {

// `out[node]` lists the node's outgoing arcs as (head, arc index). The result marks, per arc
// index below `arc_count`, whether the arc leads back to a node still open in a depth-first walk
// taken in node order (a self-loop counts). Iterative, so deep chains cannot exhaust the stack.
std::vector<bool> back_arcs(const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& out,
                            std::size_t arc_count);

}  // namespace quillo::mermaid::layout
