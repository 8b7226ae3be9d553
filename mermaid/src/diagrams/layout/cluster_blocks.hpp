#pragma once
// Clusters laid out on their own. A cluster with a direction of its own and no edge across its
// border is laid out as a separate graph in that direction; the enclosing graph then holds it as
// one box of that size, and edges to the cluster end at the box. This is how Mermaid lays out a
// subgraph or composite state that keeps its own direction.

#include <expected>
#include <functional>
#include <string>

#include "graph_layout.hpp"

namespace quillo::mermaid::layout {

/// One plain layout of a graph whose clusters' own directions are all to be ignored.
using PlainLayout = std::function<std::expected<GraphLayout, std::string>(const GraphSpec&)>;

/// Lays `graph` out with `plain`, every cluster that keeps its own direction (see
/// `ClusterSpec::own_direction`) laid out first as a block of its own, inner blocks before outer
/// ones. The result is indexed like `graph`. Fails with the first error of `plain`.
std::expected<GraphLayout, std::string> lay_out_with_blocks(const GraphSpec& graph, const PlainLayout& plain);

}  // namespace quillo::mermaid::layout
