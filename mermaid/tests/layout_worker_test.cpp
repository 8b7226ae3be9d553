// The layout worker process: the messages it speaks, and that a child which dies, hangs or has
// served its share is replaced without taking the caller down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "diagrams/layout/graph_layout.hpp"
#include "diagrams/layout/layout_wire.hpp"
#include "diagrams/layout/layout_worker.hpp"

namespace quillo::mermaid::layout {
namespace {

using namespace std::chrono_literals;

// Two nodes in a cluster, a third outside, a labelled-looking chain and a one-rank group.
GraphSpec small_graph() {
  GraphSpec g;
  g.direction = Direction::LeftToRight;
  g.clusters = {{-1, 40, 20}, {0, 0, 0}};
  g.nodes = {{60, 40, Outline::Box, 1}, {50, 30, Outline::Diamond, 0}, {30, 30, Outline::Ellipse, -1}};
  g.edges = {{0, 1, -1, -1, 8, 0, true, true, 1, true}, {1, 2, 0, -1, 8, 8, true, true, 2, false}};
  g.same_rank = {{0, 1}};
  return g;
}

// A chain long enough that dot takes a noticeable while.
GraphSpec long_chain(int nodes) {
  GraphSpec g;
  for (int i = 0; i < nodes; ++i) {
    g.nodes.push_back({80, 40, Outline::Box, -1});
    if (i > 0) g.edges.push_back({i - 1, i, -1, -1, 8, 0, true, true, 1, true});
    if (i > 1 && i % 7 == 0) g.edges.push_back({i, i / 2, -1, -1, 8, 0, true, true, 1, true});
  }
  return g;
}

TEST(LayoutWire, RequestsRoundTrip) {
  const GraphSpec g = small_graph();
  auto decoded = decode_request(encode_request(g, 2));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->attempt, 2);
  EXPECT_EQ(decoded->graph.direction, Direction::LeftToRight);
  ASSERT_EQ(decoded->graph.nodes.size(), 3u);
  EXPECT_EQ(decoded->graph.nodes[1].outline, Outline::Diamond);
  EXPECT_EQ(decoded->graph.nodes[0].cluster, 1);
  ASSERT_EQ(decoded->graph.edges.size(), 2u);
  EXPECT_EQ(decoded->graph.edges[1].tail_cluster, 0);
  EXPECT_EQ(decoded->graph.edges[1].min_length, 2);
  EXPECT_FALSE(decoded->graph.edges[1].constraint);
  EXPECT_EQ(decoded->graph.clusters[1].parent, 0);
  EXPECT_EQ(decoded->graph.same_rank, (std::vector<std::vector<int>>{{0, 1}}));
}

TEST(LayoutWire, RepliesRoundTrip) {
  GraphLayout layout;
  layout.width = 120.5;
  layout.node_centers = {{1, 2}, {3, 4}};
  layout.edges = {{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, Point{4, 4}, std::nullopt}};
  layout.clusters = {{1, 2, 3, 4}};
  auto decoded = decode_reply(encode_reply(layout));
  ASSERT_TRUE(decoded && *decoded);
  EXPECT_EQ((*decoded)->width, 120.5);
  ASSERT_EQ((*decoded)->edges.size(), 1u);
  EXPECT_EQ((*decoded)->edges[0].path.size(), 4u);
  EXPECT_EQ((*decoded)->edges[0].head_tip->x, 4);
  EXPECT_FALSE((*decoded)->edges[0].tail_tip);
  EXPECT_EQ((*decoded)->clusters[0].height, 4);

  auto error = decode_reply(encode_reply(std::unexpected(std::string("syntax error in line 1"))));
  ASSERT_TRUE(error);
  ASSERT_FALSE(*error);
  EXPECT_EQ(error->error(), "syntax error in line 1");
}

TEST(LayoutWire, TruncatedOrGarbledMessagesAreErrors) {
  const std::string request = encode_request(small_graph(), 0);
  for (std::size_t size = 0; size < request.size(); ++size) {
    EXPECT_FALSE(decode_request(std::string_view(request).substr(0, size))) << size;
  }
  EXPECT_FALSE(decode_request(request + "x"));
  GraphLayout layout;
  layout.node_centers = {{1, 2}};
  const std::string reply = encode_reply(layout);
  for (std::size_t size = 0; size < reply.size(); ++size) EXPECT_FALSE(decode_reply(std::string_view(reply).substr(0, size)));

  // An edge pointing past the node list, and a count far larger than the message.
  GraphSpec bad = small_graph();
  bad.edges[0].head = 7;
  auto out_of_range = decode_request(encode_request(bad, 0));
  ASSERT_FALSE(out_of_range);
  EXPECT_NE(out_of_range.error().find("out of range"), std::string::npos);
  std::string huge_count = request;
  huge_count[sizeof(int) + sizeof(Direction) + 2 * sizeof(double) + 7] = '\x7f';
  EXPECT_FALSE(decode_request(huge_count));
}

TEST(LayoutWorker, LaysOutInAChildProcess) {
  LayoutWorker worker;
  EXPECT_EQ(worker.pid(), -1);
  auto reply = worker.run(small_graph(), 0);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_TRUE(*reply) << reply->error();
  EXPECT_GT(worker.pid(), 0);
  EXPECT_NE(worker.pid(), ::getpid());
  ASSERT_EQ((*reply)->node_centers.size(), 3u);
  ASSERT_EQ((*reply)->edges.size(), 2u);
  ASSERT_EQ((*reply)->clusters.size(), 2u);
  EXPECT_GT((*reply)->width, 0);
  // The one-rank group shares a column (left to right), and the inner cluster holds its node.
  const auto& centers = (*reply)->node_centers;
  EXPECT_NEAR(centers[0].x, centers[1].x, 0.5);
  const Box& inner = (*reply)->clusters[1];
  EXPECT_GT(centers[0].x, inner.x);
  EXPECT_LT(centers[0].x, inner.x + inner.width);
  EXPECT_GT(centers[0].y, inner.y);
  EXPECT_LT(centers[0].y, inner.y + inner.height);
}

// Every attempt, the last one without dot's own cluster clipping too, ends a link into a
// cluster at the cluster's border with the arrowhead's room left outside it.
TEST(LayoutWorker, LinksIntoAClusterEndAtItsBorderInEveryAttempt) {
  GraphSpec g;
  g.clusters = {{-1, 40, 20}};
  g.nodes = {{60, 40, Outline::Box, -1}, {60, 40, Outline::Box, 0}, {60, 40, Outline::Box, 0}};
  g.edges = {{0, 1, -1, 0, 8, 0, true, true, 1, true}, {1, 2, -1, -1, 8, 0, true, true, 1, true}};
  LayoutWorker worker;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto reply = worker.run(g, attempt);
    ASSERT_TRUE(reply && *reply) << attempt;
    const GraphLayout& layout = **reply;
    const Box& cluster = layout.clusters[0];
    const EdgeRoute& route = layout.edges[0];
    ASSERT_TRUE(route.head_tip) << attempt;
    EXPECT_NEAR(route.head_tip->y, cluster.y, 1) << attempt;
    // The arrowhead's room, or all the room there is when the ranks sit closer than that.
    const double gap = std::hypot(route.path.back().x - route.head_tip->x, route.path.back().y - route.head_tip->y);
    EXPECT_GT(gap, 4) << attempt;
    EXPECT_LT(gap, 8.5) << attempt;
    EXPECT_LT(route.path.back().y, cluster.y) << attempt;
  }
}

