// Draws a laid-out tree view in Mermaid's look: plain text rows, thin black connectors, optional
// folder and file marks, descriptions in green italics and highlighted rows on a yellow band.
#include <string>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::tree_view {
namespace {

// These colours are fixed, because write_svg ignores its theme parameter; only the label and line
// colours vary, taken from the scene.
constexpr std::string_view kIconColour = "#546e7a";
constexpr std::string_view kUnknownIconColour = "#1e88e5";
constexpr std::string_view kDescriptionColour = "#558b2f";
constexpr std::string_view kHighlightFill = "#fff4c2";
constexpr std::string_view kHighlightStroke = "#f2c230";

// Builds SVG path data: the first point gets an M command, each later point an L, and a final Z
// closes the shape, so three points give the commands M, L, L, Z.
std::string outline(std::initializer_list<Point> points) {
  std::string d;
  char command = 'M';
  for (const Point& p : points) {
    d += command;
    SvgWriter::append_number(d, p.x);
    d += ',';
    SvgWriter::append_number(d, p.y);
    command = 'L';
  }
  return d + 'Z';
}

// Each icon fits an s-by-s square whose left edge is row.icon_left and which is centred on the row
// vertically; every corner is a fraction of s, so the marks scale with icon_size.
void write_icon(SvgWriter& svg, const Scene& scene, const RowShape& row) {
  const double s = scene.icon_size;
  const double x = row.icon_left;
  const double y = row.box.center_y() - s / 2;
  switch (row.icon) {
    case Icon::None:
      return;
    case Icon::Folder:
      svg.start("path")
          .attr("d", outline({{x, y + s * 0.1}, {x + s * 0.4, y + s * 0.1}, {x + s * 0.5, y + s * 0.25},
                              {x + s, y + s * 0.25}, {x + s, y + s * 0.9}, {x, y + s * 0.9}}))
          .attr("fill", kIconColour)
          .end();
      return;
    case Icon::File:
      svg.start("path")
          .attr("d", outline({{x + s * 0.15, y}, {x + s * 0.6, y}, {x + s * 0.85, y + s * 0.25},
                              {x + s * 0.85, y + s}, {x + s * 0.15, y + s}}))
          .attr("fill", kIconColour)
          .end();
      return;
    case Icon::Unknown:
      // The unknown mark is a rounded filled square with a white "?"; putting the baseline at 0.82
      // s with a font of 0.9 s centres the glyph in the square by eye.
      svg.start("rect").attr("x", x).attr("y", y).attr("width", s).attr("height", s).attr("rx", 1.5)
          .attr("fill", kUnknownIconColour).end();
      svg.start("text")
          .attr("x", x + s / 2)
          .attr("y", y + s * 0.82)
          .attr("text-anchor", "middle")
          .attr("font-size", s * 0.9)
          .attr("font-weight", "bold")
          .attr("fill", "white")
          .text("?")
          .end();
      return;
  }
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // Highlight bands are drawn first so that connectors and text paint over them; each band is
  // inset 1 pixel on every side, hence width minus 2, so its outline stays inside the row box.
  for (const RowShape& row : scene.rows) {
    if (!row.highlighted) continue;
    svg.start("rect")
        .attr("x", row.box.x + 1)
        .attr("y", row.box.y + 1)
        .attr("width", row.box.width - 2)
        .attr("height", row.box.height - 2)
        .attr("rx", 3.0)
        .attr("fill", kHighlightFill)
        .attr("stroke", kHighlightStroke)
        .end();
  }
  // Connectors go after the bands and before the labels, so a label that touches a stroke is
  // painted on top of it.
  for (const Stroke& stroke : scene.strokes) {
    svg.start("line")
        .attr("x1", stroke.from.x)
        .attr("y1", stroke.from.y)
        .attr("x2", stroke.to.x)
        .attr("y2", stroke.to.y)
        .attr("stroke", scene.line_colour)
        .attr("stroke-width", scene.line_thickness)
        .end();
  }
  for (const RowShape& row : scene.rows) {
    write_icon(svg, scene, row);
    // write_label is handed the label's centre, so x is the left edge plus half the measured width
    // and y is the row's middle line.
    write_label(svg, row.label, {row.label_left + row.label.width / 2, row.box.center_y()}, scene.label_colour);
    write_label(svg, row.description, {row.description_left + row.description.width / 2, row.box.center_y()},
                kDescriptionColour);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::tree_view
