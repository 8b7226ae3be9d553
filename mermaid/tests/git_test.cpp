/*
 * Tests the gitGraph diagram in stages. Commands are parsed into a Model of branches and commits
 * whose parents are indices. The parser's errors and limits are checked. lay_out places commits,
 * lanes and links into a Scene. Rendering produces the SVG and the palette. parse_text returns the
 * expected result, parsed fails the test on error, and render_svg runs the whole chain from text.
 * Commit parents and branches are indices into the Model's vectors, so the tests compare plain
 * numbers.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/git/model.hpp"
#include "diagrams/git/scene.hpp"
#include "diagrams/source/preamble.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::git {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(GitParse, CommandsBuildCommitsBranchesAndParents) {
  // Traced: ZERO on main is commit 0. A on develop is 1, with parent 0. The unnamed reverse commit
  // on main is 2, and its generated id starts with '2-'. The merge M is 3, with main's head 2
  // first and develop's head 1 second. switch acts like checkout, so 'more' is 4, on branch 1,
  // after A.
  const Model model = parsed(
      "gitGraph\n"
      "  commit id: \"ZERO\"\n"
      "  branch develop order: 2\n"
      "  commit id:\"A\" tag: \"v1\" tag: 'v2' type: HIGHLIGHT\n"
      "  checkout main\n"
      "  commit \"a message\" type: REVERSE\n"
      "  merge develop id: \"M\" tag: \"release\"\n"
      "  switch develop\n"
      "  commit msg: \"more\"\n");
  ASSERT_EQ(model.branches.size(), 2u);
  EXPECT_EQ(model.branches[1].name, "develop");
  EXPECT_EQ(model.branches[1].order, 2);
  ASSERT_EQ(model.commits.size(), 5u);
  EXPECT_EQ(model.commits[1].id, "A");
  EXPECT_EQ(model.commits[1].glyph, CommitKind::Highlight);
  EXPECT_EQ(model.commits[1].tags, (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(model.commits[1].parents, (std::vector<std::size_t>{0}));
  EXPECT_EQ(model.commits[2].glyph, CommitKind::Reverse);
  EXPECT_EQ(model.commits[2].id.substr(0, 2), "2-");
  EXPECT_EQ(model.commits[3].kind, CommitKind::Merge);
  EXPECT_TRUE(model.commits[3].custom_id);
  EXPECT_EQ(model.commits[3].parents, (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(model.commits[4].branch, 1u);
  EXPECT_EQ(model.commits[4].parents, (std::vector<std::size_t>{1}));
}

TEST(GitParse, HeaderDirectionsAndSettings) {
  const struct {
    std::string_view text;
    Direction direction;
  } cases[] = {
      {"gitGraph\ncommit\n", Direction::LeftToRight},     {"gitGraph:\ncommit\n", Direction::LeftToRight},
      {"gitGraph LR:\ncommit\n", Direction::LeftToRight}, {"gitGraph TB:\ncommit\n", Direction::TopToBottom},
      {"gitGraph BT:\ncommit\n", Direction::BottomToTop},
  };
  // The header may be bare, end in a colon, or carry LR, TB or BT followed by a colon.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text).direction, c.direction) << c.text;

  // Settings come from front matter config, and unset ones keep their defaults, as
  // show_commit_label being true shows. mainBranchName renames branch 0, so 'checkout trunk' is
  // valid.
  const Model configured = parsed(
      "---\nconfig:\n  gitGraph:\n    showBranches: false\n    mainBranchName: trunk\n    parallelCommits: true\n---\n"
      "gitGraph\ncommit\nbranch x\ncheckout trunk\n");
  EXPECT_FALSE(configured.options.show_branches);
  EXPECT_TRUE(configured.options.parallel_commits);
  EXPECT_TRUE(configured.options.show_commit_label);
  EXPECT_EQ(configured.branches[0].name, "trunk");

  // An init directive sets options too, and mainBranchOrder becomes branch 0's order.
  const Model directed = parsed(
      "%%{init: { 'gitGraph': {'rotateCommitLabel': false, 'showCommitLabel': false, 'mainBranchOrder': 2}} }%%\n"
      "gitGraph\ncommit\n");
  EXPECT_FALSE(directed.options.rotate_commit_label);
  EXPECT_FALSE(directed.options.show_commit_label);
  EXPECT_EQ(directed.branches[0].order, 2);
}

TEST(GitParse, CherryPickTagsItsSourceAndLaterIdsReplaceEarlierOnes) {
  // A cherry-pick adds a commit on the current branch. Its parents are the branch head and the
  // picked commit. Its default tag names the source and, for a merge, the parent. Traced: A is 0,
  // B is 1, M is 2 and rel's commit is 3, so the pick of M is 4 with parents 3 and 2.
  const Model picked = parsed(
      "gitGraph\ncommit id:\"A\"\nbranch dev\ncommit id:\"B\"\ncheckout main\nmerge dev id:\"M\"\n"
      "branch rel\ncommit\ncherry-pick id:\"M\" parent:\"B\"\ncherry-pick id:\"B\" tag:\"picked\"\n");
  ASSERT_EQ(picked.commits.size(), 6u);
  EXPECT_EQ(picked.commits[4].kind, CommitKind::CherryPick);
  EXPECT_EQ(picked.commits[4].tags, (std::vector<std::string>{"cherry-pick:M|parent:B"}));
  EXPECT_EQ(picked.commits[4].parents, (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(picked.commits[5].tags, (std::vector<std::string>{"picked"}));
  // An empty tag asks for none at all, not for the default one.
  const Model untagged = parsed("gitGraph\ncommit id:\"A\"\nbranch dev\ncherry-pick id:\"A\" tag:\"\"\n");
  EXPECT_TRUE(untagged.commits.back().tags.empty());

  // Mermaid keeps only the last commit of an id; every link to the id goes to it, even one
  // made before it.
  const Model replaced = parsed("gitGraph\ncommit id:\"x\"\ncommit id:\"y\"\ncommit id:\"x\"\ncommit\n");
  // Four commands leave three commits. The first x is removed and y moves to index 0. y's parent
  // is the kept x at index 1, even though that x was written after y.
  ASSERT_EQ(replaced.commits.size(), 3u);
  EXPECT_EQ(replaced.commits[0].id, "y");
  EXPECT_EQ(replaced.commits[0].parents, (std::vector<std::size_t>{1}));
  EXPECT_EQ(replaced.commits[1].id, "x");
  EXPECT_EQ(replaced.commits[1].parents, (std::vector<std::size_t>{0}));
  EXPECT_EQ(replaced.commits[2].parents, (std::vector<std::size_t>{1}));
}

TEST(GitParse, StringsRunOverLinesAsOneLine) {
  // A quoted string may run on over several lines. The line break and its surrounding indentation
  // fold into one space, so both spellings name the same branch.
  const Model model = parsed(
      "gitGraph LR:\n  commit id: \"1\"\n  branch \"Feature A\n    (ongoing)\"\n  commit id: 'two\n  words'\n"
      "  checkout \"Feature A\n(ongoing)\"\n  commit\n");
  ASSERT_EQ(model.branches.size(), 2u);
  EXPECT_EQ(model.branches[1].name, "Feature A (ongoing)");
  ASSERT_EQ(model.commits.size(), 3u);
  EXPECT_EQ(model.commits[1].id, "two words");
  EXPECT_EQ(model.commits[2].branch, 1u);
}

TEST(GitParse, ErrorsNameLineColumnAndMermaidsWords) {
  const testing::ParseErrorCase cases[] = {
      {"gitGraph\nmerge main\n", "line 2, column 7: Incorrect usage of \"merge\". Cannot merge a branch to itself"},
      {"gitGraph\ncommit\nbranch a\ncommit\ncheckout main\nmerge a\ncheckout a\nmerge a\n",
       "line 8, column 7: Cannot merge branch 'a' into itself."},
      {"gitGraph\ncommit\nbranch a\ncommit\ncheckout main\nmerge a\nbranch b\nmerge main\n",
       "line 8, column 7: Cannot merge branch 'main' into itself."},
      {"gitGraph\ncheckout nope\n",
       "line 2, column 10: Trying to checkout branch which is not yet created. (Help try using \"branch nope\")"},
      {"gitGraph\ncommit\nbranch main\n",
       "line 3, column 8: Trying to create an existing branch. (Help: Either use a new name if you want create a new "
       "branch or try using \"checkout main\")"},
      {"gitGraph\ncommit id:\"a\"\nbranch b\ncommit\ncheckout main\nmerge b id:\"a\"\n",
       "line 6, column 7: Incorrect usage of \"merge\". Commit with id:a already exists, use different custom id"},
      {"gitGraph\ncommit id:\"a\"\nbranch b\ncherry-pick id:\"a\"\ncommit id:\"c\"\ncherry-pick id:\"c\"\n",
       "line 6, column 13: Incorrect usage of \"cherryPick\". Source commit is already on current branch"},
      {"gitGraph\ncommit\ncherry-pick id:\"zz\"\n",
       "line 3, column 13: Incorrect usage of \"cherryPick\". Source commit id should exist and provided"},
      {"gitGraph\ncommit\nbranch b\ncheckout main\nmerge b\n",
       "line 5, column 7: Incorrect usage of \"merge\". Both branches have same head"},
      {"gitGraph\nbranch b\ncommit\ncheckout main\nmerge b\n",
       "line 5, column 7: Incorrect usage of \"merge\". Current branch (main)has no commits"},
      {"gitGraph\ncommit\nmerge nope\n",
       "line 3, column 7: Incorrect usage of \"merge\". Branch to be merged (nope) does not exist"},
      {"gitGraph\ncommit type: BOLD\n", "line 2, column 14: expected 'NORMAL', 'REVERSE' or 'HIGHLIGHT' after 'type:'"},
      {"gitGraph\ncommit id: plain\n", "line 2, column 12: expected a quoted string after 'id:'"},
      {"gitGraph\ncommit id: \"open\n", "line 2, column 12: unclosed quote"},
      {"gitGraph\ncommit id: \"open\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\"\n",
       "line 2, column 12: unclosed quote; line 19, column 1: expected 'commit', 'branch', 'checkout', 'switch', 'merge' or "
       "'cherry-pick'"},
      {"gitGraph\ncommit id: \"open\ncommit id: \"x\"\n", "line 2, column 12: unclosed quote"},
      {"gitGraph\nbranch x order: two\n", "line 2, column 17: expected a whole number after 'order:'"},
      {"gitGraph\npush origin\n",
       "line 2, column 1: expected 'commit', 'branch', 'checkout', 'switch', 'merge' or 'cherry-pick'"},
      {"gitGraph RL:\ncommit\n", "line 1, column 10: expected 'LR:', 'TB:' or 'BT:' after 'gitGraph'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(GitParse, LimitsStopHostileInput) {
  // Each limit is passed by one: kMaxCommits + 1 commits, kMaxBranches + 1 created branches on top
  // of main, and an id one byte longer than kMaxNameBytes.
  std::string many = "gitGraph\n";
  for (std::size_t i = 0; i <= kMaxCommits; ++i) many += "commit\n";
  auto commits = parse_text(many);
  ASSERT_FALSE(commits);
  EXPECT_EQ(commits.error().kind(), ErrorKind::LimitExceeded);
  EXPECT_NE(commits.error().message().find("too many commits (at most 2000)"), std::string::npos) << commits.error().message();

  std::string branches = "gitGraph\n";
  for (std::size_t i = 0; i <= kMaxBranches; ++i) branches += "branch b" + std::to_string(i) + "\n";
  auto lanes = parse_text(branches);
  ASSERT_FALSE(lanes);
  EXPECT_NE(lanes.error().message().find("too many branches (at most 100)"), std::string::npos) << lanes.error().message();

  auto long_id = parse_text("gitGraph\ncommit id: \"" + std::string(kMaxNameBytes + 1, 'x') + "\"\n");
  ASSERT_FALSE(long_id);
  EXPECT_EQ(long_id.error().kind(), ErrorKind::LimitExceeded);
}

// Inputs meant to break the renderer end in a clear error or a drawing, never a crash.
TEST(GitHostile, EndsInAnErrorOrADrawing) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // full fills every branch slot, main plus kMaxBranches - 1 created branches. It then spreads
  // kMaxCommits commits over the created branches in turn.
  std::string full = "gitGraph\n";
  for (std::size_t b = 0; b + 1 < kMaxBranches; ++b) full += "branch b" + std::to_string(b) + "\ncheckout main\n";
  for (std::size_t i = 0; i < kMaxCommits; ++i) {
    full += "checkout b" + std::to_string(i % (kMaxBranches - 1)) + "\ncommit\n";
  }
  // Each case must either render with part in the SVG or fail with part in the message. The NUL
  // case builds its string with an explicit length of 28, so the embedded NUL is kept. The
  // controls are expected to vanish from the id, leaving abc.
  const struct {
    const char* name;
    std::string text;
    bool renders;
    const char* part;  // of the error, or of the SVG
  } cases[] = {
      {"commits and branches at their limits", full, true, "<svg"},
      {"merges back and forth", "gitGraph\ncommit\nbranch a\n" + repeat("commit\ncheckout main\ncommit\nmerge a\ncheckout a\nmerge main\n", 300), true, "<path"},
      {"unclosed quotes everywhere", "gitGraph\n" + repeat("commit id: \"x\n", 50000), false, "unclosed quote"},
      {"one line of quotes", "gitGraph\ncommit " + repeat("\"", 500001) + "\n", false, "unclosed quote"},
      {"nul and controls in ids", std::string("gitGraph\ncommit id: \"a\0b\x01" "c\"\n", 28), true, ">abc<"},
      {"script in a tag", "gitGraph\ncommit tag: \"<script>alert(1)</script>\"\n", true, "&lt;script&gt;"},
      {"errors everywhere", "gitGraph\n" + repeat("checkout nowhere\n", 50000), false, "more errors"},
      {"long tag at the limit", "gitGraph\ncommit tag: \"" + std::string(kMaxNameBytes, 'x') + "\"\n", true, "<svg"},
  };
  for (const auto& c : cases) {
    auto svg = render_svg(c.text);
    if (c.renders) {
      ASSERT_TRUE(svg) << c.name << ": " << svg.error().message();
      EXPECT_NE(svg->find(c.part), std::string::npos) << c.name;
    } else {
      ASSERT_FALSE(svg) << c.name;
      EXPECT_NE(svg.error().message().find(c.part), std::string::npos) << c.name << ": " << svg.error().message();
    }
  }
}

TEST(GitLayout, LanesAndCommitsFollowMermaidsSpacing) {
  // Traced: main's first commit is at (10, -2) and dev's first is at (60, 88), one step of 50
  // along and one lane of 90 down. Link 0 drops from main's lane to dev's through an arc of radius
  // 20. The merge link, index 3, runs along dev and arcs up into main at x 160, the fourth
  // commit's place.
  const Model model = parsed("gitGraph\ncommit\nbranch dev\ncommit\ncheckout main\ncommit\nmerge dev\n");
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.commits.size(), 4u);
  // Rotated labels (the default) put lanes 90 apart; commits step 50 along the lane.
  EXPECT_DOUBLE_EQ(scene.commits[0].center.x, 10);
  EXPECT_DOUBLE_EQ(scene.commits[0].center.y, -2);
  EXPECT_DOUBLE_EQ(scene.commits[1].center.x, 60);
  EXPECT_DOUBLE_EQ(scene.commits[1].center.y, 88);
  EXPECT_EQ(scene.commits[3].glyph, CommitKind::Merge);
  EXPECT_FALSE(scene.commits[3].labelled);  // a merge without its own id shows no label
  ASSERT_EQ(scene.links.size(), 4u);
  EXPECT_EQ(scene.links[0].path, "M 10 -2 L 10 68 A 20 20, 0, 0, 0, 30 88 L 60 88");
  EXPECT_EQ(scene.links[0].colour, 1u);
  // The merge link leaves dev on dev's colour and bends into main at the merge.
  EXPECT_EQ(scene.links[3].path, "M 60 88 L 140 88 A 20 20, 0, 0, 0, 160 68 L 160 -2");
  EXPECT_EQ(scene.links[3].colour, 1u);
  EXPECT_GT(scene.width, 160);
}

TEST(GitLayout, BranchNamesSideBySideNeverCoverEachOther) {
  // Top to bottom the names stand in a row above the lanes; a long one pushes the next lane
  // over, short ones keep Mermaid's spacing.
  for (std::string_view direction : {"TB", "BT"}) {
    const Model model = parsed("gitGraph " + std::string(direction) +
                               ":\ncommit\nbranch feature/a-very-long-branch-name-indeed\ncommit\nbranch b\ncommit\n"
                               "checkout main\nbranch x\ncommit\n");
    const Scene scene = lay_out(model, {}).value();
    ASSERT_EQ(scene.lanes.size(), 4u);
    for (std::size_t i = 0; i + 1 < scene.lanes.size(); ++i) {
      const Box &left = scene.lanes[i].box, &right = scene.lanes[i + 1].box;
      EXPECT_LE(left.x + left.width, right.x) << direction << " " << i;
    }
  }
  const Scene short_names = lay_out(parsed("gitGraph TB:\ncommit\nbranch dev\ncommit\n"), {}).value();
  ASSERT_EQ(short_names.lanes.size(), 2u);
  EXPECT_DOUBLE_EQ(short_names.lanes[1].line_from.x - short_names.lanes[0].line_from.x,
                   90 + short_names.lanes[0].name.label.width / 2);
}

TEST(GitLayout, ParallelCommitsStepFromTheirParent) {
  // With parallelCommits a commit steps from its parent rather than from every earlier commit.
  // Dev's commit and main's second commit are both children of the first, so they share an x.
  const Model model = parsed(
      "---\nconfig:\n  gitGraph:\n    parallelCommits: true\n---\n"
      "gitGraph\ncommit\nbranch dev\ncommit\ncheckout main\ncommit\n");
  const Scene scene = lay_out(model, {}).value();
  EXPECT_DOUBLE_EQ(scene.commits[1].center.x, scene.commits[2].center.x);
}

TEST(GitLayout, TitleClearsCommitsThatRiseAboveItsBaseline) {
  // Bottom-to-top parallel commits may be placed above Mermaid's title baseline.
  const Model model = parsed(
      "---\ntitle: Release flow\nconfig:\n  gitGraph:\n    parallelCommits: true\n---\n"
      "gitGraph BT:\ncommit\nbranch a order: 1\ncommit\ncheckout main\ncommit\ncommit\nmerge a\nbranch b\ncommit\n");
  const Scene scene = lay_out(model, {}).value();
  for (const CommitShape& commit : scene.commits) EXPECT_LT(scene.title_at.y, commit.center.y - 10);
  const Scene plain = lay_out(parsed("---\ntitle: T\n---\ngitGraph\ncommit\n"), {}).value();
  // With no commit rising above it, the title stays on the baseline at -25.
  EXPECT_DOUBLE_EQ(plain.title_at.y, -25);
}

TEST(GitRender, EscapesTextAndDrawsEveryGlyph) {
  auto svg = render_svg(
      "gitGraph\ncommit id:\"<b>&\" type: REVERSE\ncommit type: HIGHLIGHT tag: \"<t>\"\nbranch x\ncommit\n"
      "checkout main\ncherry-pick id:\"2-x\"\n");
  ASSERT_FALSE(svg);  // no commit 2-x: the generated ids are not guessable
  auto drawn = render_svg(
      "gitGraph TB:\ncommit id:\"<b>&\" type: REVERSE\ncommit id:\"h\" type: HIGHLIGHT tag: \"<t>\"\nbranch x\n"
      "commit id:\"p\"\ncheckout main\ncherry-pick id:\"p\"\nmerge x\n");
  ASSERT_TRUE(drawn) << drawn.error().message();
  // Text is escaped, so '<b>&' appears only as entities and never as a raw tag. The polygon and
  // the 45-degree rotation are looked for among the drawn glyphs and labels.
  EXPECT_EQ(drawn->find("<b>"), std::string::npos);
  EXPECT_NE(drawn->find("&lt;b&gt;&amp;"), std::string::npos);
  EXPECT_NE(drawn->find("&lt;t&gt;"), std::string::npos);
  EXPECT_NE(drawn->find("<polygon"), std::string::npos);
  EXPECT_NE(drawn->find("rotate(45"), std::string::npos);
}

TEST(GitRender, ThemeVariablesOverrideOnlyWithColours) {
  // git1 holds a url rather than a colour, so it is ignored and its lane keeps the default, while
  // git0's colour is used.
  const std::string svg = testing::svg_of(
      "---\nconfig:\n  themeVariables:\n    git0: '#123456'\n    git1: 'url(http://x)'\n---\n"
      "gitGraph\ncommit\nbranch b\ncommit\n");
  EXPECT_NE(svg.find("#123456"), std::string::npos);
  EXPECT_EQ(svg.find("url("), std::string::npos);
  EXPECT_NE(svg.find("#dede00"), std::string::npos);
}

// With the base theme, lane and highlight colours are derived from primaryColor. A named git
// variable replaces only its own lane, and inner takes the primary colour itself.
TEST(GitPalette, BaseThemeFollowsItsPrimaryColourAndNamedOverridesWin) {
  DiagramConfig config;
  config.theme = "base";
  // Mermaid's own base colours come out of the same derivation from its primary colour.
  config.settings = {{"themeVariables.primaryColor", "#fff4dd"}};
  const Palette derived = palette_for(config);
  EXPECT_EQ(derived.lane[0], "#ffcb5d");
  EXPECT_EQ(derived.lane[1], "#cb5dff");
  EXPECT_EQ(derived.highlight[0], "#0034a2");
  EXPECT_EQ(derived.tag_label_border, "#eedebb");

  config.settings = {{"themeVariables.primaryColor", "#ff0000"}, {"themeVariables.git1", "#010203"}};
  const Palette red = palette_for(config);
  EXPECT_EQ(red.lane[0], "#800000");
  EXPECT_EQ(red.lane[1], "#010203");
  EXPECT_EQ(red.inner, "#ff0000");
}

}  // namespace
}  // namespace quillo::mermaid::git