TEST(LayoutWorker, ReplacedAfterItsShareOfLayouts) {
  LayoutWorker worker({.layouts_per_process = 2});
  std::vector<pid_t> pids;
  for (int i = 0; i < 5; ++i) {
    auto reply = worker.run(small_graph(), 0);
    ASSERT_TRUE(reply && *reply);
    pids.push_back(worker.pid());
  }
  EXPECT_EQ(worker.failures(), 0);
  EXPECT_EQ(pids[0], pids[1]);
  EXPECT_NE(pids[1], pids[2]);
  EXPECT_EQ(pids[2], pids[3]);
  EXPECT_NE(pids[3], pids[4]);
}

TEST(LayoutWorker, ChildKilledWhileIdleIsReplacedWithoutAFailure) {
  LayoutWorker worker;
  ASSERT_TRUE(worker.run(small_graph(), 0));
  const pid_t first = worker.pid();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  auto reply = worker.run(small_graph(), 0);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(*reply);
  EXPECT_NE(worker.pid(), first);
}

TEST(LayoutWorker, ChildDyingOnARequestFailsThatRequestOnly) {
  LayoutWorker worker;
  std::thread killer([&] {
    while (worker.pid() <= 0) std::this_thread::sleep_for(1ms);
    ::kill(worker.pid(), SIGABRT);
  });
  auto reply = worker.run(long_chain(300), 0);
  killer.join();
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("SIGABRT"), std::string::npos) << reply.error();
  EXPECT_EQ(worker.pid(), -1);
  EXPECT_EQ(worker.failures(), 1);
  auto next = worker.run(small_graph(), 0);
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(*next);
}

