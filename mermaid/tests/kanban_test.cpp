/*
 * Tests the kanban board diagram. parse reads front-matter config, then columns and cards by
 * indentation, each with an optional id, a bracketed text and an "@{ key: value }" block for
 * ticket, assignee, label and priority. lay_out stacks wrapped cards inside side-by-side column
 * boxes, and render_svg runs text to SVG under named limits. Parse errors are matched on their
 * full message, including line and column.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/kanban/model.hpp"
#include "diagrams/kanban/scene.hpp"

namespace quillo::mermaid::kanban {
namespace {

std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }

TEST(KanbanParse, IndentationMakesColumnsAndCards) {
  // The test combines several forms: front matter that sets ticketBaseUrl, a card with no id,
  // metadata with quoted and unquoted values, and a label that overrides the bracket text.
  const Model model = testing::parsed_or_fail(
      "---\nconfig:\n  kanban:\n    ticketBaseUrl: 'https://x.test/#TICKET#'\n---\nkanban\n  Todo\n    [Buy milk]\n"
      "    docs[Write docs]@{ ticket: MC-1, assigned: 'knsv', priority: 'Very High' }\n  id2[In progress]\n"
      "    t[Test, with comma]@{ label: 'Relabelled', priority: Low }\n  Done\n",
      parse);
  ASSERT_EQ(model.columns.size(), 3u);
  // The base URL is kept exactly as written, with its #TICKET# marker left in place.
  EXPECT_EQ(model.ticket_base_url, "https://x.test/#TICKET#");
  EXPECT_EQ(model.columns[0].title, "Todo");
  ASSERT_EQ(model.columns[0].cards.size(), 2u);
  EXPECT_EQ(model.columns[0].cards[0].text, "Buy milk");
  const Card& docs = model.columns[0].cards[1];
  EXPECT_EQ(docs.id, "docs");
  EXPECT_EQ(docs.ticket, "MC-1");
  EXPECT_EQ(docs.assigned, "knsv");
  EXPECT_EQ(docs.priority, Priority::VeryHigh);
  EXPECT_EQ(model.columns[1].title, "In progress");
  // The label value replaces the bracket text "Test, with comma". The comma inside the brackets
  // had been kept as part of the text.
  EXPECT_EQ(model.columns[1].cards[0].text, "Relabelled");
  EXPECT_EQ(model.columns[1].cards[0].priority, Priority::Low);
  // Done has no cards under it and is still a column.
  EXPECT_TRUE(model.columns[2].cards.empty());
}

TEST(KanbanParse, AColumnLessIndentedThanTheFirstSetsTheColumnLevel) {
  // a is indented 4 and starts as a column. b at 2 is less indented and sets the column level,
  // which leaves a a column and makes c, at 4, a card of b.
  const Model model = testing::parsed_or_fail("kanban\n    a\n  b\n    c\n", parse);
  ASSERT_EQ(model.columns.size(), 2u);
  EXPECT_EQ(model.columns[1].title, "b");
  ASSERT_EQ(model.columns[1].cards.size(), 1u);
  EXPECT_EQ(model.columns[1].cards[0].text, "c");
}

TEST(KanbanParse, ErrorsNameLineAndColumn) {
  const testing::ParseErrorCase cases[] = {
      {"kanban\n  a[Todo\n", "line 2, column 4: unclosed '[' in the text"},
      {"kanban\n  a[Todo]\n    b[x]@{ priority: 'Urgent' }\n", "line 3, column 12: expected priority 'Very High', 'High', 'Medium', 'Low' or 'Very Low'"},
      {"kanban\n  a[Todo]\n    b[x]@{ assigned knsv }\n", "line 3, column 12: expected 'key: value' inside '@{ }'"},
      {"kanban\n  a[Todo]\n    b[x]@{ assigned: knsv\n", "line 3, column 9: unclosed '@{' after the card"},
      {"kanban\n  a[Todo] extra\n", "line 2, column 11: expected '@{ ... }' or the end of the line"},
      {"kanban\n  []\n", "line 2, column 3: expected a column or card text"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });
}

TEST(KanbanLayout, CardsStackInsideTheirColumn) {
  const Model model = testing::parsed_or_fail(
      "kanban\n  a[Todo]\n    x[A card with a long text that has to wrap over several lines]\n"
      "    y[Short]@{ assigned: knsv, priority: High }\n  b[Done]\n",
      parse);
  const Scene scene = lay_out(model, {}).value();
  ASSERT_EQ(scene.columns.size(), 2u);
  const ColumnShape& todo = scene.columns[0];
  ASSERT_EQ(todo.cards.size(), 2u);
  // The long card text has to wrap inside the card's width.
  EXPECT_GT(todo.cards[0].text.lines.size(), 1u);
  EXPECT_GT(todo.cards[1].box.y, todo.cards[0].box.y + todo.cards[0].box.height);
  for (const CardShape& card : todo.cards) {
    EXPECT_GE(card.box.x, todo.box.x);
    EXPECT_LE(card.box.x + card.box.width, todo.box.x + todo.box.width);
    EXPECT_LE(card.box.y + card.box.height, todo.box.y + todo.box.height);
    // The card must leave at least 20 pixels of its width beside its text.
    EXPECT_LE(card.text.width, card.box.width - 20);
  }
  // A card marked High gets the priority colour "orange".
  EXPECT_EQ(todo.cards[1].priority_colour, "orange");
  EXPECT_GT(scene.columns[1].box.x, todo.box.x + todo.box.width);
  EXPECT_LE(scene.columns[1].box.x + scene.columns[1].box.width, scene.width);
}

TEST(KanbanRender, HostileBoardsEndInLimitsOrPictures) {
  std::string wide = "kanban\n";
  // Every unindented line is a column, so this makes kMaxColumns + 1 columns.
  for (std::size_t i = 0; i <= kMaxColumns; ++i) wide += "c" + std::to_string(i) + "[Column]\n";
  std::string tall = "kanban\nc[Column]\n";
  // These are indented cards under one column, kMaxCards + 1 of them.
  for (std::size_t i = 0; i <= kMaxCards; ++i) tall += "  k" + std::to_string(i) + "[Card]\n";
  const testing::ParseErrorCase refused[] = {
      {wide, "too many columns (at most 100)"},
      {tall, "too many cards (at most 2000)"},
  };
  for (const auto& c : refused) {
    auto svg = render_svg(c.text);
    ASSERT_FALSE(svg);
    EXPECT_NE(svg.error().message().find(c.message), std::string::npos) << svg.error().message();
  }
  const std::string svg = testing::svg_of(
      "kanban\n  c[\"<script>x</script>\"]\n    k[<img src=x onerror=y>]@{ ticket: '<b>', assigned: '\"q\"' }\n");
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("<img"), std::string::npos);
  EXPECT_NE(testing::svg_of("kanban\n").find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace quillo::mermaid::kanban
