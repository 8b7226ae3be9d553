// Board geometry follows Mermaid's: 200-pixel columns 5 pixels apart, cards 15 pixels narrower
// than their column stacked 5 pixels apart under a title row, the ticket and assignee on a row
// under the card's text.
#include <algorithm>
#include <array>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::kanban {
namespace {

// Columns stand half this apart (5 px), and cards are 1.5 times this (15 px) narrower than their
// column.
constexpr double kPadding = 10;
constexpr double kPage = 8;
// The smallest title row; `lay_out` grows it for taller titles.
constexpr double kTitleRow = 25;
constexpr double kFontSize = 16;
// Mermaid's section colours: its colour scale from the third entry on, as the columns use it.
constexpr std::array<std::string_view, 12> kColumnFills = {"#e8ffb9", "#dcb9ff", "#ffb9ff", "#ffb9dc",
                                                           "#ffb9b9", "#ffdcb9", "#dcffb9", "#b9ffdc",
                                                           "#b9ffff", "#b9dcff", "#b9b9ff", "#ffffab"};

// An empty colour means no priority bar, which is what both Medium and None get.
std::string_view priority_colour(Priority priority) {
  switch (priority) {
    case Priority::VeryHigh: return "red";
    case Priority::High: return "orange";
    case Priority::Low: return "blue";
    case Priority::VeryLow: return "lightblue";
    case Priority::Medium:
    case Priority::None: return {};
  }
  // Reached only for a value outside the enum's listed cases.
  return {};
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  // The column width comes from `kanban.sectionWidth`, with 200 as the default and 50 and 2000 as
  // bounds. At 200 a card is 185 wide and its text wraps at 165.
  const double width = number_setting(config, "kanban.sectionWidth", 200, 50, 2000);
  const double card_width = width - 1.5 * kPadding;
  const double text_width = card_width - 2 * kPadding;
  Scene scene;
  // Every column shares the tallest title row, so all titles must be measured before any card is
  // placed; this keeps the first cards of all columns level.
  double title_row = kTitleRow;
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    ColumnShape column;
    column.title = measure_text(model.columns[i].title, kFontSize, width - 2 * kPadding);
    title_row = std::max(title_row, column.title.height);
    column.fill = std::string(kColumnFills[i % kColumnFills.size()]);
    // Column i starts at 8 + i·(width + 5), for example x = 213 for i = 1 at width 200; the height
    // is filled in by the second loop.
    column.box = {kPage + double(i) * (width + kPadding / 2), kPage, width, 0};
    scene.columns.push_back(std::move(column));
  }
  double tallest = 0;
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    ColumnShape& column = scene.columns[i];
    column.title_at = {column.box.center_x(), column.box.y + title_row / 2};
    double y = column.box.y + title_row;
    for (const Card& card : model.columns[i].cards) {
      CardShape shape;
      shape.text = measure_text(card.text, kFontSize, text_width);
      // The last argument underlines the ticket only when the board has a ticket base URL.
      shape.ticket = measure_plain(card.ticket, kFontSize, false, false, !model.ticket_base_url.empty());
      shape.assigned = measure_plain(card.assigned, kFontSize);
      const double meta = std::max(shape.ticket.height, shape.assigned.height);
      // A card holds its text, 10 px of padding, then the taller of the ticket and assignee
      // labels.
      const double height = shape.text.height + kPadding + meta;
      shape.box = {column.box.center_x() - card_width / 2, y, card_width, height};
      // The meta row's centre sits 5 px below the card's top plus the text height plus half the
      // meta height.
      shape.meta_y = y + kPadding / 2 + shape.text.height + meta / 2;
      shape.priority_colour = std::string(priority_colour(card.priority));
      // The next card starts 5 px below this one.
      y += height + kPadding / 2;
      column.cards.push_back(std::move(shape));
    }
    // The height is the card stack plus 30, at least 50, plus only the part of the shared title
    // row beyond 25. For example, two 40-pixel cards with a 25-pixel title row give 2·45 + 30 =
    // 120, and an empty column gives 50.
    column.box.height = std::max(y - column.box.y - title_row + 3 * kPadding, 50.0) + title_row - kTitleRow;
    tallest = std::max(tallest, column.box.height);
  }
  // An empty board is just its two 8-pixel margins wide; otherwise the width runs to the last
  // column's right edge plus the margin.
  scene.width = model.columns.empty() ? 2 * kPage
                                      : scene.columns.back().box.x + width + kPage;
  // The tallest column plus the top and bottom margins.
  scene.height = tallest + 2 * kPage;
  return scene;
}

}  // namespace quillo::mermaid::kanban
