/*
 * Lays out clusters that keep their own direction as separate graphs, each then standing as one
 * box in the enclosing layout. Clusters whose border an edge or one-rank group crosses are found
 * first; an uncrossed cluster with its own direction and some node beneath it becomes a block
 * root, and all its descendants join its block. Each block's content is re-indexed, laid out
 * recursively and sized with margin and title; the outer graph keeps the remaining clusters and
 * nodes plus one box node per block, with edges redirected to those boxes. After the outer layout,
 * block content is shifted into its box and everything is written back at the original indices.
 */
#include "cluster_blocks.hpp"

#include <algorithm>

namespace quillo::mermaid::layout {
namespace {

// Dot's space between a cluster's border and its content (the graphs' "margin" of 8 points).
constexpr double kClusterMargin = 8;

int parent_of(const GraphSpec& g, int cluster) { return g.clusters[std::size_t(cluster)].parent; }

// The cluster an edge's end sits in: an end clipped at a cluster's border sits beside that
// cluster, in its parent.
int end_container(const GraphSpec& g, int node, int clip) {
  // A clip index of 0 or more means the end stops at that cluster's border, so the end counts as
  // sitting in that cluster's parent.
  return clip >= 0 ? parent_of(g, clip) : g.nodes[std::size_t(node)].cluster;
}

// Marks the clusters around exactly one of the two containers `a` and `b`.
void mark_crossed(const GraphSpec& g, int a, int b, std::vector<int>& seen, int stamp, std::vector<bool>& crossed) {
  // Stamping a's ancestor chain with a per-call value lets `seen` be reused across calls without
  // clearing it.
  for (int c = a; c >= 0; c = parent_of(g, c)) seen[std::size_t(c)] = stamp;
  int common = -1;
  // Walking up from b, the first stamped cluster is the nearest common ancestor; every cluster
  // passed before it is crossed.
  for (int c = b; c >= 0; c = parent_of(g, c)) {
    if (seen[std::size_t(c)] == stamp) {
      common = c;
      break;
    }
    crossed[std::size_t(c)] = true;
  }
  // Then a's side up to the common ancestor. Example: a = 3 and b = 2, both children of 1:
  // clusters 3 and 2 are marked, 1 is not. With no common ancestor both chains are marked up to
  // the top.
  for (int c = a; c >= 0 && c != common; c = parent_of(g, c)) crossed[std::size_t(c)] = true;
}

// Clusters whose border some edge or one-rank group crosses.
std::vector<bool> crossed_clusters(const GraphSpec& g) {
  std::vector<bool> crossed(g.clusters.size(), false);
  std::vector<int> seen(g.clusters.size(), -1);
  int stamp = 0;
  for (const EdgeSpec& e : g.edges) {
    mark_crossed(g, end_container(g, e.tail, e.tail_cluster), end_container(g, e.head, e.head_cluster), seen, stamp++, crossed);
  }
  // Each member's cluster is compared with the first member's, so a group spread over clusters
  // marks every border between them.
  for (const auto& group : g.same_rank) {
    for (std::size_t k = 1; k < group.size(); ++k) {
      mark_crossed(g, g.nodes[std::size_t(group[0])].cluster, g.nodes[std::size_t(group[k])].cluster, seen, stamp++, crossed);
    }
  }
  return crossed;
}

// A block's content layout is in its own coordinates, starting at the origin, until it is shifted
// into the block's box.
struct Block {
  int cluster = -1;
  GraphLayout content;
  double width = 0, height = 0;  // the cluster's box around the content and its title
};

// The graph inside block `root`: its nodes, inner clusters, edges and one-rank groups, indexed
// afresh; `node_index`, `cluster_index` and `edge_index` give each one's index in `g`.
GraphSpec block_graph(const GraphSpec& g, int root, const std::vector<int>& block_of, std::vector<int>& node_index,
                      std::vector<int>& cluster_index, std::vector<int>& edge_index) {
  GraphSpec sub;
  // Only called for block roots, which are chosen only when own_direction is set.
  sub.direction = *g.clusters[std::size_t(root)].own_direction;
  sub.node_separation = g.node_separation;
  sub.rank_separation = g.rank_separation;
  std::vector<int> new_cluster(g.clusters.size(), -1), new_node(g.nodes.size(), -1);
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    // Keeps the root's descendants but not the root; their parents precede them in g.clusters, so
    // new_cluster already holds the parent's new index, and the root's children become top level.
    if (block_of[c] != root || int(c) == root) continue;
    ClusterSpec inner = g.clusters[c];
    inner.parent = inner.parent == root ? -1 : new_cluster[std::size_t(inner.parent)];
    new_cluster[c] = int(sub.clusters.size());
    cluster_index.push_back(int(c));
    sub.clusters.push_back(inner);
  }
  const auto remap = [&](int cluster) { return cluster < 0 || cluster == root ? -1 : new_cluster[std::size_t(cluster)]; };
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    const int cluster = g.nodes[n].cluster;
    // Nodes directly in the root become top level here, as remap turns the root into -1.
    if (cluster < 0 || block_of[std::size_t(cluster)] != root) continue;
    NodeSpec node = g.nodes[n];
    node.cluster = remap(cluster);
    new_node[n] = int(sub.nodes.size());
    node_index.push_back(int(n));
    sub.nodes.push_back(node);
  }
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    EdgeSpec e = g.edges[i];
    // Edges with an end outside the block stay out of it; the outer graph draws them to the
    // block's box.
    if (new_node[std::size_t(e.tail)] < 0 || new_node[std::size_t(e.head)] < 0) continue;
    e.tail = new_node[std::size_t(e.tail)];
    e.head = new_node[std::size_t(e.head)];
    e.tail_cluster = remap(e.tail_cluster);
    e.head_cluster = remap(e.head_cluster);
    edge_index.push_back(int(i));
    sub.edges.push_back(e);
  }
  for (const auto& group : g.same_rank) {
    // A group touching the block lies wholly inside it, since a group spanning the root's border
    // would have marked it crossed, so checking the first member suffices.
    if (group.empty() || new_node[std::size_t(group[0])] < 0) continue;
    std::vector<int> members;
    for (int n : group) members.push_back(new_node[std::size_t(n)]);
    sub.same_rank.push_back(std::move(members));
  }
  return sub;
}

