#include "labelled_graph.hpp"

#include <algorithm>
#include <cmath>

#include "back_arcs.hpp"

namespace quillo::mermaid::layout {
namespace {

// Edges that close a cycle in a depth-first walk taken in input order. Graphviz lays such an
// edge out reversed; a labelled edge is two edges through its label box, so it is reversed
// here instead, or the label would be pushed a rank past the edge's tail.
std::vector<bool> back_edges(std::size_t node_count, const std::vector<LabelledEdge>& edges) {
  // A self-loop is never reversed.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> outgoing(node_count);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto tail = std::size_t(edges[i].edge.tail), head = std::size_t(edges[i].edge.head);
    if (tail < node_count && head < node_count && tail != head) outgoing[tail].emplace_back(head, i);
  }
  return back_arcs(outgoing, edges.size());
}

EdgeSpec reversed(const EdgeSpec& e) {
  EdgeSpec r = e;
  std::swap(r.tail, r.head);
  std::swap(r.tail_cluster, r.head_cluster);
  std::swap(r.tail_arrow, r.head_arrow);
  std::swap(r.clip_tail, r.clip_head);
  return r;
}

}  // namespace

std::expected<LabelledLayout, ChainedError> lay_out_labelled(GraphSpec graph, const std::vector<LabelledEdge>& edges) {
  const std::size_t real_nodes = graph.nodes.size();
  graph.edges.clear();
  // For each labelled edge: the index of its label node and of its second half.
  std::vector<int> label_node(edges.size(), -1), second_half(edges.size(), -1);
  std::vector<int> first_half(edges.size(), -1);
  const std::vector<bool> back = back_edges(real_nodes, edges);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    LabelledEdge e = edges[i];
    if (back[i]) e.edge = reversed(e.edge);
    first_half[i] = int(graph.edges.size());
    if (e.label_width <= 0 || e.label_height <= 0) {
      graph.edges.push_back(e.edge);
      continue;
    }
    label_node[i] = int(graph.nodes.size());
    graph.nodes.push_back({e.label_width, e.label_height, Outline::Box, e.label_cluster});
    EdgeSpec to_label = e.edge, from_label = e.edge;
    to_label.head = label_node[i];
    to_label.head_cluster = -1;
    to_label.head_arrow = 0;
    to_label.clip_head = false;
    from_label.tail = label_node[i];
    from_label.tail_cluster = -1;
    from_label.tail_arrow = 0;
    from_label.clip_tail = false;
    graph.edges.push_back(to_label);
    second_half[i] = int(graph.edges.size());
    graph.edges.push_back(from_label);
  }
  auto laid = lay_out(graph);
  if (!laid) return std::unexpected(laid.error());
  LabelledLayout result;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    LabelledRoute route;
    route.route = laid->edges[std::size_t(first_half[i])];
    if (label_node[i] >= 0) {
      const EdgeRoute& rest = laid->edges[std::size_t(second_half[i])];
      route.label_center = laid->node_centers[std::size_t(label_node[i])];
      // Both halves run through the label's centre; join them into one curve, bridging any
      // gap with a straight piece so the path stays a sequence of whole cubic segments.
      BezierPath& path = route.route.path;
      if (!rest.path.empty()) {
        if (path.empty()) {
          path = rest.path;
        } else {
          const Point end = path.back(), start = rest.path.front();
          if (std::abs(end.x - start.x) + std::abs(end.y - start.y) > 0.5) {
            path.insert(path.end(), {end, start, start});
          }
          path.insert(path.end(), rest.path.begin() + 1, rest.path.end());
        }
      }
      route.route.head_tip = rest.head_tip;
    }
    if (back[i]) {
      std::reverse(route.route.path.begin(), route.route.path.end());
      std::swap(route.route.head_tip, route.route.tail_tip);
    }
    result.edges.push_back(std::move(route));
  }
  laid->node_centers.resize(real_nodes);
  laid->edges.clear();
  result.graph = std::move(*laid);
  return result;
}

}  // namespace quillo::mermaid::layout
