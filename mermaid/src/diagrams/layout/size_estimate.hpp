#pragma once
// A cheap lower estimate of a graph's drawing, taken before the layout: dot needs seconds for a
// graph of thousands of nodes, and a drawing that could only be shown shrunk past legibility is
// better refused before that work than after it.

#include <optional>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

struct SizeEstimate {
  double width = 0;
  double height = 0;
};

/// The smallest drawing `graph` can get, in pixels: along the ranks, the longest chain of edges
/// (the nodes' extents and the rank gaps it spans, with edges that close a cycle set aside);
/// across them, the widest node or the nodes' summed area over that length. Linear in the graph.
SizeEstimate estimate_size(const GraphSpec& graph);

}  // namespace quillo::mermaid::layout
