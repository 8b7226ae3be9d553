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

// Points with a turn in both axes, so every style has something to bend.
const std::vector<Point> kZigzag{{0, 0}, {40, 60}, {100, 80}, {120, 160}};

TEST(CurveThrough, EveryStyleRunsFromTheFirstPointToTheLastInWholeSegments) {
  for (CurveStyle style : {CurveStyle::Basis, CurveStyle::Linear, CurveStyle::Rounded, CurveStyle::Step, CurveStyle::StepBefore,
                           CurveStyle::StepAfter, CurveStyle::MonotoneX, CurveStyle::MonotoneY, CurveStyle::Natural,
                           CurveStyle::Cardinal, CurveStyle::CatmullRom, CurveStyle::BumpX, CurveStyle::BumpY}) {
    const BezierPath curve = curve_through(kZigzag, style);
    ASSERT_GE(curve.size(), 4u) << int(style);
    EXPECT_EQ((curve.size() - 1) % 3, 0u) << int(style);
    expect_near(curve.front(), kZigzag.front());
    expect_near(curve.back(), kZigzag.back());
    for (const Point& p : curve) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << int(style);
    }
  }
}

TEST(CurveThrough, InterpolatingStylesPassThroughEveryPoint) {
  for (CurveStyle style : {CurveStyle::Linear, CurveStyle::MonotoneX, CurveStyle::Natural, CurveStyle::Cardinal, CurveStyle::BumpX}) {
    const BezierPath curve = curve_through(kZigzag, style);
    ASSERT_EQ(curve.size(), 10u) << int(style);
    for (std::size_t i = 0; i < kZigzag.size(); ++i) expect_near(curve[3 * i], kZigzag[i]);
  }
}

TEST(CurveThrough, StepsRunAlongTheAxesAndTurnWhereTheirNameSays) {
  const std::vector<Point> two{{0, 0}, {100, 50}};
  const auto corners = [](const BezierPath& path) {
    std::vector<Point> ends;
    for (std::size_t k = 0; k < path.size(); k += 3) ends.push_back(path[k]);
    return ends;
  };
  const std::vector<Point> after = corners(curve_through(two, CurveStyle::StepAfter));
  ASSERT_EQ(after.size(), 3u);
  expect_near(after[1], {100, 0});
  const std::vector<Point> before = corners(curve_through(two, CurveStyle::StepBefore));
  ASSERT_EQ(before.size(), 3u);
  expect_near(before[1], {0, 50});
  const std::vector<Point> middle = corners(curve_through(two, CurveStyle::Step));
  ASSERT_EQ(middle.size(), 4u);
  expect_near(middle[1], {50, 0});
  expect_near(middle[2], {50, 50});
}

TEST(CurveThrough, MonotoneNeverOvershootsItsPoints) {
  const std::vector<Point> plateau{{0, 0}, {50, 100}, {100, 100}, {150, 200}};
  for (const Point& p : curve_through(plateau, CurveStyle::MonotoneX)) {
    EXPECT_GE(p.y, -1e-9);
    EXPECT_LE(p.y, 200 + 1e-9);
  }
  // Points straight above one another have no slope in x; nothing divides by zero.
  for (const Point& p : curve_through({{0, 0}, {0, 50}, {0, 100}}, CurveStyle::MonotoneX)) EXPECT_TRUE(std::isfinite(p.y));
}

TEST(CurveNamed, TakesMermaidsNamesAndFallsBackToBasis) {
  EXPECT_EQ(curve_named("stepAfter"), CurveStyle::StepAfter);
  EXPECT_EQ(curve_named("catmullRom"), CurveStyle::CatmullRom);
  EXPECT_EQ(curve_named("monotoneY"), CurveStyle::MonotoneY);
  EXPECT_EQ(curve_named("StepAfter"), CurveStyle::Basis);
  EXPECT_EQ(curve_named(""), CurveStyle::Basis);
}

