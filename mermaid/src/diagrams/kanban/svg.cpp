// Draws a laid-out board in Mermaid's look: pastel column boxes with their titles, white cards
// with a thin purple border and a coloured bar on the left for the priority.
#include <string>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::kanban {
namespace {

// Card text reads from the left edge, line under line, as in Mermaid's cards.
void write_left_aligned(SvgWriter& svg, const Label& label, double left, double center_y, std::string_view colour) {
  // Each line is drawn as its own one-line label; write_label centres on a point, so shifting
  // right by half the line's width puts the line's left edge at `left`.
  if (label.empty()) return;
  for (std::size_t i = 0; i < label.lines.size(); ++i) {
    Label line;
    line.lines = {label.lines[i]};
    line.width = label.lines[i].width;
    line.height = label.height / double(label.lines.size());
    line.font_size = label.font_size;
    // Lines share the label's height equally, starting half the label's height above center_y: a
    // 40 px label with two lines gives 20 px lines whose tops sit at center_y - 20 and center_y.
    const double top = center_y - label.height / 2 + double(i) * line.height;
    write_label(svg, line, {left + line.width / 2, top + line.height / 2}, colour);
  }
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  constexpr double kRadius = 5;
  constexpr double kTextInset = 10;
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const ColumnShape& column : scene.columns) {
    svg.start("rect")
        .attr("x", column.box.x)
        .attr("y", column.box.y)
        .attr("width", column.box.width)
        .attr("height", column.box.height)
        .attr("rx", kRadius)
        .attr("fill", column.fill)
        .attr("stroke", column.fill)
        .end();
    // The title is written after its column's rect, so it draws over the box.
    write_label(svg, column.title, column.title_at, theme.text);
    for (const CardShape& card : column.cards) {
      svg.start("rect")
          .attr("x", card.box.x)
          .attr("y", card.box.y)
          .attr("width", card.box.width)
          .attr("height", card.box.height)
          .attr("rx", kRadius)
          .attr("fill", "white")
          .attr("stroke", theme.node_stroke)
          .end();
      // The priority bar is drawn only when a colour is set, 2 px inside the card's left, top and
      // bottom edges, 4 px wide.
      if (!card.priority_colour.empty()) {
        svg.start("line")
            .attr("x1", card.box.x + 2)
            .attr("y1", card.box.y + 2)
            .attr("x2", card.box.x + 2)
            .attr("y2", card.box.y + card.box.height - 2)
            .attr("stroke", card.priority_colour)
            .attr("stroke-width", 4.0)
            .end();
      }
      const double left = card.box.x + kTextInset;
      // This centre puts the top of the card's text block half the inset (5 px) below the card's
      // top edge.
      write_left_aligned(svg, card.text, left, card.box.y + kTextInset / 2 + card.text.height / 2, theme.text);
      // The ticket sits left-aligned at the inset and the assignee right-aligned at the inset from
      // the right edge, both centred on the meta_y row.
      write_label(svg, card.ticket, {left + card.ticket.width / 2, card.meta_y}, theme.text);
      const double right = card.box.x + card.box.width - kTextInset;
      write_label(svg, card.assigned, {right - card.assigned.width / 2, card.meta_y}, theme.text);
    }
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::kanban
