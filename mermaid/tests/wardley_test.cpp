/*
 * Tests the Wardley map diagram from text to picture. Source text is parsed into a Model of nodes,
 * links, pipelines, trends and map furniture. lay_out projects the Model onto a Scene of shapes,
 * and render_svg runs both steps and writes SVG. The parse tests check coordinate scaling, link
 * spellings, late name resolution and error messages that give a line and a column. The layout and
 * render tests check the canvas projection, text escaping, and that hostile input either draws or
 * reports a named limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "diagram_test_support.hpp"
#include "diagrams/wardley/model.hpp"
#include "diagrams/wardley/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::wardley {
namespace {

// Returns the parse result without judging it, so the error-case tests can read the message;
// parsed below instead fails the test on an error and hands back the Model.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

TEST(WardleyParse, ReadsNodesWithCoordinatesAsPercentages) {
  // Brackets hold [visibility, evolution]: fractions are scaled to percentages (0.63 becomes x
  // 63), while values above 1, as in [75, 80], are already percentages, so Web App's x is 80;
  // label [19, -4] gives pixel offsets that are kept unscaled.
  const Model model = parsed(
      "wardley-beta\ntitle Tea\nanchor Business [0.95, 0.63]\ncomponent Cup of Tea [0.79, 0.61] label [19, -4]\n"
      "component \"Web App\" [75, 80] (build) (inertia)\ncomponent real-time processing [0.5, 0.4] # a comment\n");
  EXPECT_EQ(model.title, "Tea");
  ASSERT_EQ(model.nodes.size(), 4u);
  EXPECT_EQ(model.nodes[0].kind, NodeKind::Anchor);
  EXPECT_DOUBLE_EQ(model.nodes[0].at.x, 63);  // evolution is the second number
  EXPECT_DOUBLE_EQ(model.nodes[0].at.y, 95);
  EXPECT_EQ(model.nodes[1].label, "Cup of Tea");
  EXPECT_EQ(model.nodes[1].label_dx, 19);
  EXPECT_EQ(model.nodes[1].label_dy, -4);
  EXPECT_EQ(model.nodes[2].label, "Web App");
  EXPECT_EQ(model.nodes[2].strategy, Strategy::Build);
  EXPECT_TRUE(model.nodes[2].inertia);
  EXPECT_DOUBLE_EQ(model.nodes[2].at.x, 80);
  // An unquoted name may hold spaces and hyphens, and the trailing '# a comment' is not part of
  // the label.
  EXPECT_EQ(model.nodes[3].label, "real-time processing");
}

TEST(WardleyParse, LinkForms) {
  struct Case {
    std::string_view line;
    Flow flow;
    bool dashed;
    std::string_view label;
  };
  // Each line is appended to a map declaring end-user (index 0) and real-time (index 1). The
  // arrow's spelling picks the flow: '->' none, '+>' forward, '+<' backward, '+<>' both. Quoted
  // text between '+' and the head is the label, '-.->' is dashed, and '; text' after the names is
  // also a label.
  const Case cases[] = {
      {"end-user -> real-time", Flow::None, false, ""},
      {"end-user +> real-time", Flow::Forward, false, ""},
      {"end-user +< real-time", Flow::Backward, false, ""},
      {"end-user +<> real-time", Flow::Both, false, ""},
      {"end-user +'backup'> real-time", Flow::Forward, false, "backup"},
      {"end-user +'a b'<> real-time", Flow::Both, false, "a b"},
      {"end-user -.-> real-time", Flow::None, true, ""},
      {"\"end-user\" -> \"real-time\"; limits", Flow::None, false, "limits"},
  };
  for (const Case& c : cases) {
    const Model model = parsed("wardley-beta\ncomponent end-user [0.9, 0.9]\ncomponent real-time [0.5, 0.4]\n" +
                               std::string(c.line) + "\n");
    ASSERT_EQ(model.links.size(), 1u) << c.line;
    EXPECT_EQ(model.links[0].from, 0u) << c.line;
    EXPECT_EQ(model.links[0].to, 1u) << c.line;
    EXPECT_EQ(model.links[0].flow, c.flow) << c.line;
    EXPECT_EQ(model.links[0].dashed, c.dashed) << c.line;
    EXPECT_EQ(model.links[0].label, c.label) << c.line;
  }
}

TEST(WardleyParse, NamesResolveAfterEveryLineIsRead) {
  // Every reference comes before its declaration: the link names Campfire before the pipeline
  // declares it, and A is given coordinates only on the last line. 'evolve Ghost' and 'Ghost -> A'
  // name a component that never appears.
  const Model model = parsed(
      "wardley-beta\nA -> Campfire\nevolve A 0.9\nevolve Ghost 0.5\nGhost -> A\n"
      "pipeline A {\n  component Campfire [0.35] label [-60, 35]\n  component Smart [72]\n}\n"
      "component A [0.57, 0.45]\n");
  // The test expects A at index 0 although its coordinates come last, with Campfire at 1 and Smart
  // at 2.
  ASSERT_EQ(model.nodes.size(), 3u);
  ASSERT_EQ(model.pipelines.size(), 1u);
  EXPECT_TRUE(model.nodes[0].pipeline_parent);
  // Campfire gives only evolution [0.35], so its y comes from A's visibility 0.57, that is 57.
  EXPECT_DOUBLE_EQ(model.nodes[1].at.y, 57);  // children share the parent's visibility
  EXPECT_DOUBLE_EQ(model.nodes[2].at.x, 72);
  ASSERT_EQ(model.links.size(), 1u);  // the link to an unknown name is dropped, as Mermaid does
  EXPECT_EQ(model.links[0].to, 1u);   // found by the child's label
  ASSERT_EQ(model.trends.size(), 1u);
  // Only 'evolve A 0.9' survives; 0.9 scales to a target x of 90, and the trend for Ghost is
  // dropped like its link.
  EXPECT_DOUBLE_EQ(model.trends[0].target_x, 90);
}

TEST(WardleyParse, EvolutionStagesAndFurniture) {
  // The evolution line splits on '->', and '@' sets each stage's boundary; the first name keeps
  // its ' / '. 'annotations [1, 0]' gives a box whose y is 100 from visibility 1. The
  // accessibility lines must parse without error.
  const Model model = parsed(
      "wardley-beta\nsize [1100, 800]\nevolution Genesis / Concept@0.2 -> Custom@0.4 -> Product@0.75 -> Commodity@1.0\n"
      "note \"Hot water\" [0.48, 0.80]\nannotations [1, 0]\nannotation 2,[0.57, 0.16] \"Two\"\n"
      "accelerator \"AI\" [0.55, 0.25]\ndeaccelerator License Play [0.13, 0.78]\naccTitle: t\naccDescr {\nmany\n}\n");
  EXPECT_EQ(model.width, 1100);
  EXPECT_EQ(model.height, 800);
  EXPECT_EQ(model.stages, (std::vector<std::string>{"Genesis / Concept", "Custom", "Product", "Commodity"}));
  EXPECT_EQ(model.stage_boundaries, (std::vector<double>{0.2, 0.4, 0.75, 1.0}));
  ASSERT_EQ(model.notes.size(), 1u);
  EXPECT_EQ(model.notes[0].text, "Hot water");
  ASSERT_TRUE(model.annotations_box);
  EXPECT_DOUBLE_EQ(model.annotations_box->y, 100);
  ASSERT_EQ(model.annotations.size(), 1u);
  EXPECT_EQ(model.annotations[0].number, 2);
  // Accelerator and deaccelerator both land in forces, in source order, and only the second has
  // accelerates false.
  ASSERT_EQ(model.forces.size(), 2u);
  EXPECT_FALSE(model.forces[1].accelerates);
  EXPECT_EQ(model.forces[1].name, "License Play");
}

TEST(WardleyParse, ErrorsNameLineAndColumn) {
  // Columns count from 1: in 'component A [0.5]' the '[' is column 13. Values above 100 and
  // negative values get the range message. NaN and the overflowing 1e400 fail as unreadable
  // numbers instead.
  const testing::ParseErrorCase cases[] = {
      {"wardley-beta\ncomponent A [0.5]\n", "line 2, column 13: expected '[visibility, evolution]' after the component name"},
      {"wardley-beta\ncomponent A [150, 0.5]\n",
       "line 2, column 13: coordinates must be between 0 and 1, or 0 and 100 as percentages"},
      {"wardley-beta\ncomponent A [0.5, 250]\n",
       "line 2, column 13: coordinates must be between 0 and 1, or 0 and 100 as percentages"},
      {"wardley-beta\ncomponent A [-0.5, 0.5]\n",
       "line 2, column 13: coordinates must be between 0 and 1, or 0 and 100 as percentages"},
      {"wardley-beta\ncomponent A [NaN, 0.5]\n", "line 2, column 13: expected '[visibility, evolution]' after the component name"},
      {"wardley-beta\ncomponent A [1e400, 0.5]\n", "line 2, column 13: expected '[visibility, evolution]' after the component name"},
      {"wardley-beta\ncomponent A [0.5, 0.5] (rent)\n",
       "line 2, column 24: expected '(build)', '(buy)', '(outsource)', '(market)' or '(inertia)'"},
      {"wardley-beta\ncomponent A [0.5, 0.5] label [1000000, 0]\n", "line 2, column 24: label offsets must be within 10000 pixels"},
      {"wardley-beta\nsize [10, 800]\n", "line 2, column 6: map size must be between 200 and 3000 pixels each way"},
      {"wardley-beta\nsize [100000000, 800]\n", "line 2, column 6: map size must be between 200 and 3000 pixels each way"},
      {"wardley-beta\nevolution A@2 -> B\n", "line 2, column 11: expected a stage boundary between 0 and 1 after '@'"},
      {"wardley-beta\nevolution Alone\n", "line 2, column 11: expected at least two stages joined by '->'"},
      {"wardley-beta\nnote Unquoted [0.1, 0.2]\n",
       "line 2, column 6: expected a quoted note text: note \"text\" [visibility, evolution]"},
      {"wardley-beta\nevolve A 3000\n", "line 2, column 8: evolution must be between 0 and 1, or 0 and 100 as a percentage"},
      {"wardley-beta\npipeline Ghost {\n}\n", "line 2, column 10: pipeline 'Ghost' names no component declared with coordinates"},
      {"wardley-beta\ncomponent A [0.5, 0.5]\npipeline A {\ncomponent B [0.3]\n",
       "line 3, column 10: pipeline 'A' is not closed with '}'"},
      {"wardley-beta\ncomponent A [0.5, 0.5]\npipeline A {\nanchor B [0.3, 0.3]\n}\n",
       "line 4, column 1: expected 'component Name [evolution]' or '}' in a pipeline"},
      {"wardley-beta\nwhat is this\n",
       "line 2, column 1: expected a link 'A -> B' or a statement: component, anchor, evolve, pipeline, note, annotation, "
       "annotations, accelerator, deaccelerator, evolution, size, title"},
      {"wardley-beta\n -> B\n", "line 2, column 2: expected a component name on each side of the link"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(WardleyLayout, ProjectsCoordinatesAndPlacesPipelineParentOnItsBox) {
  const Model model = parsed(
      "wardley-beta\ncomponent K [0.5, 0.5]\npipeline K {\ncomponent A [0.25]\ncomponent B [0.75]\n}\n"
      "component P [0, 1]\nK -> P\n");
  // Empty options give the default 900 by 600 map with a 48-pixel margin, which leaves an 804 by
  // 504 plot. P [0, 1] lands at x 48 + 804 = 852 and y 600 - 48 = 552. Child A [0.25] takes K's
  // visibility 0.5, so it sits at x 249, y 300.
  const Scene scene = lay_out(model, {}).value();
  EXPECT_EQ(scene.width, 900);
  EXPECT_EQ(scene.height, 600);
  std::vector<Point> circles;
  std::vector<Box> squares;
  for (const Shape& shape : scene.shapes) {
    if (const auto* c = std::get_if<CircleShape>(&shape)) circles.push_back(c->center);
    // Only rectangles narrower than 20 pixels are counted, so the pipeline's wider box is kept
    // apart from the parent's node square.
    if (const auto* r = std::get_if<RectShape>(&shape); r && r->box.width < 20) squares.push_back(r->box);
  }
  ASSERT_EQ(circles.size(), 3u);  // the parent is a square, not a circle
  EXPECT_DOUBLE_EQ(circles[0].x, 48 + 804);  // P at full evolution, no visibility
  EXPECT_DOUBLE_EQ(circles[0].y, 552);
  EXPECT_DOUBLE_EQ(circles[1].x, 48 + 0.25 * 804);  // then the pipeline's children
  EXPECT_DOUBLE_EQ(circles[1].y, 600 - 48 - 0.5 * 504);
  ASSERT_EQ(squares.size(), 1u);
  // The parent's square is centred at K's own evolution, 48 + 0.5 * 804 = 450.
  EXPECT_DOUBLE_EQ(squares[0].center_x(), 48 + 0.5 * 804);
}

TEST(WardleyLayout, TextPastTheCanvasWidensThePicture) {
  // A 300-character note near the top and a label shifted 500 pixels left both reach past the
  // 900-pixel map, so the width grows and the origin moves.
  const Scene scene =
      lay_out(parsed("wardley-beta\nnote \"" + std::string(300, 'w') + "\" [0.5, 0.99]\ncomponent Z [0.5, 0.5] label [-500, 0]\n"), {})
          .value();
  EXPECT_GT(scene.width, 900);
  EXPECT_GT(scene.origin.x, 0);
  // but by at most half the map on each side: text beyond that is cut rather than making a
  // picture whose raster takes seconds.
  EXPECT_LE(scene.width, 2 * 900);
}

TEST(WardleyRender, CoincidentNodesAndEscapedText) {
  // A and B share one point, so the link between them and the trend have zero length. No 'nan' may
  // reach the SVG, and the title must appear only in escaped form.
  const std::string svg = testing::svg_of(
      "wardley-beta\ntitle <script>\ncomponent A [0.5, 0.5]\ncomponent B [0.5, 0.5]\nA +'x'> B\nevolve A 0.5\n");
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;script&gt;"), std::string::npos);
}

TEST(WardleyRender, HostileInputsEndInAPictureOrANamedLimit) {
  struct Case {
    const char* name;
    std::string text;
    const char* expect;  // part of the error, or nullptr when it must render
  };
  // 3000 components, with coordinates cycling through 0.0 to 0.9 and 0.0 to 0.6, chained by 2999
  // links; this must still render.
  std::string many = "wardley-beta\n";
  for (int i = 0; i < 3000; ++i) {
    many += "component c" + std::to_string(i) + " [0." + std::to_string(i % 10) + ", 0." + std::to_string(i % 7) + "]\n";
    if (i > 0) many += "c" + std::to_string(i) + " -> c" + std::to_string(i - 1) + "\n";
  }
  std::string too_many = "wardley-beta\n";
  // kMaxElements + 1 notes, one past the limit, so the parse stops with 'too many notes'.
  for (std::size_t i = 0; i <= kMaxElements; ++i) too_many += "note \"n\" [0.5, 0.5]\n";
  std::string long_name = "wardley-beta\ncomponent " + std::string(200000, 'a') + " [0.5, 0.5]\n";
  const Case cases[] = {
      {"three_thousand_components", many, nullptr},
      {"too_many_notes", too_many, "too many notes"},
      {"long_name", long_name, nullptr},
      {"huge_number", "wardley-beta\ncomponent A [" + std::string(5000, '9') + ", 0.5]\n", "expected '[visibility, evolution]'"},
      {"many_stages", "wardley-beta\nevolution " + [] {
         std::string s = "a";
         for (int i = 0; i < 200; ++i) s += " -> a";
         return s;
       }(), "too many evolution stages"},
      {"nul_in_name", std::string("wardley-beta\ncomponent A\x01\x02 [0.5, 0.5]\n"), nullptr},
  };
  for (const Case& c : cases) {
    // Each case must finish within 30 seconds. Cases with a null expect must render; the others
    // must fail with a message containing expect.
    const auto start = std::chrono::steady_clock::now();
    auto svg = render_svg(c.text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.name;
    if (c.expect == nullptr) {
      EXPECT_TRUE(svg) << c.name << ": " << svg.error().message();
    } else {
      ASSERT_FALSE(svg) << c.name;
      EXPECT_NE(svg.error().message().find(c.expect), std::string::npos) << c.name << ": " << svg.error().message();
    }
  }
}

}  // namespace
}  // namespace quillo::mermaid::wardley