void translate(Point& p, double dx, double dy) {
  p.x += dx;
  p.y += dy;
}

}  // namespace

std::expected<GraphLayout, std::string> lay_out_with_blocks(const GraphSpec& g, const PlainLayout& plain) {
  const bool any_own = std::any_of(g.clusters.begin(), g.clusters.end(), [](const ClusterSpec& c) { return c.own_direction.has_value(); });
  // With no cluster keeping its own direction, the plain layout takes the graph as it is.
  if (!any_own) return plain(g);
  // Per cluster: the outermost block holding it, or -1. Parents come before children.
  const std::vector<bool> crossed = crossed_clusters(g);
  std::vector<bool> has_nodes(g.clusters.size(), false);
  for (const NodeSpec& n : g.nodes) {
    // Marks each node's cluster and its ancestors, stopping at a cluster already marked, since its
    // ancestors were marked along with it.
    for (int c = n.cluster; c >= 0 && !has_nodes[std::size_t(c)]; c = parent_of(g, c)) has_nodes[std::size_t(c)] = true;
  }
  std::vector<int> block_of(g.clusters.size(), -1);
  std::vector<int> roots;
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    const ClusterSpec& cluster = g.clusters[c];
    // A cluster under a block joins that block, which relies on parents preceding children.
    // Otherwise it starts a block only if it has its own direction, nothing crosses its border and
    // some node lies in it or beneath it.
    if (cluster.parent >= 0 && block_of[std::size_t(cluster.parent)] >= 0) {
      block_of[c] = block_of[std::size_t(cluster.parent)];
    } else if (cluster.own_direction && !crossed[c] && has_nodes[c]) {
      block_of[c] = int(c);
      roots.push_back(int(c));
    }
  }
  // No cluster qualified, so the plain layout takes the graph as it is.
  if (roots.empty()) return plain(g);

  // Lay every block out on its own; their clusters, nodes and edges leave the enclosing graph.
  GraphSpec outer;
  outer.direction = g.direction;
  outer.node_separation = g.node_separation;
  outer.rank_separation = g.rank_separation;
  std::vector<int> outer_cluster(g.clusters.size(), -1), outer_node(g.nodes.size(), -1);
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    if (block_of[c] >= 0) continue;
    ClusterSpec kept = g.clusters[c];
    // A kept cluster's parent is never in a block (else the child would be too), so its outer
    // index is already set; the direction is dropped as these clusters follow the outer layout.
    kept.parent = kept.parent < 0 ? -1 : outer_cluster[std::size_t(kept.parent)];
    kept.own_direction.reset();
    outer_cluster[c] = int(outer.clusters.size());
    outer.clusters.push_back(kept);
  }
  const auto outer_of = [&](int cluster) { return cluster < 0 ? -1 : outer_cluster[std::size_t(cluster)]; };
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    const int cluster = g.nodes[n].cluster;
    // Nodes inside blocks are left out; their block's box node stands for them.
    if (cluster >= 0 && block_of[std::size_t(cluster)] >= 0) continue;
    NodeSpec node = g.nodes[n];
    node.cluster = outer_of(cluster);
    outer_node[n] = int(outer.nodes.size());
    outer.nodes.push_back(node);
  }
  struct Placed {
    Block block;
    std::vector<int> nodes, clusters, edges;  // indices in `g` of the block's content
    int node = -1;                            // the block's box in `outer`
  };
  std::vector<Placed> blocks;
  std::vector<int> block_node(g.clusters.size(), -1);
  std::vector<bool> inner_edge(g.edges.size(), false);
  for (const int root : roots) {
    Placed placed;
    const GraphSpec sub = block_graph(g, root, block_of, placed.nodes, placed.clusters, placed.edges);
    // The recursion turns nested clusters with their own direction into blocks within this block;
    // any error aborts the whole layout.
    auto content = lay_out_with_blocks(sub, plain);
    if (!content) return std::unexpected(content.error());
    const ClusterSpec& cluster = g.clusters[std::size_t(root)];
    placed.block = {root, std::move(*content), 0, 0};
    // Example: content 100×60 with a title 80 wide and 20 high gives a box max(116, 80) = 116 wide
    // and 60 + 16 + 20 = 96 high.
    placed.block.width = std::max(placed.block.content.width + 2 * kClusterMargin, cluster.title_width);
    placed.block.height = placed.block.content.height + 2 * kClusterMargin + cluster.title_height;
    placed.node = int(outer.nodes.size());
    block_node[std::size_t(root)] = placed.node;
    // The box node sits in the root's parent cluster in the outer graph, which is kept, or at top
    // level.
    outer.nodes.push_back({placed.block.width, placed.block.height, Outline::Box, outer_of(cluster.parent)});
    for (int e : placed.edges) inner_edge[std::size_t(e)] = true;
    blocks.push_back(std::move(placed));
  }
  const auto outer_end = [&](int node) {
    const int cluster = g.nodes[std::size_t(node)].cluster;
    // A node inside a block maps to its block's box node, any other node to its own outer node.
    return cluster >= 0 && block_of[std::size_t(cluster)] >= 0 ? block_node[std::size_t(block_of[std::size_t(cluster)])]
                                                               : outer_node[std::size_t(node)];
  };
  // An end clipped at a block or at a cluster inside one ends at the block's box.
  const auto outer_clip = [&](int cluster) { return cluster < 0 || block_of[std::size_t(cluster)] >= 0 ? -1 : outer_cluster[std::size_t(cluster)]; };
  std::vector<int> outer_edge(g.edges.size(), -1);
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    // Edges wholly inside a block come from the block's own layout below.
    if (inner_edge[i]) continue;
    EdgeSpec e = g.edges[i];
    e.tail = outer_end(e.tail);
    e.head = outer_end(e.head);
    e.tail_cluster = outer_clip(e.tail_cluster);
    e.head_cluster = outer_clip(e.head_cluster);
    outer_edge[i] = int(outer.edges.size());
    outer.edges.push_back(e);
  }
  for (const auto& group : g.same_rank) {
    std::vector<int> members;
    for (int n : group) {
      const int end = outer_end(n);
      // Duplicates are dropped, as several members in one block map to the same box node; a group
      // reduced to one member is not passed on.
      if (std::find(members.begin(), members.end(), end) == members.end()) members.push_back(end);
    }
    if (members.size() > 1) outer.same_rank.push_back(std::move(members));
  }
  auto laid = plain(outer);
  if (!laid) return std::unexpected(laid.error());

  GraphLayout result;
  result.width = laid->width;
  result.height = laid->height;
  result.node_centers.resize(g.nodes.size());
  result.clusters.resize(g.clusters.size());
  result.edges.resize(g.edges.size());
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    // Node, cluster and edge slots belonging to blocks stay default here and are filled from block
    // content below.
    if (outer_node[n] >= 0) result.node_centers[n] = laid->node_centers[std::size_t(outer_node[n])];
  }
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    if (outer_cluster[c] >= 0) result.clusters[c] = laid->clusters[std::size_t(outer_cluster[c])];
  }
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    if (outer_edge[i] >= 0) result.edges[i] = std::move(laid->edges[std::size_t(outer_edge[i])]);
  }
  for (Placed& placed : blocks) {
    const Block& block = placed.block;
    const Point center = laid->node_centers[std::size_t(placed.node)];
    // The block's box is centred on where the outer layout placed its box node.
    const Box box{center.x - block.width / 2, center.y - block.height / 2, block.width, block.height};
    result.clusters[std::size_t(block.cluster)] = box;
    // dx centres the content across a box made wider by the title; dy puts it below the title and
    // the top margin. Example: box.x 50, width 116, content width 100 gives dx 58, leaving 8 px on
    // each side.
    const double dx = box.x + (block.width - block.content.width) / 2;
    const double dy = box.y + g.clusters[std::size_t(block.cluster)].title_height + kClusterMargin;
    for (std::size_t k = 0; k < placed.nodes.size(); ++k) {
      Point p = block.content.node_centers[k];
      translate(p, dx, dy);
      result.node_centers[std::size_t(placed.nodes[k])] = p;
    }
    for (std::size_t k = 0; k < placed.clusters.size(); ++k) {
      Box inner = block.content.clusters[k];
      inner.x += dx;
      inner.y += dy;
      result.clusters[std::size_t(placed.clusters[k])] = inner;
    }
    for (std::size_t k = 0; k < placed.edges.size(); ++k) {
      EdgeRoute route = block.content.edges[k];
      // Every route point and both arrowhead tips move with the content.
      for (Point& p : route.path) translate(p, dx, dy);
      if (route.head_tip) translate(*route.head_tip, dx, dy);
      if (route.tail_tip) translate(*route.tail_tip, dx, dy);
      result.edges[std::size_t(placed.edges[k])] = std::move(route);
    }
  }
  return result;
}

}  // namespace quillo::mermaid::layout
