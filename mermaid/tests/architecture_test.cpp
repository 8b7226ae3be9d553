/*
 * Tests the architecture diagram from text to SVG. parse turns the text into a Model of groups,
 * nodes and edges, each list kept in declaration order and linked to the others by index. lay_out
 * turns that Model into a Scene of boxes and edge lines, and render_svg turns the text into SVG.
 * The parse tests check field values, the line and column of each error, and that every count or
 * depth limit gives a LimitExceeded error. The layout tests compare box coordinates, and the
 * render tests search the SVG text.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/architecture/model.hpp"
#include "diagrams/architecture/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::architecture {
namespace {

// Returns the expected value as it is, so the error tests below can inspect a failure instead of
// stopping on it.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
// Goes through parsed_or_fail and hands back a plain Model, for tests whose input must parse.
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(ArchitectureParse, GroupsServicesJunctionsAndEdges) {
  const Model model = parsed(
      "architecture-beta\n"
      "  title Deployment\n"
      "  group api(cloud)[API]\n"
      "  group inner[\"Inner, quoted\"] in api %% comment\n"
      "  service db(database)[Database] in inner\n"
      "  service s3(logos:aws-s3)[Bucket]\n"
      "  service txt\"Text icon\"[Labelled]\n"
      "  junction j in api\n"
      "  db:L <--> R:s3\n"
      "  db{group}:B -[reads]- T:j\n"
      "  s3:T-->B:txt\n");
  // Groups are indexed in declaration order, so index 1 is 'inner'; its parent 0 is 'api', from
  // the 'in api' clause.
  ASSERT_EQ(model.groups.size(), 2u);
  EXPECT_EQ(model.groups[1].title, "Inner, quoted");
  EXPECT_EQ(model.groups[1].parent, 0u);
  EXPECT_EQ(model.groups[0].icon, "cloud");
  // The four nodes are db, s3, txt and the junction j, in the order they were declared. Junctions
  // are stored with the services and told apart only by kind.
  ASSERT_EQ(model.nodes.size(), 4u);
  // db's group is 1, the quoted 'inner' group, and not api, which holds db only through inner.
  EXPECT_EQ(model.nodes[0].group, 1u);
  EXPECT_EQ(model.nodes[1].icon, "logos:aws-s3");
  // txt gives its icon as quoted text rather than a parenthesised icon name, so the text goes to
  // icon_text.
  EXPECT_EQ(model.nodes[2].icon_text, "Text icon");
  EXPECT_EQ(model.nodes[3].kind, NodeKind::Junction);
  ASSERT_EQ(model.edges.size(), 3u);
  // '<-->' puts arrows at both ends. 'db:L' sets from_side to Left and 'R:s3' sets to_side to
  // Right.
  const Edge& both = model.edges[0];
  EXPECT_TRUE(both.arrow_at_from && both.arrow_at_to);
  EXPECT_EQ(both.from_side, Side::Left);
  EXPECT_EQ(both.to_side, Side::Right);
  // '{group}' after db makes the edge start at db's group, and '-[reads]-' carries the label.
  EXPECT_TRUE(model.edges[1].from_group);
  EXPECT_EQ(model.edges[1].label, "reads");
  // 's3:T-->B:txt' has no blanks around its arrow and still parses, with the arrow only at the txt
  // end.
  EXPECT_FALSE(model.edges[2].arrow_at_from);
  EXPECT_TRUE(model.edges[2].arrow_at_to);
}

// Columns count from 1. In '  service a in nowhere' the word 'nowhere' starts at column 16: two
// blanks, 'service', a blank, 'a', a blank, 'in' and a blank.
TEST(ArchitectureParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"architecture-beta\n  service a in nowhere\n", "line 2, column 16: unknown group 'nowhere' (declare it first)"},
      {"architecture-beta\n  service a\n  service a\n", "line 3, column 11: 'a' is already declared"},
      {"architecture-beta\n  service a\n  a:R -- L:b\n", "line 3, column 12: unknown service or junction 'b' (declare it first)"},
      {"architecture-beta\n  group g\n  service a in g\n  g:R -- L:a\n", "line 4, column 3: 'g' is a group; an edge joins services and junctions (add {group} to one of them)"},
      {"architecture-beta\n  service a\n  service b\n  a:X -- L:b\n", "line 4, column 5: expected a side: L, R, T or B"},
      {"architecture-beta\n  service a\n  service b\n  a:R == L:b\n", "line 4, column 7: expected '--' or '-[label]-' between the sides of an edge"},
      {"architecture-beta\n  service a\n  service b\n  a R -- L:b\n", "line 4, column 5: expected ':' and a side after 'a'"},
      {"architecture-beta\n  service a\n  service b\n  a{group}:R -- L:b\n", "line 4, column 3: 'a{group}' needs 'a' to be in a group"},
      {"architecture-beta\n  service a(cloud[A]\n", "line 2, column 12: unclosed '(' of the icon name"},
      {"architecture-beta\n  service a(cloud)[A\n", "line 2, column 19: unclosed '[' of the title"},
      {"architecture-beta\n  service a(cloud)[A] extra\n", "line 2, column 23: unexpected text after the service 'a'"},
      {"architecture-beta\n  db(database)[Database]\n", "line 2, column 3: unknown service or junction 'db' (declare it first)"},
      {"architecture-beta\n  :R -- L:b\n", "line 2, column 3: expected a statement (group, service, junction or an edge like 'a:R -- L:b')"},
      {"architecture-beta extra\n", "line 1, column 19: expected a line end after 'architecture-beta'"},
  };
  // Every case must fail with exactly its expected message; the lambda passes the local wrapper to
  // the shared helper.
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(ArchitectureParse, LimitsStopHostileInput) {
  struct LimitCase {
    std::string text;
    std::string_view message;
  };
  std::string services = "architecture-beta\n", groups = "architecture-beta\n", nested = "architecture-beta\ngroup g0\n",
              edges = "architecture-beta\nservice a\nservice b\n";
  // Each loop goes one past its limit. For example, i from 0 to kMaxNodes inclusive makes
  // kMaxNodes + 1 services.
  for (std::size_t i = 0; i <= kMaxNodes; ++i) services += "service s" + std::to_string(i) + "\n";
  for (std::size_t i = 0; i <= kMaxGroups; ++i) groups += "group g" + std::to_string(i) + "\n";
  // Starting from g0, each g(i) is nested in g(i-1), which makes a chain of kMaxGroupDepth + 1
  // groups.
  for (std::size_t i = 1; i <= kMaxGroupDepth; ++i) nested += "group g" + std::to_string(i) + " in g" + std::to_string(i - 1) + "\n";
  // Every line repeats the same a-to-b edge. Duplicates are accepted, so only the edge count can
  // trip the limit.
  for (std::size_t i = 0; i <= kMaxEdges; ++i) edges += "a:R -- L:b\n";
  const LimitCase cases[] = {
      {services, "too many services and junctions"},
      {groups, "too many groups"},
      {nested, "groups nested too deeply"},
      {edges, "too many edges"},
  };
  for (const LimitCase& c : cases) {
    auto result = parse_text(c.text);
    // The message is streamed only when the check fails, to show which case parsed when it should
    // not.
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().kind(), ErrorKind::LimitExceeded);
    // The check uses find rather than equality, so it needs only the limit's phrase to appear
    // somewhere in the message.
    EXPECT_NE(result.error().message().find(c.message), std::string::npos) << result.error().message();
  }
}

TEST(ArchitectureLayout, SidesDecideRelativePlaces) {
  const Model model = parsed(
      "architecture-beta\n  group g(cloud)[G]\n  service a(server)[A] in g\n  service b(disk)[B] in g\n"
      "  service c(internet)[C]\n  service d[D]\n  a:R --> L:b\n  b:B -- T:c\n  a:T -- L:d\n");
  // The empty braces pass default layout options. value() assumes the layout succeeds and throws
  // if it does not.
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.services.size(), 4u);
  const Box &a = scene.services[0].icon, &b = scene.services[1].icon, &c = scene.services[2].icon,
            &d = scene.services[3].icon;
  EXPECT_DOUBLE_EQ(a.y, b.y);  // R -- L: b right of a on one row
  EXPECT_GT(b.x, a.x);
  EXPECT_DOUBLE_EQ(b.x, c.x);  // B -- T: c below b
  EXPECT_GT(c.y, b.y);
  EXPECT_GT(d.x, a.x);  // T -- L: d up and right of a
  EXPECT_LT(d.y, a.y);
  // The group frames its members and nothing else.
  ASSERT_EQ(scene.groups.size(), 1u);
  const Box& frame = scene.groups[0].box;
  // The frame must strictly enclose each member on its left, right and top.
  for (const Box* member : {&a, &b}) {
    EXPECT_LT(frame.x, member->x);
    EXPECT_GT(frame.x + frame.width, member->x + member->width);
    EXPECT_LT(frame.y, member->y);
  }
  // c is outside g, so it must lie wholly below the frame and not merely below b.
  EXPECT_GT(c.y, frame.y + frame.height);
  // The a -> b edge is straight, with one arrowhead at b.
  const EdgeLine& ab = scene.edges[0];
  // Two points mean the edge has no bend. The last point's x equals b's left edge, where the R--L
  // edge meets b.
  EXPECT_EQ(ab.points.size(), 2u);
  EXPECT_TRUE(ab.arrow_at_end && !ab.arrow_at_start);
  EXPECT_DOUBLE_EQ(ab.points.back().x, b.x);
}

// The inequalities are strict, so boxes that only touch along an edge do not count as overlapping.
bool overlap(const Box& p, const Box& q) {
  return p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height;
}

TEST(ArchitectureLayout, EmptyGroupsGetFramesOfTheirOwn) {
  const Scene scene = lay_out(parsed("architecture-beta\n  group a(cloud)[Empty]\n  group b[Inner] in a\n  group c[Full]\n"
                                     "  service x(server)[X] in c\n  group d[Lonely] in c\n"),
                              {})
                          .value();
  // The group frames follow declaration order: a, then b inside a, then c, then d inside c.
  ASSERT_EQ(scene.groups.size(), 4u);
  const Box &empty = scene.groups[0].box, &inner = scene.groups[1].box, &full = scene.groups[2].box,
            &lonely = scene.groups[3].box;
  EXPECT_FALSE(overlap(empty, full));
  EXPECT_GT(inner.x, empty.x);
  EXPECT_LT(inner.x + inner.width, empty.x + empty.width);
  // d is an empty group inside c. It must sit below c's only service x and still end inside c's
  // frame.
  EXPECT_GT(lonely.y, scene.services[0].icon.y + scene.services[0].icon.height);
  EXPECT_LT(lonely.y + lonely.height, full.y + full.height);
}

TEST(ArchitectureLayout, CrowdedCellsNeverOverlap) {
  std::string text = "architecture-beta\nservice hub\n";
  // Thirty services all join the hub with R--L edges, so each one asks for a place to the hub's
  // right.
  for (int i = 0; i < 30; ++i) text += "service s" + std::to_string(i) + "\nhub:R -- L:s" + std::to_string(i) + "\n";
  const Scene scene = lay_out(parsed(text), {}).value();
  for (std::size_t i = 0; i < scene.services.size(); ++i) {
    for (std::size_t j = i + 1; j < scene.services.size(); ++j) {
      EXPECT_FALSE(overlap(scene.services[i].icon, scene.services[j].icon)) << i << " " << j;
    }
  }
}

TEST(ArchitectureRender, IconsTextAndHostileInput) {
  const std::string svg = testing::svg_of(
      "architecture-beta\n  service a(database)[A &amp; <script>]\n  service b(mdi:unknown-pack)[B]\n  a:R -- L:b\n");
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("#087ebf"), std::string::npos);
  // Only the first occurrence is compared: the first 'http' in the SVG must be the w3.org
  // namespace URI.
  EXPECT_EQ(svg.find("http"), svg.find("http://www.w3.org"));  // no icon is fetched
  // Even a diagram with no statements renders an svg element.
  EXPECT_NE(testing::svg_of("architecture-beta\n").find("<svg"), std::string::npos);
  std::string many = "architecture-beta\ngroup g\n";
  // This builds one service fewer than kMaxNodes. Odd i adds an R--L edge and even i adds a B--T
  // edge, so each new service sits alternately to the right of or below the one before it.
  for (std::size_t i = 0; i + 1 < kMaxNodes; ++i) {
    many += "service s" + std::to_string(i) + "(server)[S] in g\n";
    if (i > 0) many += "s" + std::to_string(i - 1) + (i % 2 ? ":R -- L:s" : ":B -- T:s") + std::to_string(i) + "\n";
  }
  auto big = render_svg(many);
  EXPECT_TRUE(big) << big.error().message();
}

}  // namespace
}  // namespace quillo::mermaid::architecture