TEST(SmoothRoute, OtherStylesKeepTheArrowGapAlongTheirOwnEndDirection) {
  const Point tip{100, 100};
  const BezierPath route = straight_route({0, 0}, {100, 92});
  for (CurveStyle style : {CurveStyle::Linear, CurveStyle::StepAfter, CurveStyle::Step, CurveStyle::BumpY, CurveStyle::Natural}) {
    const BezierPath curve = smooth_route(route, {std::nullopt, tip}, true, style);
    const Point direction = end_direction(curve);
    expect_near({curve.back().x + 8 * direction.x, curve.back().y + 8 * direction.y}, tip, 1e-6);
  }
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

double centre_x(const flowchart::SceneNode& node) { return node.box.x + node.box.width / 2; }
double centre_y(const flowchart::SceneNode& node) { return node.box.y + node.box.height / 2; }

// A subgraph turned across the graph, or run against it, keeps its own direction, and the
// labels of its links sit on the links, between their ends, not a rank away.
TEST(FlowchartLayout, SubgraphDirectionsAndTheirLinkLabels) {
  struct Case {
    const char* source;
    bool horizontal;  // the chain a, b, c runs along x (else along y)
    bool forwards;    // towards larger coordinates
  };
  const Case cases[] = {
      {"flowchart TB\n subgraph S [s]\n  direction LR\n  a -- first --> b\n  b -->|second| c\n end\n x --> S\n", true, true},
      {"flowchart TB\n subgraph S [s]\n  direction RL\n  a -- first --> b\n  b -->|second| c\n end\n x --> S\n", true, false},
      {"flowchart LR\n subgraph S [s]\n  direction TB\n  a -- first --> b\n  b -->|second| c\n end\n x --> S\n", false, true},
      {"flowchart LR\n subgraph S [s]\n  direction RL\n  a -- first --> b\n  b -->|second| c\n end\n x --> S\n", true, false},
      {"flowchart TB\n subgraph S [s]\n  direction BT\n  a -- first --> b\n  b -->|second| c\n end\n x --> S\n", false, false},
  };
  for (const Case& c : cases) {
    const flowchart::Scene scene = scene_of(c.source);
    ASSERT_EQ(scene.nodes.size(), 4u) << c.source;
    const auto along = [&](const flowchart::SceneNode& n) { return c.horizontal ? centre_x(n) : centre_y(n); };
    const auto across_axis = [&](Point p) { return c.horizontal ? p.y : p.x; };
    const double sign = c.forwards ? 1 : -1;
    EXPECT_GT(sign * (along(scene.nodes[1]) - along(scene.nodes[0])), 20) << c.source;
    EXPECT_GT(sign * (along(scene.nodes[2]) - along(scene.nodes[1])), 20) << c.source;
    for (std::size_t e = 0; e < 2; ++e) {
      const flowchart::SceneEdge& edge = scene.edges[e];
      const double from = along(scene.nodes[e]), to = along(scene.nodes[e + 1]);
      const double label = c.horizontal ? edge.label_center.x : edge.label_center.y;
      EXPECT_GT(sign * (label - from), 0) << c.source;
      EXPECT_GT(sign * (to - label), 0) << c.source;
      const double line = c.horizontal ? centre_y(scene.nodes[e]) : centre_x(scene.nodes[e]);
      EXPECT_NEAR(across_axis(edge.label_center), line, 2) << c.source;
    }
  }
}

// Crossed links land on the near corners of their heads; their arrowheads still point into the
// heads rather than running down their sides.
TEST(FlowchartLayout, ArrowheadsAtACornerPointIntoTheNode) {
  const flowchart::Scene scene = scene_of("flowchart TB\n  A --> C\n  A --> D\n  B --> C\n  B --> D\n");
  const std::size_t heads[] = {1, 2, 1, 2};  // nodes in order of first mention: A, C, D, B
  for (std::size_t e = 0; e < scene.edges.size(); ++e) {
    const flowchart::SceneEdge& edge = scene.edges[e];
    ASSERT_TRUE(edge.head_tip);
    const Point direction = end_direction(edge.path);
    const Point beyond{edge.head_tip->x + 3 * direction.x, edge.head_tip->y + 3 * direction.y};
    const Box& box = scene.nodes[heads[e]].box;
    EXPECT_TRUE(beyond.x > box.x && beyond.x < box.x + box.width && beyond.y > box.y && beyond.y < box.y + box.height)
        << "link " << e << " points past its head at (" << beyond.x << ", " << beyond.y << ") box " << box.x << "," << box.y << " " << box.width << "x" << box.height;
  }
}

// Separate parts of a chart, lone nodes included, follow the source: left to right in a
// top-down chart, top to bottom in a sideways one.
TEST(FlowchartLayout, UnconnectedNodesStayInSourceOrder) {
  for (const char* header : {"flowchart TD", "flowchart LR", "flowchart RL", "flowchart BT"}) {
    const bool sideways = std::string_view(header).ends_with("LR") || std::string_view(header).ends_with("RL");
    const flowchart::Scene scene = scene_of(std::string(header) + "\n  A --> B\n  X[Lonely one]\n  Y[Lonely two]\n  A --> D\n  Z[Lonely three]\n");
    // Nodes in order of first mention: A, B, X, Y, D, Z.
    const std::size_t order[] = {0, 2, 3, 5};
    for (std::size_t k = 1; k < std::size(order); ++k) {
      const auto& before = scene.nodes[order[k - 1]];
      const auto& after = scene.nodes[order[k]];
      if (sideways) {
        EXPECT_LT(centre_y(before), centre_y(after)) << header << ": " << before.id << " / " << after.id;
      } else {
        EXPECT_LT(centre_x(before), centre_x(after)) << header << ": " << before.id << " / " << after.id;
      }
    }
  }
}

// A link arriving through the middle of a subgraph's top would run across its centred title;
// the title moves to the side instead when there is room, and stays centred when nothing crosses.
TEST(FlowchartLayout, SubgraphTitlesMoveAsideForLinksThatCrossThem) {
  const flowchart::Scene crossed = scene_of("flowchart TB\n  A --> B\n  subgraph S [Title]\n    B[A very wide node label that is long]\n  end\n");
  ASSERT_EQ(crossed.clusters.size(), 1u);
  const flowchart::SceneCluster& cluster = crossed.clusters[0];
  const Box title{cluster.title_center.x - cluster.title.width / 2, cluster.title_center.y - cluster.title.height / 2,
                  cluster.title.width, cluster.title.height};
  const double link_x = crossed.edges[0].path.back().x;
  EXPECT_TRUE(link_x < title.x || link_x > title.x + title.width) << "title at " << title.x << ".." << title.x + title.width;
  EXPECT_GE(title.x, cluster.box.x);

  const flowchart::Scene clear = scene_of("flowchart TB\n  subgraph S [Title]\n    B[A very wide node label that is long]\n  end\n");
  EXPECT_NEAR(clear.clusters[0].title_center.x, clear.clusters[0].box.center_x(), 0.01);
}

TEST(FlowchartLayout, CurvesComeFromTheLinkThenLinkStyleDefaultThenConfig) {
  // Step curves draw only horizontal and vertical pieces; basis bends in between.
  const auto axis_aligned = [](const BezierPath& path) {
    for (std::size_t k = 3; k < path.size(); k += 3) {
      if (std::abs(path[k].x - path[k - 3].x) > 0.01 && std::abs(path[k].y - path[k - 3].y) > 0.01) return false;
    }
    return true;
  };
  const flowchart::Scene from_config =
      scene_of("---\nconfig:\n  flowchart:\n    curve: stepAfter\n---\nflowchart TD\n  A --> B & C\n");
  EXPECT_TRUE(axis_aligned(from_config.edges[0].path));
  EXPECT_TRUE(axis_aligned(from_config.edges[1].path));
  const flowchart::Scene per_link = scene_of("flowchart TD\n  A --> B & C\n  A e1@--> D\n  e1@{ curve: step }\n");
  EXPECT_FALSE(axis_aligned(per_link.edges[0].path));
  EXPECT_TRUE(axis_aligned(per_link.edges[2].path));
  const flowchart::Scene link_style = scene_of("flowchart TD\n  A --> B & C\n  linkStyle default interpolate stepBefore\n");
  EXPECT_TRUE(axis_aligned(link_style.edges[0].path));
  EXPECT_TRUE(axis_aligned(link_style.edges[1].path));
}

}  // namespace
}  // namespace quillo::mermaid
