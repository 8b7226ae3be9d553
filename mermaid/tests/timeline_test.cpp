/*
 * Tests the timeline diagram. parse turns text into a Model holding a title, a list of sections, a
 * vertical flag, and periods that each keep their text, events and section index. lay_out turns
 * that Model and a DiagramConfig into a Scene of period and event boxes plus connectors.
 * render_svg covers the full path, including front matter and init directives. The checks cover
 * how colons split events, keyword case, error positions, item limits, colour choice, escaping and
 * bounded failure on extreme input.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/source/preamble.hpp"
#include "diagrams/timeline/model.hpp"
#include "diagrams/timeline/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::timeline {
namespace {

// Passes the parse result through so tests can read either the model or the error.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

// The line "       : Bing" has no period text, so it adds a third event to 2004. "2005" with no
// colon becomes a period with no events.
TEST(TimelineParse, PeriodsEventsAndContinuationLines) {
  auto model = parse_text(
      "timeline\n  title History\n  2002 : LinkedIn\n  2004 : Facebook : Google\n       : Bing\n  2005\n"
      "  2006 : meet at 10:30 : lunch\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->title, "History");
  EXPECT_FALSE(model->vertical);
  ASSERT_EQ(model->periods.size(), 4u);
  EXPECT_EQ(model->periods[1].events, (std::vector<std::string>{"Facebook", "Google", "Bing"}));
  EXPECT_TRUE(model->periods[2].events.empty());
  // A ':' without a blank after it belongs to the text; with one it starts the next event.
  EXPECT_EQ(model->periods[3].events, (std::vector<std::string>{"meet at 10:30", "lunch"}));
}

// Mixed-case "TITLE" and "Section" are still keywords, and "TD" after "timeline" sets vertical.
// The accTitle line and the braced accDescr block add no periods, so only Jan, Apr and May count,
// with May under section index 1. Section text keeps "<br>" as written.
TEST(TimelineParse, SectionsDirectionAndKeywordsInAnyCase) {
  auto model = parse_text(
      "timeline TD\nTITLE Road map\nSection Q1 <br> Start\n  Jan : a\nsection Q2\n  Apr : b\n  May\n"
      "accTitle: hidden\naccDescr {\n  many lines\n}\n");
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_TRUE(model->vertical);
  EXPECT_EQ(model->title, "Road map");
  EXPECT_EQ(model->sections, (std::vector<std::string>{"Q1 <br> Start", "Q2"}));
  ASSERT_EQ(model->periods.size(), 3u);
  EXPECT_EQ(model->periods[0].section, 0);
  EXPECT_EQ(model->periods[2].section, 1);
}

// "td" in any case sets vertical, while "lr" and a bare "timeline" both leave it horizontal.
TEST(TimelineParse, DirectionInAnyCase) {
  const std::pair<std::string_view, bool> cases[] = {
      {"timeline td\n a\n", true}, {"timeline Td\n a\n", true}, {"timeline lr\n a\n", false}, {"timeline\n a\n", false}};
  for (const auto& [text, vertical] : cases) {
    auto model = parse_text(text);
    ASSERT_TRUE(model) << text << ": " << model.error().message();
    EXPECT_EQ(model->vertical, vertical) << text;
  }
}

// Texts as people write them: ';' and '#' inside names and events, a markdown link as an event.
TEST(TimelineParse, PunctuationStaysInTexts) {
  // Gives the expected title, the single section, the single period text and its events for one
  // input.
  struct Case {
    std::string_view text;
    std::string_view title, section, period;
    std::vector<std::string> events;
  };
  // ';' and '#' are neither separators nor comment markers here. In "task1: ..." a colon directly
  // after the period text still starts events, because a blank follows it. The colon inside the
  // link has no blank after it, so it stays in the event text. The third case has no title line,
  // so the title is empty.
  const Case cases[] = {
      {"timeline\n title ;my;title;\n section ;a;bc-123;\n ;ta;sk1;: ;ev;ent1; : ;ev;ent2;\n", ";my;title;",
       ";a;bc-123;", ";ta;sk1;", {";ev;ent1;", ";ev;ent2;"}},
      {"timeline\n title #my#title#\n section #a#bc-123#\n task1: #ev#ent1# : #ev#ent2#\n", "#my#title#", "#a#bc-123#",
       "task1", {"#ev#ent1#", "#ev#ent2#"}},
      {"timeline\n section s\n task1: [event1](http://example.com)\n", "", "s", "task1",
       {"[event1](http://example.com)"}},
  };
  // Every case must give exactly one section and one period, so a ';' or '#' that split a line
  // would fail the size checks.
  for (const Case& c : cases) {
    auto model = parse_text(c.text);
    ASSERT_TRUE(model) << c.text << ": " << model.error().message();
    EXPECT_EQ(model->title, c.title) << c.text;
    ASSERT_EQ(model->sections.size(), 1u) << c.text;
    EXPECT_EQ(model->sections[0], c.section) << c.text;
    ASSERT_EQ(model->periods.size(), 1u) << c.text;
    EXPECT_EQ(model->periods[0].text, c.period) << c.text;
    EXPECT_EQ(model->periods[0].events, c.events) << c.text;
  }
}

// Columns point at the offending character. In "  2002 :LinkedIn" column 8 is the colon with no
// blank after it, in "  2002 : a :" column 12 is the trailing colon, and in the last case column
// 10 is where "sideways" starts.
TEST(TimelineParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"timeline\n  : orphan\n", "line 2, column 3: expected a time period before its events"},
      {"timeline\n  2002 :LinkedIn\n", "line 2, column 8: expected a blank after ':' to start an event"},
      {"timeline\n  2002 : a :\n", "line 2, column 12: expected an event after ':'"},
      {"timeline sideways\n", "line 1, column 10: expected 'LR' or 'TD' after 'timeline'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

// The second period's text is long enough to wrap, yet both period boxes must have the same
// height. Event boxes all start below the axis, which is the first connector and is solid. The
// first period's two events stack without overlapping.
TEST(TimelineLayout, PeriodsShareOneHeightAndEventsStackBelowTheAxis) {
  auto model = parse_text("timeline\n  a : one : two\n  b long period text that has to wrap onto lines : x\n");
  ASSERT_TRUE(model);
  const Scene scene = lay_out(*model, {}).value();
  std::vector<const NodeBox*> periods, events;
  // Splits boxes by kind while keeping scene order, so events[0] and events[1] are the first
  // period's "one" and "two".
  for (const NodeBox& b : scene.boxes) (b.kind == BoxKind::Period ? periods : events).push_back(&b);
  ASSERT_EQ(periods.size(), 2u);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_DOUBLE_EQ(periods[0]->box.height, periods[1]->box.height);
  EXPECT_GT(periods[1]->label.lines.size(), 1u);
  const Connector& axis = scene.connectors.front();
  EXPECT_FALSE(axis.dashed);
  for (const NodeBox* e : events) EXPECT_GT(e->box.y, axis.from.y);
  EXPECT_GE(events[1]->box.y, events[0]->box.y + events[0]->box.height);
  for (const NodeBox& b : scene.boxes) EXPECT_LE(b.box.x + b.box.width, scene.width);
}

TEST(TimelineLayout, ColoursFollowPeriodsOrSectionsOrOneScheme) {
  // Lays out the text and collects the fills of all non-event boxes in scene order.
  auto colours = [](std::string_view text, const DiagramConfig& config) {
    std::vector<std::string> fills;
    const Scene scene = lay_out(parse_text(text).value(), config).value();
    for (const NodeBox& b : scene.boxes) {
      if (b.kind != BoxKind::Event) fills.push_back(b.fill);
    }
    return fills;
  };
  // By default each period takes the next colour of the scale.
  EXPECT_EQ(colours("timeline\n a\n b\n", {}), (std::vector<std::string>{"#8686ff", "#ffff78"}));
  DiagramConfig one;
  one.disable_multicolor = true;
  // disable_multicolor gives every period the first colour.
  EXPECT_EQ(colours("timeline\n a\n b\n", one), (std::vector<std::string>{"#8686ff", "#8686ff"}));
  // With a section, all three non-event boxes share one fill, so colour follows the section rather
  // than the period.
  EXPECT_EQ(colours("timeline\nsection s\n a\n b\n", {}),
            (std::vector<std::string>{"#8686ff", "#8686ff", "#8686ff"}));
}

TEST(TimelineRender, EscapesTextAndHonoursTheFrontMatterSwitch) {
  // The front matter sets timeline.disableMulticolor, so the second scale colour must be absent
  // from the output. The period named "<script>" must appear only in escaped form.
  auto svg = render_svg("---\nconfig:\n  timeline:\n    disableMulticolor: true\n---\ntimeline\n  <script> : x\n  b\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_EQ(svg->find("<script>"), std::string::npos);
  EXPECT_EQ(svg->find("#ffff78"), std::string::npos);
}

TEST(TimelineRender, ThemeVariablesReplaceTheColourScale) {
  // The init directive overrides cScale0 and cScaleLabel0, so the default first colour no longer
  // appears. cScale1 is not a colour and is refused.
  auto svg = render_svg(
      "%%{init: {'themeVariables': {'cScale0': '#ff0000', 'cScaleLabel0': '#00ff00', 'cScale1': 'url(x)'}}}%%\n"
      "timeline\n  2020 : a\n  2021 : b\n");
  ASSERT_TRUE(svg) << svg.error().message();
  EXPECT_NE(svg->find("#ff0000"), std::string::npos);
  EXPECT_NE(svg->find("#00ff00"), std::string::npos);
  EXPECT_EQ(svg->find("#8686ff"), std::string::npos);
  EXPECT_NE(svg->find("#ffff78"), std::string::npos);  // not a colour: the theme's stays
  // The refused value must not reach the SVG in any attribute.
  EXPECT_EQ(svg->find("url("), std::string::npos);
}

TEST(TimelineRender, LimitsAreNamed) {
  // An ASSERT inside the lambda returns from the lambda only, so the later limit checks still run
  // after a failure.
  const auto too_many = [](std::string text, std::string_view what) {
    auto model = parse_text(text);
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().message().find(what), std::string::npos) << model.error().message();
  };
  std::string periods = "timeline\n";
  // Each builder makes one item past its limit. The events builder puts kMaxEvents + 1
  // continuation lines under the single period "p".
  for (std::size_t i = 0; i <= kMaxPeriods; ++i) periods += "p\n";
  too_many(periods, "too many time periods");
  std::string events = "timeline\np\n";
  for (std::size_t i = 0; i <= kMaxEvents; ++i) events += ": e\n";
  too_many(events, "too many events");
  std::string sections = "timeline\n";
  for (std::size_t i = 0; i <= kMaxSections; ++i) sections += "section s\n";
  too_many(sections, "too many sections");
}

// Hostile shapes end quickly, with an image or a short error: the parser is linear and the
// layout measures each text once.
TEST(TimelineRender, HostileInputEndsCleanly) {
  // Gives the input and whether it must render or must fail.
  struct Case {
    const char* name;
    std::string text;
    bool renders;
  };
  // A 100000-character event and 5000 events on one line must render. A 200000-colon run and 50000
  // orphan lines must fail.
  const Case cases[] = {
      {"long_unbroken_event", "timeline\n a : " + std::string(100000, 'x') + "\n", true},
      {"many_events_on_one_line", "timeline\n a" + [] {
         std::string events;
         for (int i = 0; i < 5000; ++i) events += " : e";
         return events;
       }(), true},
      {"colon_runs", "timeline\n a " + std::string(200000, ':') + "\n", false},
      {"errors_on_every_line", [] {
         std::string text = "timeline\n";
         for (int i = 0; i < 50000; ++i) text += ": orphan\n";
         return text;
       }(), false},
      {"nul_and_controls", std::string("timeline\n a\x01\x1b : b") + '\0' + "c\n", true},
  };
  for (const Case& c : cases) {
    auto svg = render_svg(c.text);
    EXPECT_EQ(svg.has_value(), c.renders) << c.name;
    // Even with 50000 failing lines, the displayed error stays under 2000 characters.
    if (!svg) EXPECT_LT(svg.error().display().size(), 2000u) << c.name;
  }
}

}  // namespace
}  // namespace quillo::mermaid::timeline
