#pragma once
// Layered graph layout. The only interface to Graphviz: callers describe boxes, edges and
// clusters in our own types and get positions and routes back.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::layout {

enum class Direction { TopToBottom, BottomToTop, LeftToRight, RightToLeft };

/// The direction a `direction` statement names (TB, TD, BT, LR or RL), or nothing.
std::optional<Direction> direction_named(std::string_view word);

/// The outline edges are clipped against.
enum class Outline { Box, Ellipse, Diamond, Hexagon, Triangle, InvertedTriangle };

struct NodeSpec {
  double width = 0;   // pixels
  double height = 0;
  Outline outline = Outline::Box;
  int cluster = -1;   // innermost cluster holding the node, or -1
};

struct EdgeSpec {
  int tail = 0;  // node indices
  int head = 0;
  int tail_cluster = -1;        // clip the route at this cluster's border instead of the node
  int head_cluster = -1;
  double head_arrow = 0;        // length kept free for an arrowhead at the head, 0 for none
  double tail_arrow = 0;
  bool clip_head = true;        // false: the route ends at the head's centre
  bool clip_tail = true;
  int min_length = 1;           // ranks the edge spans at least
  bool constraint = true;       // false: the edge does not influence ranking
};

struct ClusterSpec {
  int parent = -1;
  double title_width = 0;   // space kept at the cluster's top for its title
  double title_height = 0;
  /// Lay the cluster's content out on its own in this direction and place it as one block.
  /// Honoured only when no edge crosses the cluster's border (edges clipped at the cluster's
  /// own border end at the block and do not count), as Mermaid honours a subgraph's direction.
  std::optional<Direction> own_direction;
};

struct GraphSpec {
  Direction direction = Direction::TopToBottom;
  double node_separation = 50;
  double rank_separation = 50;
  std::vector<NodeSpec> nodes;
  std::vector<EdgeSpec> edges;
  std::vector<ClusterSpec> clusters;
  /// Nodes to be placed on one rank, grouped: for subgraphs whose own direction runs across
  /// the graph's.
  std::vector<std::vector<int>> same_rank;
};

struct EdgeRoute {
  BezierPath path;                // from tail to head, ends where the arrowheads begin
  std::optional<Point> head_tip;  // where the head arrowhead points to, when one was asked for
  std::optional<Point> tail_tip;
};

struct GraphLayout {
  double width = 0;
  double height = 0;
  std::vector<Point> node_centers;
  std::vector<EdgeRoute> edges;
  std::vector<Box> clusters;
};

/// Lays `graph` out with Graphviz dot in the layout worker process; coordinates start at (0, 0)
/// in the top-left corner.
/// Calls are serialised. Fails with Graphviz's own messages, or says how the worker failed; a
/// graph whose smallest possible drawing could not be shown legibly within the canvas limits is
/// refused before any layout (kind LimitExceeded, the estimated size in the message).
std::expected<GraphLayout, ChainedError> lay_out(const GraphSpec& graph);

}  // namespace quillo::mermaid::layout