// How long a fresh child takes to start and answer, here and now: a few milliseconds in a
// release build, seconds under the sanitizers or on a loaded machine.
std::chrono::milliseconds fresh_child_time() {
  LayoutWorker probe;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(probe.run(small_graph(), 0));
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The child is stopped as soon as it exists, before it can read the request, so the layout
// can only end at the deadline, however slowly the child starts. Should the child answer
// before the stop lands, that round proves nothing and another is tried. The deadline leaves
// a fresh child ample time, so the replacement after the kill can answer within it.
TEST(LayoutWorker, HungChildIsKilledAtTheDeadline) {
  const std::chrono::milliseconds timeout =
      std::max<std::chrono::milliseconds>(1500ms, std::chrono::ceil<std::chrono::seconds>(4 * fresh_child_time()));
  const std::string expected = "the layout took longer than " +
                               (timeout.count() % 1000 == 0 ? std::to_string(timeout.count() / 1000) + " s"
                                                            : std::to_string(timeout.count()) + " ms");
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    LayoutWorker worker({.timeout = timeout});
    std::atomic<bool> done{false};
    std::atomic<pid_t> stopped{-1};
    std::thread stopper([&] {
      pid_t child;
      while ((child = worker.pid()) <= 0) {
        if (done) return;
        std::this_thread::yield();
      }
      if (::kill(child, SIGSTOP) == 0) stopped = child;
    });
    auto reply = worker.run(long_chain(300), 0);
    done = true;
    stopper.join();
    if (reply || stopped <= 0) continue;
    EXPECT_EQ(reply.error(), expected);
    EXPECT_EQ(worker.failures(), 1);
    EXPECT_EQ(worker.pid(), -1);
    EXPECT_EQ(::kill(stopped, 0), -1);  // killed and reaped
    // A new child serves the next layout; should a burst of load still push its start past
    // the deadline, only that failure is tried again.
    auto next = worker.run(small_graph(), 0);
    for (int retry = 0; retry < kRounds && !next && next.error() == expected; ++retry) {
      next = worker.run(small_graph(), 0);
    }
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(*next);
    EXPECT_NE(worker.pid(), stopped.load());
    return;
  }
  FAIL() << "the child was never stopped before it answered";
}

TEST(LayoutWorker, DotErrorsComeBackAsTheInnerError) {
  LayoutWorker worker;
  auto reply = worker.run(small_graph(), 99);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_FALSE(*reply);
  EXPECT_EQ(reply->error(), "no such layout attempt");
  EXPECT_TRUE(worker.run(small_graph(), 1));
}

}  // namespace
}  // namespace quillo::mermaid::layout
