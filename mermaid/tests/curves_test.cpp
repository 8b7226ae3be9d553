// Edge curves: the B-spline through guide points, and layout routes redrawn as Mermaid's curves
// with their arrowheads still landing on the node border.
#include <gtest/gtest.h>

#include <cmath>

#include "diagrams/layout/curves.hpp"
#include "diagrams/source/preamble.hpp"
#include "diagrams/flowchart/model.hpp"
#include "diagrams/flowchart/scene.hpp"

namespace quillo::mermaid {
namespace {

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The unit direction in which a Bezier path leaves its last point.
Point end_direction(const BezierPath& path) {
  const Point a = path[path.size() - 2], b = path.back();
  const double length = distance(a, b);
  return {(b.x - a.x) / length, (b.y - a.y) / length};
}

void expect_near(Point actual, Point expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(BasisCurve, StartsAndEndsOnItsEndsAndIsWholeCubicSegments) {
  for (std::size_t count = 2; count < 7; ++count) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back({double(i * 10), double((i % 2) * 30)});
    const BezierPath curve = basis_curve(points);
    ASSERT_EQ((curve.size() - 1) % 3, 0u) << count;
    expect_near(curve.front(), points.front());
    expect_near(curve.back(), points.back());
  }
  EXPECT_EQ(basis_curve({{1, 2}}).size(), 1u);
  EXPECT_TRUE(basis_curve({}).empty());
}

TEST(BasisCurve, TwoPointsGiveAStraightLine) {
  const BezierPath line = basis_curve({{0, 0}, {30, 60}});
  ASSERT_EQ(line.size(), 4u);
  expect_near(line[1], {10, 20});
  expect_near(line[2], {20, 40});
}

// A straight route from (0,0) down to (100,100), stopping 8 px short of its head tip.
BezierPath straight_route(Point from, Point to) { return {from, {from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3}, {from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3}, to}; }

TEST(SmoothRoute, StraightRouteAcrossRanksBendsIntoTheHeadAndKeepsTheArrowGap) {
  const Point tip{100, 100};
  const Point stop{100 - 8 / std::sqrt(2.0), 100 - 8 / std::sqrt(2.0)};
  const BezierPath curve = smooth_route(straight_route({0, 0}, stop), {std::nullopt, tip}, true);
  ASSERT_GT(curve.size(), 4u);
  expect_near(curve.front(), {0, 0});
  // It arrives going down the ranks, and an 8 px arrowhead from its end reaches the tip.
  const Point direction = end_direction(curve);
  EXPECT_NEAR(direction.x, 0, 1e-6);
  EXPECT_NEAR(direction.y, 1, 1e-6);
  expect_near({curve.back().x + 8 * direction.x, curve.back().y + 8 * direction.y}, tip);
}

TEST(SmoothRoute, TailArrowsKeepTheirGapToo) {
  const Point tail_tip{0, 0}, head_tip{0, 100};
  const BezierPath curve = smooth_route(straight_route({0, 9}, {0, 91}), {tail_tip, head_tip}, true);
  EXPECT_NEAR(distance(curve.front(), tail_tip), 9, 1e-6);
  EXPECT_NEAR(distance(curve.back(), head_tip), 9, 1e-6);
}

TEST(SmoothRoute, LinesWithinARankOrAlongTheAxisStayStraight) {
  for (const auto& [from, to, vertical] : {std::tuple{Point{0, 0}, Point{200, 0}, true}, std::tuple{Point{0, 0}, Point{0, 200}, true},
                                           std::tuple{Point{0, 0}, Point{0, 200}, false}}) {
    const BezierPath curve = smooth_route(straight_route(from, to), {}, vertical);
    ASSERT_EQ(curve.size(), 4u);
    expect_near(curve.back(), to);
  }
}

TEST(SmoothRoute, LoopsKeepTheirShape) {
  // A self-loop on the right of a node: out, round and back in.
  const BezierPath loop{{10, -5}, {30, -20}, {50, -10}, {50, 0}, {50, 10}, {30, 20}, {10, 5}};
  const BezierPath curve = smooth_route(loop, {}, true);
  double rightmost = 0;
  for (const Point& p : curve) rightmost = std::max(rightmost, p.x);
  EXPECT_GT(rightmost, 30);
  expect_near(curve.back(), {10, 5});
}

flowchart::Scene scene_of(const std::string& source) {
  auto preamble = read_preamble(source);
  auto chart = flowchart::parse(*preamble);
  auto scene = flowchart::lay_out(*chart, preamble->config);
  EXPECT_TRUE(scene) << scene.error().full_chain();
  return *scene;
}

// Mermaid lays out a subgraph that nothing links across, and that names no direction, turned:
// its chain runs left to right in a top-down chart.
TEST(FlowchartLayout, UnlinkedSubgraphsAreTurnedLikeMermaids) {
  const auto centre_y = [](const flowchart::SceneNode& node) { return node.box.y + node.box.height / 2; };
  const flowchart::Scene alone = scene_of("flowchart TB\nsubgraph two\n b1 --> b2\nend\n");
  EXPECT_NEAR(centre_y(alone.nodes[0]), centre_y(alone.nodes[1]), 0.5);
  EXPECT_LT(alone.nodes[0].box.x, alone.nodes[1].box.x);

  const flowchart::Scene linked = scene_of("flowchart TB\nsubgraph two\n b1 --> b2\nend\nx --> b1\n");
  EXPECT_LT(centre_y(linked.nodes[0]) + 20, centre_y(linked.nodes[1]));

  const flowchart::Scene own_direction = scene_of("flowchart TB\nsubgraph two\ndirection TB\n b1 --> b2\nend\n");
  EXPECT_LT(centre_y(own_direction.nodes[0]) + 20, centre_y(own_direction.nodes[1]));
}

}  // namespace
}  // namespace quillo::mermaid
