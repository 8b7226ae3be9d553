// The layout engine's own rules: clusters laid out on their own in their own direction, and the
// size estimate that refuses a graph before dot is run.
#include <gtest/gtest.h>

#include <cmath>

#include "diagrams/layout/graph_layout.hpp"
#include "diagrams/layout/size_estimate.hpp"

namespace quillo::mermaid::layout {
namespace {

// The inequalities are strict, so a point lying on the border counts as outside.
bool within(const Box& box, Point p) {
  return p.x > box.x && p.x < box.x + box.width && p.y > box.y && p.y < box.y + box.height;
}

// Outside node 0, then nodes 1 -> 2 in cluster 0, inside cluster 1 when `nested`.
GraphSpec cluster_graph(Direction outer, Direction own, bool to_cluster_only, bool nested) {
  GraphSpec g;
  g.direction = outer;
  // When nested, the outer cluster has no direction of its own and the inner one (parent 0)
  // carries `own`. Otherwise cluster 0 carries it.
  g.clusters.push_back({-1, 60, 20, nested ? std::optional<Direction>() : own});
  if (nested) g.clusters.push_back({0, 60, 20, own});
  // Nodes 1 and 2 go in the innermost cluster; node 0 belongs to none.
  const int inner = nested ? 1 : 0;
  g.nodes = {{40, 30, Outline::Box, -1}, {40, 30, Outline::Box, inner}, {40, 30, Outline::Box, inner}};
  EdgeSpec into;
  into.tail = 0;
  into.head = 1;
  into.head_arrow = 10;
  // Setting `head_cluster` makes the edge end at cluster 0 rather than entering it to reach node
  // 1. The last case clears it to show that the own direction is then lost.
  if (to_cluster_only) into.head_cluster = 0;
  EdgeSpec inside;
  inside.tail = 1;
  inside.head = 2;
  g.edges = {into, inside};
  return g;
}

TEST(ClusterBlocks, OwnDirectionHoldsOnlyWhileNoEdgeCrossesTheBorder) {
  struct Case {
    const char* name;
    Direction outer, own;
    bool to_cluster_only, nested;
    bool follows_own;  // node 2 lies from node 1 the way `own` points
  };
  const Case cases[] = {
      {"LR inside TB", Direction::TopToBottom, Direction::LeftToRight, true, false, true},
      {"TB inside LR", Direction::LeftToRight, Direction::TopToBottom, true, false, true},
      {"RL inside LR", Direction::LeftToRight, Direction::RightToLeft, true, false, true},
      {"BT inside TB", Direction::TopToBottom, Direction::BottomToTop, true, false, true},
      {"LR nested in a plain cluster", Direction::TopToBottom, Direction::LeftToRight, true, true, true},
      {"edge to a node inside", Direction::TopToBottom, Direction::LeftToRight, false, false, false},
  };
  for (const Case& c : cases) {
    auto laid = lay_out(cluster_graph(c.outer, c.own, c.to_cluster_only, c.nested));
    ASSERT_TRUE(laid) << c.name << ": " << laid->width;
    const Point a = laid->node_centers[1], b = laid->node_centers[2];
    const double dx = b.x - a.x, dy = b.y - a.y;
    bool follows = false;
    switch (c.own) {
      // Off-axis drift under 1 pixel still counts as following the direction.
      case Direction::TopToBottom: follows = dy > 0 && std::abs(dx) < 1; break;
      case Direction::BottomToTop: follows = dy < 0 && std::abs(dx) < 1; break;
      case Direction::LeftToRight: follows = dx > 0 && std::abs(dy) < 1; break;
      case Direction::RightToLeft: follows = dx < 0 && std::abs(dy) < 1; break;
    }
    EXPECT_EQ(follows, c.follows_own) << c.name;
    // Every cluster box holds its nodes, nested ones their parent's box, and the edge from
    // outside reaches the innermost cluster it was sent to.
    const Box& own_box = laid->clusters.back();
    EXPECT_TRUE(within(own_box, a) && within(own_box, b)) << c.name;
    EXPECT_TRUE(within(laid->clusters.front(), a)) << c.name;
    EXPECT_FALSE(within(laid->clusters.front(), laid->node_centers[0])) << c.name;
    ASSERT_TRUE(laid->edges[0].head_tip) << c.name;
    if (c.to_cluster_only) {
      const Box& target = laid->clusters.front();
      const Point tip = *laid->edges[0].head_tip;
      // Takes the distance from the arrow tip to the nearest of the four border lines; under 2
      // means the arrow stops at the border.
      const double to_border = std::min({std::abs(tip.x - target.x), std::abs(tip.x - target.x - target.width),
                                         std::abs(tip.y - target.y), std::abs(tip.y - target.y - target.height)});
      EXPECT_LT(to_border, 2) << c.name << ": the arrow ends at the cluster's border";
    }
  }
}

// Builds `count` equal nodes with edges i -> i+1, so the longest chain holds every node.
GraphSpec chain(Direction direction, int count, double width, double height) {
  GraphSpec g;
  g.direction = direction;
  for (int i = 0; i < count; ++i) g.nodes.push_back({width, height, Outline::Box, -1});
  for (int i = 0; i + 1 < count; ++i) g.edges.push_back({i, i + 1});
  return g;
}

TEST(SizeEstimate, CountsTheLongestChainAndTheNodesArea) {
  struct Case {
    const char* name;
    GraphSpec graph;
    double width, height;
  };
  GraphSpec cycle = chain(Direction::TopToBottom, 3, 100, 40);
  cycle.edges.push_back({2, 0});  // closes a cycle: set aside, the chain stays three long
  // A star is one centre node with edges to 100 leaves, which makes only two ranks.
  GraphSpec star = chain(Direction::LeftToRight, 1, 100, 40);
  for (int i = 1; i <= 100; ++i) {
    star.nodes.push_back({100, 40, Outline::Box, -1});
    star.edges.push_back({0, i});
  }
  GraphSpec loose = chain(Direction::TopToBottom, 2, 100, 40);
  // This edge does not rank, so both nodes share a rank and the chain is one node long.
  loose.edges[0].constraint = false;
  // Along the chain, sizes add with 50 per gap: 10*40 + 9*50 = 850 high. Across it, area decides.
  // The star's width is two ranks, 250, so 101 nodes * 4000 / 250 = 1616 high. The loose pair is
  // one rank 40 high, so 8000 / 40 = 200 wide.
  const Case cases[] = {
      {"chain down", chain(Direction::TopToBottom, 10, 100, 40), 100, 10 * 40 + 9 * 50},
      {"chain across", chain(Direction::LeftToRight, 10, 100, 40), 10 * 100 + 9 * 50, 40},
      {"cycle", cycle, 100, 3 * 40 + 2 * 50},
      {"star", star, 2 * 100 + 50, 101 * 100 * 40 / 250.0},
      {"edge that does not rank", loose, 2 * 100 * 40 / 40.0, 40},
  };
  for (const Case& c : cases) {
    const SizeEstimate size = estimate_size(c.graph);
    EXPECT_NEAR(size.width, c.width, 0.01) << c.name;
    EXPECT_NEAR(size.height, c.height, 0.01) << c.name;
  }
}

TEST(SizeEstimate, AGraphTooLargeToReadIsRefusedBeforeLayout) {
  // 2000 nodes across give 2000*100 + 1999*50 = 299950 wide. Fitting 16384 means 16384 / 299950 ≈
  // 5.5%, below the 10% floor, so the graph is refused.
  auto refused = lay_out(chain(Direction::LeftToRight, 2000, 100, 40));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::LimitExceeded);
  EXPECT_EQ(refused.error().display(),
            "diagram of at least 299950x40 pixels (estimated before layout) would have to shrink to 5.5% to fit 16384 "
            "pixels a side and 64000000 pixels in all; below 10.0% its text cannot be read");
}

}  // namespace
}  // namespace quillo::mermaid::layout
