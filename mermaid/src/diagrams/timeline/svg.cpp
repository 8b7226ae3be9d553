// Draws a laid-out timeline in Mermaid's look: boxes with rounded top corners and a coloured
// underline, text lines 1.1em apart, dashed drop lines and a thick time axis with arrowheads.
#include <algorithm>
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::timeline {
namespace {

constexpr double kCornerRadius = 5;

// A box with its top corners rounded and a square bottom, as Mermaid's timeline nodes.
std::string box_path(const Box& b) {
  const double r = std::min({kCornerRadius, b.width / 2, b.height / 2});
  std::string d = "M";
  const auto add = [&](double value) { SvgWriter::append_number(d, value); };
  add(b.x);
  d += ',';
  add(b.y + b.height);
  d += "V";
  add(b.y + r);
  d += "Q";
  add(b.x);
  d += ',';
  add(b.y);
  d += ' ';
  add(b.x + r);
  d += ',';
  add(b.y);
  d += "H";
  add(b.x + b.width - r);
  d += "Q";
  add(b.x + b.width);
  d += ',';
  add(b.y);
  d += ' ';
  add(b.x + b.width);
  d += ',';
  add(b.y + r);
  d += "V";
  add(b.y + b.height);
  return d + "Z";
}

void write_node(SvgWriter& svg, const NodeBox& node) {
  svg.start("path").attr("d", box_path(node.box)).attr("fill", node.fill).end();
  svg.start("line")
      .attr("x1", node.box.x)
      .attr("y1", node.box.y + node.box.height)
      .attr("x2", node.box.x + node.box.width)
      .attr("y2", node.box.y + node.box.height)
      .attr("stroke", node.underline)
      .attr("stroke-width", 3.0)
      .end();
  for (std::size_t i = 0; i < node.label.lines.size(); ++i) {
    const TextLine& line = node.label.lines[i];
    Label one;
    one.lines = {line};
    one.width = line.width;
    one.font_size = node.label.font_size;
    one.height = one.font_size * (theme::kLineHeight / theme::kFontSize);
    write_label(svg, one, {node.box.center_x(), node.first_line_y + double(i) * kLineStep}, node.text_colour);
  }
}

// The line, and an arrowhead at its end shaped like Mermaid's marker (six stroke widths long,
// four wide, its tip one stroke width past the end).
void write_connector(SvgWriter& svg, const Connector& c, std::string_view colour) {
  svg.start("line")
      .attr("x1", c.from.x)
      .attr("y1", c.from.y)
      .attr("x2", c.to.x)
      .attr("y2", c.to.y)
      .attr("stroke", colour)
      .attr("stroke-width", c.width);
  if (c.dashed) svg.attr("stroke-dasharray", "5,5");
  svg.end();
  const double length = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y);
  if (length <= 0 || !c.arrow) return;
  const double ux = (c.to.x - c.from.x) / length, uy = (c.to.y - c.from.y) / length;
  const double w = c.width;
  const Point tip{c.to.x + ux * w, c.to.y + uy * w};
  const Point back{c.to.x - ux * 5 * w, c.to.y - uy * 5 * w};
  const std::vector<Point> head = {tip, {back.x - uy * 2 * w, back.y + ux * 2 * w}, {back.x + uy * 2 * w, back.y - ux * 2 * w}};
  svg.start("polygon").attr("points", SvgWriter::points(head)).attr("fill", colour).end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  if (!scene.connectors.empty()) write_connector(svg, scene.connectors.front(), scene.line_colour);
  for (const NodeBox& node : scene.boxes) {
    if (node.kind != BoxKind::Event) write_node(svg, node);
  }
  for (std::size_t i = 1; i < scene.connectors.size(); ++i) write_connector(svg, scene.connectors[i], scene.line_colour);
  for (const NodeBox& node : scene.boxes) {
    if (node.kind == BoxKind::Event) write_node(svg, node);
  }
  write_label(svg, scene.title, scene.title_at, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::timeline
