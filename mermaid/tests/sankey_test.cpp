/*
 * Tests the sankey diagram. `parse` reads CSV-like source,target,value rows into a Model with a
 * list of node names and flows that refer to nodes by index. `lay_out` places the nodes in
 * columns, with heights that follow the flow totals. Front-matter config steers link colours and
 * value labels, and render_svg enforces a limit on the number of flows.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/sankey/model.hpp"
#include "diagrams/sankey/scene.hpp"

namespace quillo::mermaid::sankey {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// Parses and lays out in one step, for tests that only look at the finished Scene.
Scene scene_of(std::string_view text) { return testing::scene_of(text, parse, lay_out); }

TEST(SankeyParse, ReadsRowsWithQuotedFieldsAndBlankLines) {
  // Row one escapes quotes by doubling them inside a quoted field that also holds a comma, row two
  // pads its fields with spaces, and blank lines are skipped.
  auto model = parse_text("sankey-beta\n\nPumped heat,\"Heating, \"\"homes\"\"\",193.026\n\n Pumped heat , Gas , 5\n");
  ASSERT_TRUE(model) << model.error().message();
  // Node names are deduplicated in order of first appearance, so "Pumped heat" in row two maps
  // back to index 0.
  EXPECT_EQ(model->nodes, (std::vector<std::string>{"Pumped heat", "Heating, \"homes\"", "Gas"}));
  ASSERT_EQ(model->flows.size(), 2u);
  EXPECT_DOUBLE_EQ(model->flows[0].value, 193.026);
  EXPECT_EQ(model->flows[1].source, 0u);
}

// Column 5 in "a,b,lots" is where the third field starts. A cycle is reported at the row that
// closes it, and a row from a node to itself counts as a cycle.
TEST(SankeyParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"sankey\na,b\n", "line 2, column 1: expected 'source,target,value' but found 2 fields"},
      {"sankey\na,b,lots\n", "line 2, column 5: expected a number but found 'lots'"},
      {"sankey\na,b,-4\n", "line 2, column 5: a flow's value must not be negative"},
      {"sankey\na,b,NaN\n", "line 2, column 5: expected a number but found 'NaN'"},
      {"sankey\n\"a,b,1\n", "line 2, column 1: unclosed '\"' in a field"},
      {"sankey\n,b,1\n", "line 2, column 1: a flow needs a source and a target"},
      {"sankey\n", "line 1, column 1: expected at least one 'source,target,value' row"},
      {"sankey\na,b,1\nb,c,1\nc,a,1\n", "line 4, column 1: the flows form a cycle: a -> b -> c -> a"},
      {"sankey\nx,y,1\ny,y,2\n", "line 3, column 1: the flows form a cycle: y -> y"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(SankeyLayout, JustifiesColumnsAndConservesFlowWidths) {
  // By first appearance the nodes are Salary 0, Budget 1, Freelance 2, Rent 3, Savings 4 and Bonus
  // 5.
  const Scene scene = scene_of("sankey\nSalary,Budget,3000\nFreelance,Budget,1200\nBudget,Rent,1300\nBudget,Savings,2900\nSalary,Bonus,10\n");
  ASSERT_EQ(scene.nodes.size(), 6u);
  // Sinks go to the last column, even "Bonus" one step from its source.
  EXPECT_DOUBLE_EQ(scene.nodes[5].box.x, scene.nodes[3].box.x);
  EXPECT_LT(scene.nodes[0].box.x, scene.nodes[1].box.x);
  // Budget receives 3000 + 1200 = 4200 and sends 1300 + 2900 = 4200, so its height equals that of
  // Rent plus Savings.
  EXPECT_NEAR(scene.nodes[1].box.height, scene.nodes[3].box.height + scene.nodes[4].box.height, 1e-6);
  // With values shown, the label is the name followed by the node's total.
  EXPECT_EQ(scene.nodes[1].label, "Budget 4200");
  EXPECT_EQ(scene.nodes[0].colour, "#4e79a7");
  EXPECT_TRUE(scene.flows[0].gradient);
  for (const NodeShape& node : scene.nodes) {
    EXPECT_GE(node.box.y, 0);
    EXPECT_LE(node.box.y + node.box.height, scene.height);
  }
}

TEST(SankeyLayout, LinkColourModesAndHiddenValues) {
  // showValues: false leaves the label as the bare name "a".
  const Scene by_source = scene_of("---\nconfig:\n  sankey:\n    linkColor: source\n    showValues: false\n---\nsankey\na,b,1\n");
  EXPECT_EQ(by_source.flows[0].colour, by_source.nodes[0].colour);
  EXPECT_EQ(by_source.nodes[0].label, "a");
  const Scene by_target = scene_of("---\nconfig:\n  sankey:\n    linkColor: target\n---\nsankey\na,b,1\n");
  EXPECT_EQ(by_target.flows[0].colour, by_target.nodes[1].colour);
  // A fixed colour replaces colouring by source or target, and with it the gradient.
  const Scene fixed = scene_of("---\nconfig:\n  sankey:\n    linkColor: '#ff0000'\n---\nsankey\na,b,1\n");
  EXPECT_EQ(fixed.flows[0].colour, "#ff0000");
  EXPECT_FALSE(fixed.flows[0].gradient);
}

TEST(SankeyRender, ManyFlowsHitTheNamedLimit) {
  std::string text = "sankey\n";
  // kMaxFlows + 1 rows spread over 50 sources and 70 targets. Sources are all named a… and targets
  // b…, so no row closes a cycle and only the limit can fail.
  for (std::size_t i = 0; i <= kMaxFlows; ++i) text += "a" + std::to_string(i % 50) + ",b" + std::to_string(i % 70) + ",1\n";
  auto svg = render_svg(text);
  ASSERT_FALSE(svg);
  EXPECT_NE(svg.error().message().find("too many flows"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::sankey
