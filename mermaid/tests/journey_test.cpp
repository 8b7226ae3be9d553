/*
 * Tests the user-journey diagram from text to picture. parse turns journey text into a Model of
 * title, section names and tasks, and lay_out turns that Model into a Scene of task boxes, score
 * faces, section boxes and an actor legend. render_svg runs the whole chain, and it is used here
 * to check the named limits and that markup never reaches the output. Parse errors are matched on
 * their full message, including line and column.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/journey/model.hpp"
#include "diagrams/journey/scene.hpp"

namespace quillo::mermaid::journey {
namespace {

// Fixes the parser argument of the shared helper, so expect_parse_errors can call a one-argument
// function.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(JourneyParse, ReadsSectionsTasksScoresAndActors) {
  const Model model = testing::parsed_or_fail(
      "journey\n  title My day\n  Wake up: 2\n  section Go to work\n    Make tea: 5: Me\n    Do work: 1: Me, Cat ,\n"
      "  section Home\n    Sit down: 4.5: Cat\n",
      parse);
  EXPECT_EQ(model.title, "My day");
  ASSERT_EQ(model.sections.size(), 3u);
  // "Wake up" comes before any section line, so it opens an unnamed first section. That is why two
  // section lines give three sections.
  EXPECT_EQ(model.sections[0], "");
  EXPECT_EQ(model.sections[2], "Home");
  ASSERT_EQ(model.tasks.size(), 4u);
  EXPECT_TRUE(model.tasks[0].actors.empty());
  // "Me, Cat ," trims the spaces around each name and drops the empty name after the trailing
  // comma.
  EXPECT_EQ(model.tasks[2].actors, (std::vector<std::string>{"Me", "Cat"}));
  // section is an index into model.sections: 1 is "Go to work", behind the unnamed section 0.
  EXPECT_EQ(model.tasks[2].section, 1u);
  EXPECT_DOUBLE_EQ(model.tasks[3].score, 4.5);
}

TEST(JourneyParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"journey\n  Make tea\n", "line 2, column 3: expected 'Task: score: actors', 'section' or 'title'"},
      {"journey\n  Make tea: lots: Me\n", "line 2, column 13: expected a number as the task's score"},
      {"journey\n  Make tea: inf: Me\n", "line 2, column 13: expected a number as the task's score"},
      {"journey\n  Make tea: 1e999\n", "line 2, column 13: expected a number as the task's score"},
      {"journey\n  Make tea:: Me\n", "line 2, column 12: expected a number as the task's score"},
      {"journey\n  : 3: Me\n", "line 2, column 3: expected a task name before ':'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(JourneyLayout, FacesFollowScoresAndSectionsSpanTheirTasks) {
  const Model model = testing::parsed_or_fail(
      "journey\n  section A\n    t1: 5: Zed\n    t2: 3: Amy\n  section B\n    t3: 1: Zed, Amy\n    t4: 1e308\n    t5: -1e308\n",
      parse);
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.tasks.size(), 5u);
  // Scores 5, 3 and 1 give the Happy, Neutral and Sad moods.
  EXPECT_EQ(scene.tasks[0].mood, Mood::Happy);
  EXPECT_EQ(scene.tasks[1].mood, Mood::Neutral);
  EXPECT_EQ(scene.tasks[2].mood, Mood::Sad);
  // A drop of two points moves the face 60 down, so each point is 30 pixels and a higher score
  // sits higher on the page.
  EXPECT_DOUBLE_EQ(scene.tasks[1].face.y - scene.tasks[0].face.y, 60);
  EXPECT_DOUBLE_EQ(scene.tasks[2].face.y - scene.tasks[1].face.y, 60);
  // Scores far out of range keep their face on the page.
  for (const TaskShape& task : scene.tasks) {
    // 15 is taken as the face's radius. Even the 1e308 and -1e308 scores must leave the whole face
    // inside the page.
    EXPECT_GT(task.face.y - 15, 0);
    EXPECT_LT(task.face.y + 15, scene.height);
  }
  ASSERT_EQ(scene.sections.size(), 2u);
  // Section A's box runs from the left edge of its first task, t1, to the right edge of its last
  // task, t2.
  EXPECT_DOUBLE_EQ(scene.sections[0].box.x, scene.tasks[0].box.x);
  EXPECT_DOUBLE_EQ(scene.sections[0].box.x + scene.sections[0].box.width,
                   scene.tasks[1].box.x + scene.tasks[1].box.width);
  // The legend lists actors by name, and a task's dots use the legend's colours.
  ASSERT_EQ(scene.legend.size(), 2u);
  // The legend is sorted by name: Amy comes first, although Zed appears first in the text.
  EXPECT_EQ(scene.legend[0].name.lines[0].runs[0].text, "Amy");
  // t3 lists Zed, Amy, so its second dot is Amy's. The second member of that dot is compared with
  // Amy's legend colour.
  EXPECT_EQ(scene.tasks[2].dots[1].second, scene.legend[0].colour);
  EXPECT_GT(scene.width, scene.tasks.back().box.x + scene.tasks.back().box.width);
}

TEST(JourneyRender, HostileJourneysEndInLimitsOrPictures) {
  std::string many = "journey\n  section S\n";
  // Counting to kMaxTasks inclusive makes kMaxTasks + 1 tasks, one past the limit.
  for (std::size_t i = 0; i <= kMaxTasks; ++i) many += "    t" + std::to_string(i) + ": 3\n";
  std::string crowd = "journey\n  section S\n    t: 3: a0";
  // a0 plus a1 through aMax gives kMaxActors + 1 actors on one task.
  for (std::size_t i = 1; i <= kMaxActors; ++i) crowd += ", a" + std::to_string(i);
  const testing::ParseErrorCase refused[] = {
      {many, "too many tasks (at most 500)"},
      {crowd, "too many actors (at most 100)"},
  };
  for (const auto& c : refused) {
    auto svg = render_svg(c.text);
    ASSERT_FALSE(svg);
    // The message is searched for, not compared whole, so the text wrapped around it may vary.
    EXPECT_NE(svg.error().message().find(c.message), std::string::npos) << svg.error().message();
  }
  // Markup in the title, the task name and the actor name must come out as text, never as an
  // element.
  const std::string svg = testing::svg_of("journey\n  title <script>x</script>\n  <b>Task</b>: 3: <i>Me</i>\n");
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  // A journey with nothing but its header still renders to an svg element.
  EXPECT_NE(testing::svg_of("journey\n").find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::journey
