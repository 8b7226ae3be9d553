/*
 * Tests wrap_mermaid_blocks, which turns each unhighlighted Mermaid code block in rendered HTML
 * into a mermaid div. The div carries the block's text both as a data-source attribute and as its
 * content. A block is matched only by its exact opening tag and only when a closing tag follows.
 * Everything else passes through unchanged, including text that merely names the marker.
 */
#include "quillo/render/render.hpp"

#include <gtest/gtest.h>

namespace quillo::render {
namespace {

// The exact markup of an unhighlighted Mermaid block. A different class, such as the titled block
// below, is not matched.
const std::string kOpen = R"(<pre class="code-block"><code class="language-mermaid">)";
const std::string kClose = "</code></pre>";

struct WrapCase {
  const char* name;
  std::string body;
  std::string expected;
};

TEST(WrapMermaidBlocks, Table) {
  const std::string highlighted = R"(<pre class="code-block"><code class="language-rust"><span>x</span></code></pre>)";
  // The block text is already HTML-escaped. The attribute escapes it again, so &gt; becomes
  // &amp;gt;, while the content is copied as it stands.
  const WrapCase cases[] = {
      {"no_marker", "<p>hello</p>", "<p>hello</p>"},
      {"one_block", kOpen + "graph TD" + kClose, R"(<div class="mermaid" data-source="graph TD">graph TD</div>)"},
      {"escaped_twice_in_attribute", kOpen + "A --&gt; B &quot;q&quot; \"r\"" + kClose,
       R"(<div class="mermaid" data-source="A --&amp;gt; B &amp;quot;q&amp;quot; &quot;r&quot;">A --&gt; B &quot;q&quot; "r"</div>)"},
      {"two_blocks_text_between_kept", "<p>a</p>" + kOpen + "x" + kClose + "\n<p>b</p>\n" + kOpen + "y" + kClose + "<p>c</p>",
       R"(<p>a</p><div class="mermaid" data-source="x">x</div>)" "\n<p>b</p>\n" R"(<div class="mermaid" data-source="y">y</div><p>c</p>)"},
      {"inside_list_item", "<ul>\n<li>" + kOpen + "x" + kClose + "</li>\n</ul>",
       "<ul>\n<li>" R"(<div class="mermaid" data-source="x">x</div>)" "</li>\n</ul>"},
      {"word_after_closed_block_left_alone", highlighted + "<p>language-mermaid</p>",
       highlighted + "<p>language-mermaid</p>"},
      {"marker_without_pre_skipped", "<p>language-mermaid</p>" + kOpen + "x" + kClose,
       R"(<p>language-mermaid</p><div class="mermaid" data-source="x">x</div>)"},
      {"unterminated_block_unchanged", kOpen + "graph TD", kOpen + "graph TD"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_mermaid_blocks(c.body), c.expected) << c.name;
}

TEST(WrapMermaidBlocks, HighlightedBlockMentioningTheMarkerIsNotSwallowedWithItsNeighbour) {
  // A "mermaid title" block is highlighted: its class differs and its text names the marker.
  const std::string titled =
      R"(<pre class="code-block"><code class="language-mermaid title"><span>language-mermaid</span></code></pre>)";
  const std::string body = titled + "<p>between</p>" + kOpen + "graph TD" + kClose;
  // Only the second block matches; the marker text inside the first is not taken as the start of a
  // block.
  EXPECT_EQ(wrap_mermaid_blocks(body),
            titled + R"(<p>between</p><div class="mermaid" data-source="graph TD">graph TD</div>)");
}

// The first two shapes contain no complete block and must come back unchanged. The last wraps
// 100000 blocks, checking that each finishes.
TEST(WrapMermaidBlocks, HostileShapesFinish) {
  std::string many_markers = "<pre>";
  for (int i = 0; i < 200000; ++i) many_markers += "language-mermaid ";
  EXPECT_EQ(wrap_mermaid_blocks(many_markers), many_markers);

  std::string many_pres;
  for (int i = 0; i < 100000; ++i) many_pres += "<pre language-mermaid ";
  EXPECT_EQ(wrap_mermaid_blocks(many_pres), many_pres);

  std::string many_blocks, expected;
  for (int i = 0; i < 100000; ++i) {
    many_blocks += kOpen + "g" + kClose;
    expected += R"(<div class="mermaid" data-source="g">g</div>)";
  }
  EXPECT_EQ(wrap_mermaid_blocks(many_blocks), expected);
}

}  // namespace
}  // namespace quillo::render
