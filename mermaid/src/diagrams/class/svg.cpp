// Draws a laid-out class diagram in Mermaid's default look: lavender boxes split into name,
// attribute and method compartments, relation lines with UML ends, yellow notes.
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::class_diagram {
namespace {

// Left inset of attribute and method text from the box edge.
constexpr double kPadding = 10;

// Only font-weight and font-style reach the text; the other style keys go to the box or the text
// colour.
std::string text_css(const StyleMap& style) {
  std::string css;
  if (auto weight = style.find("font-weight"); weight != style.end()) css += "font-weight:" + weight->second + ";";
  if (auto slant = style.find("font-style"); slant != style.end()) css += "font-style:" + slant->second + ";";
  return css;
}

// write_label takes a centre, so left-aligned text is centred half its width right of `left`: a
// label 80 wide at left 110 is centred at x 150.
void write_left(SvgWriter& svg, const Label& label, double left, double top, std::string_view colour, const std::string& css) {
  write_label(svg, label, {left + label.width / 2, top + label.height / 2}, colour, css);
}

// The class style's fill, stroke, stroke-width, stroke-dasharray and color override the theme.
// Annotations and the name stack from 8 below the top; each compartment's lines start 4 below its
// divider.
void draw_class(SvgWriter& svg, const ClassShape& shape, const theme::Theme& theme) {
  const Box& b = shape.box;
  const std::string_view stroke = style_or(shape.style, "stroke", theme.node_stroke);
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height)
      .attr("fill", style_or(shape.style, "fill", theme.node_fill)).attr("stroke", stroke)
      .attr("stroke-width", style_or(shape.style, "stroke-width", "1"));
  if (auto dashes = shape.style.find("stroke-dasharray"); dashes != shape.style.end()) svg.attr("stroke-dasharray", dashes->second);
  svg.end();
  const std::string_view colour = style_or(shape.style, "color", theme.text);
  const std::string css = text_css(shape.style);
  double y = b.y + 8;
  for (const Label& annotation : shape.annotations) {
    write_label(svg, annotation, {b.center_x(), y + annotation.height / 2}, colour, css);
    y += annotation.height;
  }
  write_label(svg, shape.name, {b.center_x(), y + shape.name.height / 2}, colour, css);
  // Both dividers are always drawn, at the y values the layout gave.
  for (double line_y : {shape.header_bottom, shape.attributes_bottom}) {
    svg.start("line").attr("x1", b.x).attr("y1", line_y).attr("x2", b.x + b.width).attr("y2", line_y).attr("stroke", stroke).end();
  }
  y = shape.header_bottom + 4;
  for (const Label& l : shape.attributes) {
    write_left(svg, l, b.x + kPadding, y, colour, css);
    y += l.height;
  }
  y = shape.attributes_bottom + 4;
  for (const Label& l : shape.methods) {
    write_left(svg, l, b.x + kPadding, y, colour, css);
    y += l.height;
  }
}

// One relation end drawn from `base` (where the line stops) to `tip` (the class outline).
void draw_end(SvgWriter& svg, End end, Point base, Point tip, std::string_view line_colour, std::string_view background) {
  if (end == End::None) return;
  double dx = tip.x - base.x, dy = tip.y - base.y;
  const double length = std::hypot(dx, dy);
  // A zero-length end has no direction and would divide by zero below.
  if (length < 1e-6) return;
  dx /= length, dy /= length;
  const auto at = [&](double forward, double side) { return Point{base.x + dx * forward - dy * side, base.y + dy * forward + dx * side}; };
  switch (end) {
    case End::Triangle:
      svg.start("polygon").attr("points", SvgWriter::points({tip, at(0, 8), at(0, -8)}))
          .attr("fill", background).attr("stroke", line_colour).end();
      break;
    case End::FilledDiamond:
    case End::HollowDiamond:
      // The diamond spans base to tip and is 12 wide at its middle.
      svg.start("polygon").attr("points", SvgWriter::points({tip, at(length / 2, 6), base, at(length / 2, -6)}))
          .attr("fill", end == End::FilledDiamond ? line_colour : background).attr("stroke", line_colour).end();
      break;
    case End::Arrow:
      svg.start("polygon").attr("points", SvgWriter::points({tip, at(0, 5), at(0, -5)})).attr("fill", line_colour).attr("stroke", line_colour).end();
      break;
    case End::Lollipop: {
      // The circle's diameter is the base-to-tip distance.
      const Point center = at(length / 2, 0);
      svg.start("circle").attr("cx", center.x).attr("cy", center.y).attr("r", length / 2)
          .attr("fill", background).attr("stroke", line_colour).end();
      break;
    }
    case End::None:
      break;
  }
}

void draw_relation(SvgWriter& svg, const RelationShape& r, const theme::Theme& theme) {
  if (r.path.empty()) return;
  svg.start("path").attr("d", SvgWriter::bezier_path(r.path)).attr("fill", "none").attr("stroke", theme.line).attr("stroke-width", 1.0);
  if (r.dashed) svg.attr("stroke-dasharray", "3,3");
  svg.end();
  // Hollow ends are filled white whatever the theme.
  draw_end(svg, r.from_end, r.from_base, r.from_tip, theme.line, "#ffffff");
  draw_end(svg, r.to_end, r.to_base, r.to_tip, theme.line, "#ffffff");
  if (!r.label.empty()) {
    // The label background is 2 wider on each side than the text and 80% opaque.
    svg.start("rect").attr("x", r.label_center.x - r.label.width / 2 - 2).attr("y", r.label_center.y - r.label.height / 2)
        .attr("width", r.label.width + 4).attr("height", r.label.height).attr("fill", theme.edge_label_background).attr("fill-opacity", 0.8).end();
    write_label(svg, r.label, r.label_center, theme.text);
  }
  write_label(svg, r.from_cardinality, r.from_cardinality_at, theme.text);
  write_label(svg, r.to_cardinality, r.to_cardinality_at, theme.text);
}

}  // namespace

// Later elements paint over earlier ones: namespaces, then note links, relations, class boxes, and
// notes last on top.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_label(svg, scene.title, {scene.width / 2, 8 + scene.title.height / 2}, theme.title);
  for (const NamespaceShape& ns : scene.namespaces) {
    svg.start("rect").attr("x", ns.box.x).attr("y", ns.box.y).attr("width", ns.box.width).attr("height", ns.box.height)
        .attr("rx", 5.0).attr("fill", theme.cluster_fill).attr("stroke", theme.cluster_stroke).end();
    write_label(svg, ns.title, {ns.box.center_x(), ns.box.y + 5 + ns.title.height / 2}, theme.text);
  }
  for (const NoteShape& note : scene.notes) {
    if (note.link.empty()) continue;
    svg.start("path").attr("d", SvgWriter::bezier_path(note.link)).attr("fill", "none").attr("stroke", theme.line)
        .attr("stroke-dasharray", "2,2").end();
  }
  for (const RelationShape& r : scene.relations) draw_relation(svg, r, theme);
  for (const ClassShape& c : scene.classes) draw_class(svg, c, theme);
  // Only the theme named "default" gets yellow notes; other themes use the namespace fill.
  const bool plain = theme.name == "default";
  for (const NoteShape& note : scene.notes) {
    svg.start("rect").attr("x", note.box.x).attr("y", note.box.y).attr("width", note.box.width).attr("height", note.box.height)
        .attr("fill", plain ? std::string_view("#fff5ad") : theme.cluster_fill).attr("stroke", theme.cluster_stroke).end();
    write_label(svg, note.text, {note.box.center_x(), note.box.center_y()}, theme.text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::class_diagram
