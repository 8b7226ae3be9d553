#pragma once
// Graph layout with labelled edges: each label becomes a box of its own halfway along its
// edge, so Graphviz keeps labels clear of nodes and of each other, and the two halves of the
// route are joined again afterwards.

#include <optional>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

struct LabelledEdge {
  EdgeSpec edge;
  double label_width = 0;  // 0: no label
  double label_height = 0;
  int label_cluster = -1;  // cluster the label box belongs to
};

struct LabelledRoute {
  EdgeRoute route;                   // the whole route, tail to head
  std::optional<Point> label_center; // where the label goes, when the edge has one
};

struct LabelledLayout {
  GraphLayout graph;  // node_centers and clusters as laid out; graph.edges is not used
  std::vector<LabelledRoute> edges;
};

/// Lays out `graph` (nodes and clusters; its edges are ignored) with `edges`.
std::expected<LabelledLayout, ChainedError> lay_out_labelled(GraphSpec graph, const std::vector<LabelledEdge>& edges);

}  // namespace quillo::mermaid::layout
