// Draws a laid-out entity-relationship diagram in Mermaid's default look: lavender tables with
// a grid of attribute cells, relationship lines (dashed when non-identifying) with crow's feet.
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::er {
namespace {

// The horizontal inset of a cell's text from its cell's left edge.
constexpr double kCellPadding = 8;
// The fill for odd rows; even rows use the entity fill, giving alternating bands.
constexpr std::string_view kOddRow = "#ffffff";

void rect(SvgWriter& svg, const Box& b, std::string_view fill, std::string_view stroke) {
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height)
      .attr("fill", fill).attr("stroke", stroke).end();
}

// Style keys fill, stroke, color and stroke-width override the theme per entity.
void draw_entity(SvgWriter& svg, const EntityShape& e, const theme::Theme& theme) {
  const std::string_view fill = style_or(e.style, "fill", theme.node_fill);
  const std::string_view stroke = style_or(e.style, "stroke", theme.node_stroke);
  const std::string_view colour = style_or(e.style, "color", theme.text);
  svg.start("rect").attr("x", e.box.x).attr("y", e.box.y).attr("width", e.box.width).attr("height", e.box.height)
      .attr("fill", fill).attr("stroke", stroke).attr("stroke-width", style_or(e.style, "stroke-width", "1")).end();
  // With no attribute rows the name is centred in the whole box, otherwise in the header band.
  const double name_y = e.rows.empty() ? e.box.center_y() : e.box.y + e.header_height / 2;
  write_label(svg, e.name, {e.box.center_x(), name_y}, colour);
  double y = e.box.y + e.header_height;
  for (std::size_t r = 0; r < e.rows.size(); ++r) {
    double x = e.box.x;
    for (std::size_t c = 0; c < e.rows[r].size(); ++c) {
      const double w = e.column_widths[c];
      // Zero-width columns are skipped without advancing x, so an unused column takes no room.
      if (w <= 0) continue;
      rect(svg, {x, y, w, e.row_height}, r % 2 == 0 ? fill : kOddRow, stroke);
      const Label& cell = e.rows[r][c];
      // Text is left-aligned: its centre sits kCellPadding plus half its width from the cell's
      // left edge.
      write_label(svg, cell, {x + kCellPadding + cell.width / 2, y + e.row_height / 2}, colour);
      x += w;
    }
    y += e.row_height;
  }
}

// Draws the cardinality symbol at `tip` (on the table's outline), pointing back along `inward`.
void draw_end(SvgWriter& svg, Cardinality cardinality, Point tip, Point inward, std::string_view colour) {
  // A unit vector from the tip along the line's first segment away from the table. at(along, side)
  // maps a distance along that line and a perpendicular offset to page coordinates.
  double dx = inward.x - tip.x, dy = inward.y - tip.y;
  const double length = std::hypot(dx, dy);
  // A zero-length first segment has no direction, so no marker is drawn.
  if (length < 1e-6) return;
  dx /= length, dy /= length;
  const auto at = [&](double along, double side) { return Point{tip.x + dx * along - dy * side, tip.y + dy * along + dx * side}; };
  std::string d;
  const auto segment = [&](Point a, Point b) {
    d += 'M';
    SvgWriter::append_number(d, a.x);
    d += ',';
    SvgWriter::append_number(d, a.y);
    d += 'L';
    SvgWriter::append_number(d, b.x);
    d += ',';
    SvgWriter::append_number(d, b.y);
  };
  if (cardinality == Cardinality::Parent) {
    // Mermaid's parent marker: a filled diamond along the line, its near point at the table.
    for (const Point p : {at(1, 0), at(9, -6), at(18, 0), at(9, 6)}) {
      d += d.empty() ? 'M' : 'L';
      SvgWriter::append_number(d, p.x);
      d += ',';
      SvgWriter::append_number(d, p.y);
    }
    d += 'Z';
    svg.start("path").attr("d", d).attr("fill", colour).attr("stroke", colour).attr("stroke-width", 1.0).end();
    return;
  }
  const bool many = cardinality == Cardinality::ZeroOrMore || cardinality == Cardinality::OneOrMore;
  const bool zero = cardinality == Cardinality::ZeroOrMore || cardinality == Cardinality::ZeroOrOne;
  // Many draws a crow's foot whose prongs meet 16 out and spread to ±8 at the outline; one draws a
  // bar at 6.
  if (many) {
    segment(at(16, 0), at(0, -8));
    segment(at(16, 0), at(0, 8));
  } else {
    segment(at(6, -8), at(6, 8));
  }
  // A required end adds a bar further out, at 20 after a crow's foot or 12 after a bar. For
  // example, ExactlyOne draws bars at 6 and 12.
  if (!zero) segment(at(many ? 20 : 12, -8), at(many ? 20 : 12, 8));
  svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", colour).attr("stroke-width", 1.2).end();
  if (zero) {
    // An optional end adds a white circle of radius 5 beyond the marks. For example, ZeroOrMore
    // draws a crow's foot plus a circle at 24.
    const Point c = at(many ? 24 : 18, 0);
    svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", 5.0).attr("fill", "#ffffff").attr("stroke", colour).end();
  }
}

}  // namespace

// Lines are drawn first so the tables cover their ends. Markers and labels come last so they sit
// on top of the tables.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_label(svg, scene.title, {scene.width / 2, 8 + scene.title.height / 2}, theme.title);
  for (const RelationshipShape& r : scene.relationships) {
    // A path needs two points to give the markers a direction, so shorter ones are skipped in both
    // passes.
    if (r.path.size() < 2) continue;
    svg.start("path").attr("d", SvgWriter::bezier_path(r.path)).attr("fill", "none").attr("stroke", theme.line).attr("stroke-width", 1.0);
    if (!r.identifying) svg.attr("stroke-dasharray", "8,8");
    svg.end();
  }
  for (const EntityShape& e : scene.entities) draw_entity(svg, e, theme);
  for (const RelationshipShape& r : scene.relationships) {
    if (r.path.size() < 2) continue;
    draw_end(svg, r.first_cardinality, r.path.front(), r.path[1], theme.line);
    draw_end(svg, r.second_cardinality, r.path.back(), r.path[r.path.size() - 2], theme.line);
    if (r.label.empty()) continue;
    // The label background is 2 pixels wider than the text on each side and 80% opaque, so the
    // line shows faintly behind it.
    svg.start("rect").attr("x", r.label_center.x - r.label.width / 2 - 2).attr("y", r.label_center.y - r.label.height / 2)
        .attr("width", r.label.width + 4).attr("height", r.label.height).attr("fill", theme.edge_label_background)
        .attr("fill-opacity", 0.8).end();
    write_label(svg, r.label, r.label_center, theme.text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::er
