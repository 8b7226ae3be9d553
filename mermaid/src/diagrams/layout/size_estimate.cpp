#include "size_estimate.hpp"

#include <algorithm>

#include "back_arcs.hpp"

namespace quillo::mermaid::layout {
namespace {

// For each edge that counts for ranking: whether it closes a cycle in a depth-first walk taken
// in node order, and so may be laid out against the ranks.
std::vector<bool> back_edges(const GraphSpec& g) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> out(g.nodes.size());
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    if (g.edges[i].constraint) out[std::size_t(g.edges[i].tail)].emplace_back(std::size_t(g.edges[i].head), i);
  }
  return back_arcs(out, g.edges.size());
}

}  // namespace

SizeEstimate estimate_size(const GraphSpec& g) {
  const bool vertical = g.direction == Direction::TopToBottom || g.direction == Direction::BottomToTop;
  const auto along = [&](const NodeSpec& n) { return vertical ? n.height : n.width; };
  const auto across = [&](const NodeSpec& n) { return vertical ? n.width : n.height; };
  const std::size_t count = g.nodes.size();
  // Longest chain by Kahn's order over the edges that keep to the ranks.
  const std::vector<bool> back = back_edges(g);
  std::vector<std::vector<std::size_t>> out(count);
  std::vector<std::size_t> incoming(count, 0);
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    const EdgeSpec& e = g.edges[i];
    if (!e.constraint || back[i] || e.tail == e.head) continue;
    out[std::size_t(e.tail)].push_back(i);
    ++incoming[std::size_t(e.head)];
  }
  std::vector<double> reach(count, 0);  // the longest chain ending at each node, its end included
  std::vector<std::size_t> ready;
  double area = 0, widest = 0, longest = 0;
  for (std::size_t n = 0; n < count; ++n) {
    reach[n] = along(g.nodes[n]);
    area += g.nodes[n].width * g.nodes[n].height;
    widest = std::max(widest, across(g.nodes[n]));
    if (incoming[n] == 0) ready.push_back(n);
  }
  while (!ready.empty()) {
    const std::size_t node = ready.back();
    ready.pop_back();
    longest = std::max(longest, reach[node]);
    for (const std::size_t edge : out[node]) {
      const EdgeSpec& e = g.edges[edge];
      const auto head = std::size_t(e.head);
      const double gap = std::max(1, e.min_length) * g.rank_separation;
      reach[head] = std::max(reach[head], reach[node] + gap + along(g.nodes[head]));
      if (--incoming[head] == 0) ready.push_back(head);
    }
  }
  const double breadth = longest > 0 ? std::max(widest, area / longest) : widest;
  return vertical ? SizeEstimate{breadth, longest} : SizeEstimate{longest, breadth};
}

}  // namespace quillo::mermaid::layout
