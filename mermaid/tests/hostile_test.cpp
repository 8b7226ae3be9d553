// Inputs meant to break the renderer: huge, deep, malformed or malicious. Each must end in a
// clear error or a correct drawing, quickly, without crashing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>

#include "diagrams/layout/layout_worker.hpp"
#include "diagrams/flowchart/model.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  // Reserves the final size once, so building the half-megabyte inputs below does not reallocate.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The header comes first, then line(0) through line(count - 1), so the numbers a case generates
// run from 0 to count - 1.
std::string numbered(std::string_view header, std::size_t count, const std::function<std::string(std::size_t)>& line) {
  std::string out(header);
  for (std::size_t i = 0; i < count; ++i) out += line(i);
  return out;
}

struct HostileCase {
  const char* name;
  std::function<std::string()> make;
  bool renders;             // true: must render; false: must fail with the message below
  const char* message_part;  // substring of the error, or of the SVG when it renders
};

// Generous: a quadratic blow-up on these sizes takes minutes, linear work well under a second.
constexpr auto kTimeBound = std::chrono::seconds(60);

// Each input is built by `make` only when its case runs, not when this table is initialised.
const HostileCase kCases[] = {
    {"ten_thousand_nodes", [] { return numbered("flowchart TD\n", 10000, [](std::size_t i) { return "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n"; }); },
     false, "more than 2000 nodes"},
    {"many_links", [] { return numbered("flowchart TD\n", 5000, [](std::size_t i) { return "a" + std::to_string(i % 40) + " --> b" + std::to_string(i % 37) + "\n"; }); },
     false, "more than 4000 links"},
    {"deep_subgraphs", [] {
       // Opens 20000 nested subgraphs, puts a node in the innermost and closes them all. The
       // refusal is expected at depth 32.
       return numbered("flowchart TD\n", 20000, [](std::size_t i) { return "subgraph s" + std::to_string(i) + "\n"; }) + "A\n" +
              repeat("end\n", 20000); },
     false, "subgraphs nested more than 32 deep"},
    {"huge_label", [] { return "flowchart TD\nA[" + std::string(100 * 1024, 'x') + "] --> B\n"; }, false, "label of 102400 bytes"},
    {"huge_link_label", [] { return "flowchart TD\nA -->|" + repeat("word ", 20000) + "| B\n"; }, false, "at most 8192 are supported"},
    {"unclosed_brackets_every_line", [] { return "flowchart TD\n" + repeat("A[x\n", 100000); }, false, "unclosed node text"},
    {"bracket_run", [] { return "flowchart TD\nA" + std::string(500000, '['); }, false, "line 2"},
    {"dash_run", [] { return "flowchart TD\nA" + std::string(500000, '-'); }, false, "expected a node after"},
    {"dotted_text_run", [] { return "flowchart TD\nA -. " + std::string(500000, '.') + "\n"; }, false, "line 2"},
    {"unclosed_quotes", [] { return "flowchart TD\n" + repeat("A@{ label: \"x\n", 50000); }, false, "inside '@{ }'"},
    {"errors_everywhere", [] { return "flowchart TD\n" + repeat("A -->\n", 150000); }, false, "more errors"},
    {"unclosed_directives", [] { return repeat("%%{init: {\n", 80000) + "pie\n\"a\" : 1\n"; }, true, "<svg"},
    {"directives_closing_late", [] { return repeat("%%{init: {\n", 80000) + "}%%\npie\n\"a\" : 1\n"; }, true, "<svg"},
    {"invalid_utf8", [] { return std::string("flowchart TD\nA[caf\xC3] --> B\n"); }, false, "not valid UTF-8"},
    {"truncated_utf8_at_end", [] { return std::string("flowchart TD\nA --> B\xE2\x82"); }, false, "not valid UTF-8"},
    {"nul_and_controls_in_labels", [] { return std::string("flowchart TD\nA[\"a") + '\0' + "b\x01\x1b" "c\"] --> B\n"; }, true, ">abc<"},
    {"script_and_image_labels", [] { return std::string("flowchart TD\nA[\"<script>alert(1)</script>\"] --> B[\"<image href='x.png'/>img\"]\nC[\"#lt;svg onload=x#gt;\"]\n"); },
     true, "&lt;svg onload=x&gt;"},
    {"self_loops_and_cycles", [] { return std::string("flowchart LR\nA --> A\nA -->|again| A\nA --> B --> C --> A\nC <--> B\n"); }, true, "<path"},
    {"empty_subgraphs", [] { return std::string("flowchart TB\nsubgraph a\nend\nsubgraph b [Empty titled]\nsubgraph c\nend\nend\na --> b\nc --> a\n"); }, true, "Empty titled"},
    {"cross_linked_subgraphs", [] { return std::string(
         "flowchart TB\nsubgraph one\n a1 --> a2\n subgraph two\n b1 --> b2\n end\nend\nsubgraph three\n c1\nend\n"
         "one --> two\ntwo --> one\nthree --> one\na1 --> three\nb2 --> one\none --> one\ntwo --> b1\n"); }, true, "<svg"},
    {"long_id", [] { return "flowchart TD\n" + std::string(200000, 'a') + " --> B\n"; }, false, "label of 200000 bytes"},
    {"label_at_the_limit", [] { return "flowchart TD\nA[" + std::string(8000, 'x') + "] --> B[" + repeat("word ", 1600) + "]\n"; }, true, "<svg"},
    {"many_unbreakable_labels", [] { return numbered("flowchart TD\n", 20, [](std::size_t i) {
         // Twenty unbreakable 8000-byte labels, each just under the 8192 limit, chained one to the
         // next.
         return "n" + std::to_string(i) + "[" + std::string(8000, 'x') + "] --> n" + std::to_string(i + 1) + "\n"; }); },
     true, "<svg"},
    {"many_subgraphs_against_the_graph", [] { return numbered("flowchart LR\n", 400, [](std::size_t i) {
         const std::string n = std::to_string(i);
         // Each of the 400 subgraphs has direction RL inside an LR graph, and `x` links to the
         // subgraph itself rather than to a node in it.
         return "subgraph s" + n + "\ndirection RL\na" + n + " --> b" + n + " --> c" + n + "\nend\nx --> s" + n + "\n"; }); },
     true, "<svg"},
    {"deepest_subgraphs_each_with_a_direction", [] {
       return numbered("flowchart TD\n", 32, [](std::size_t i) {
                // No `end` until after the loop, so each subgraph nests in the previous one, 32
                // deep, exactly at the limit. Directions alternate BT and LR.
                const std::string n = std::to_string(i);
                return "subgraph s" + n + "\ndirection " + (i % 2 ? "LR" : "BT") + "\na" + n + " --> b" + n + "\n"; }) +
              repeat("end\n", 32); },
     true, "<svg"},
    {"many_closed_subgraphs_in_one_rank", [] { return numbered("flowchart TB\n", 500, [](std::size_t i) {
         // 500 sibling subgraphs, each with node a linked to both b and c.
         const std::string n = std::to_string(i);
         return "subgraph s" + n + "\na" + n + " --> b" + n + "\na" + n + " --> c" + n + "\nend\n"; }); },
     true, "<svg"},
    {"bracket_text_of_brackets", [] { return "flowchart TD\nA[x" + std::string(100000, '{') + "]\n"; }, false, "cannot hold '{'"},
    {"thousand_node_grid", [] { return numbered("flowchart TD\n", 1000, [](std::size_t i) {
         // Every 40th line hangs a new chain from r, and the rest extend it. For example, i = 40
         // gives "r --> c40", not "c39 --> c40", so there are 25 chains of 40.
         return i % 40 == 0 ? "r --> c" + std::to_string(i) + "\n" : "c" + std::to_string(i - 1) + " --> c" + std::to_string(i) + "\n"; }); },
     true, "<svg"},
};

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsCleanlyAndQuickly) {
  const HostileCase& c = GetParam();
  const std::string source = c.make();
  // Only `render_svg` is timed; building the input is not.
  const auto start = std::chrono::steady_clock::now();
  auto svg = render_svg(source);
  // EXPECT rather than ASSERT, so a slow run still has its result checked.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeBound);
  if (c.renders) {
    ASSERT_TRUE(svg) << svg.error().full_chain();
    EXPECT_NE(svg->find(c.message_part), std::string::npos);
    // Rendered output must hold no script or image element, even when a label spells one out.
    EXPECT_EQ(svg->find("<script"), std::string::npos);
    EXPECT_EQ(svg->find("<image"), std::string::npos);
  } else {
    ASSERT_FALSE(svg);
    EXPECT_NE(svg.error().display().find(c.message_part), std::string::npos) << svg.error().display().substr(0, 300);
    // The error must stay under 2000 characters however large the input, so huge input cannot
    // flood the report.
    EXPECT_LT(svg.error().display().size(), 2000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Flowchart, Hostile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Random nested, empty and cross-linked subgraphs: Graphviz's cluster code has aborted on such
// shapes before. The layout worker would survive an abort, but every shape should lay out
// without one (a fallback attempt would hide it, so the worker's failure count is checked).
TEST(HostileClusters, RandomSubgraphShapesAllLayOut) {
  // The worker is shared across tests, so only the change in its failure count during this test is
  // checked.
  const int failures_before = layout::shared_layout_worker().failures();
  // A fixed seed makes the 150 generated inputs the same on every run, so a failing shape can be
  // reproduced.
  std::mt19937 random(20241215);
  const char* links[] = {" --> ", " -->|t| ", " -.-> ", " ==> ", " --- ", " ~~~ ", " <--> ", " ---->|long| "};
  for (int round = 0; round < 150; ++round) {
    std::string text = random() % 2 ? "flowchart TB\n" : "flowchart LR\n";
    int open = 0, subgraphs = 0;
    const int statements = 5 + int(random() % 30);
    for (int s = 0; s < statements; ++s) {
      // Of six outcomes, one opens a subgraph (a third of them with direction LR), one closes one
      // if any is open, and four write a link statement.
      switch (random() % 6) {
        case 0:
          text += "subgraph g" + std::to_string(subgraphs++) + (random() % 3 == 0 ? "\ndirection LR" : "") + "\n";
          ++open;
          break;
        case 1:
          if (open > 0) text += "end\n", --open;
          break;
        default: {
          const auto end = [&] {
            // An endpoint is an existing subgraph one time in three once any exist, and otherwise
            // one of nodes n0 to n11.
            return subgraphs > 0 && random() % 3 == 0 ? "g" + std::to_string(random() % subgraphs)
                                                      : "n" + std::to_string(random() % 12);
          };
          // One statement in five adds a third endpoint with `&`.
          text += end() + links[random() % 8] + end() + (random() % 5 == 0 ? " & " + end() : "") + "\n";
        }
      }
    }
    // Closes the subgraphs still open, so every generated input is balanced.
    text += repeat("end\n", std::size_t(open));
    auto svg = render_svg(text);
    // On failure the generated text is printed, so the shape can be studied without rerunning.
    EXPECT_TRUE(svg) << text << "\n" << (svg ? "" : svg.error().full_chain());
  }
  // A fallback attempt would still produce an SVG, so an abort inside Graphviz shows only as a
  // rise in this count.
  EXPECT_EQ(layout::shared_layout_worker().failures(), failures_before);
}

}  // namespace
}  // namespace quillo::mermaid
