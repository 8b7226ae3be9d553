// Draws a laid-out state diagram in Mermaid's default look: rounded lavender states, black
// start points and bull's-eye ends, bars for forks and joins, diamonds for choices, composite
// states as titled frames with dashed regions.
#include "../draw/markers.hpp"
#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::state {
namespace {

// Shared by the marker definitions and `marker_url`, so each arrow reference resolves to a marker
// written in this document.
constexpr std::string_view kMarkerPrefix = "state";
constexpr std::string_view kPointColour = "#333333";
constexpr std::string_view kRegionFill = "#f0f0f0";

// Opens a `rect` and leaves it open, so callers can add attributes before calling `end()`. A
// radius of 0 gives square corners.
void box(SvgWriter& svg, const Box& b, std::string_view fill, std::string_view stroke, double radius) {
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height);
  if (radius > 0) svg.attr("rx", radius).attr("ry", radius);
  svg.attr("fill", fill).attr("stroke", stroke);
}

// Style entries override the theme's fill, stroke and text colour. Start, end, fork and join
// points use fixed colours instead.
void draw_state(SvgWriter& svg, const StateShape& s, const theme::Theme& theme) {
  const Box& b = s.box;
  const std::string_view fill = style_or(s.style, "fill", theme.node_fill);
  const std::string_view stroke = style_or(s.style, "stroke", theme.node_stroke);
  switch (s.kind) {
    case StateKind::Normal: {
      box(svg, b, fill, stroke, 5);
      // A stroke width of 1 is used unless the style sets one.
      svg.attr("stroke-width", style_or(s.style, "stroke-width", "1"));
      if (auto dashes = s.style.find("stroke-dasharray"); dashes != s.style.end()) svg.attr("stroke-dasharray", dashes->second);
      svg.end();
      std::string css;
      // Weight and slant reach the label as an inline CSS string, for example "font-weight:bold;".
      if (auto weight = s.style.find("font-weight"); weight != s.style.end()) css += "font-weight:" + weight->second + ";";
      if (auto slant = s.style.find("font-style"); slant != s.style.end()) css += "font-style:" + slant->second + ";";
      write_label(svg, s.label, {b.center_x(), b.center_y()}, style_or(s.style, "color", theme.text), css);
      break;
    }
    case StateKind::Start:
      svg.start("circle").attr("cx", b.center_x()).attr("cy", b.center_y()).attr("r", b.width / 2).attr("fill", kPointColour).end();
      break;
    case StateKind::End:
      svg.start("circle").attr("cx", b.center_x()).attr("cy", b.center_y()).attr("r", b.width / 2)
          .attr("fill", "#ffffff").attr("stroke", kPointColour).attr("stroke-width", 1.5).end();
      // The bull's-eye is a white ring with a disc 3 pixels smaller in radius drawn on top.
      svg.start("circle").attr("cx", b.center_x()).attr("cy", b.center_y()).attr("r", b.width / 2 - 3)
          .attr("fill", theme.node_stroke).end();
      break;
    case StateKind::Fork:
    case StateKind::Join:
      box(svg, b, kPointColour, kPointColour, 2);
      svg.end();
      break;
    case StateKind::Choice:
      // Diamond corners run from the top centre, to the right middle, the bottom centre and the
      // left middle.
      svg.start("polygon")
          .attr("points", SvgWriter::points({{b.center_x(), b.y}, {b.x + b.width, b.center_y()}, {b.center_x(), b.y + b.height}, {b.x, b.center_y()}}))
          .attr("fill", fill).attr("stroke", stroke).end();
      break;
  }
}

// The frame, a title bar `title_height` tall and a separator line are drawn first. The dashed
// regions come afterwards and so cover the frame's body.
void draw_composite(SvgWriter& svg, const CompositeShape& c, const theme::Theme& theme) {
  const std::string_view stroke = style_or(c.style, "stroke", theme.node_stroke);
  box(svg, c.box, style_or(c.style, "fill", "#ffffff"), stroke, 5);
  svg.end();
  const Box title{c.box.x, c.box.y, c.box.width, c.title_height};
  box(svg, title, theme.node_fill, stroke, 5);
  svg.end();
  svg.start("line").attr("x1", c.box.x).attr("y1", c.box.y + c.title_height).attr("x2", c.box.x + c.box.width)
      .attr("y2", c.box.y + c.title_height).attr("stroke", stroke).end();
  write_label(svg, c.title, {title.center_x(), title.center_y()}, style_or(c.style, "color", theme.text));
  for (const Box& region : c.regions) {
    box(svg, region, kRegionFill, stroke, 0);
    svg.attr("stroke-dasharray", "5,5").end();
  }
}

}  // namespace

// Drawing order sets the stacking. Composites are at the back, then note links and transitions,
// then states over the line ends, then notes, and last the transition labels on their own
// background so lines never cross their text.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_marker_defs(svg, kMarkerPrefix, theme.line);
  // The title is centred 8 pixels below the top of the page.
  write_label(svg, scene.title, {scene.width / 2, 8 + scene.title.height / 2}, theme.title);
  for (const CompositeShape& c : scene.composites) draw_composite(svg, c, theme);
  for (const NoteShape& note : scene.notes) {
    // A note without a link path gets no connecting line.
    if (note.link.empty()) continue;
    svg.start("path").attr("d", SvgWriter::bezier_path(note.link)).attr("fill", "none").attr("stroke", theme.line)
        .attr("stroke-dasharray", "2,2").end();
  }
  for (const TransitionShape& t : scene.transitions) {
    if (t.path.empty()) continue;
    svg.start("path").attr("d", SvgWriter::bezier_path(t.path)).attr("fill", "none").attr("stroke", theme.line)
        .attr("stroke-width", 1.0).attr("marker-end", marker_url(kMarkerPrefix, ArrowHead::Point, true)).end();
  }
  for (const StateShape& s : scene.states) draw_state(svg, s, theme);
  // Only the theme named "default" gives notes the yellow fill; every other theme uses its cluster
  // fill.
  const bool plain = theme.name == "default";
  for (const NoteShape& note : scene.notes) {
    box(svg, note.box, plain ? std::string_view("#fff5ad") : theme.cluster_fill, theme.cluster_stroke, 0);
    svg.end();
    write_label(svg, note.text, {note.box.center_x(), note.box.center_y()}, theme.text);
  }
  for (const TransitionShape& t : scene.transitions) {
    if (t.label.empty()) continue;
    // The background is 2 pixels wider than the label on each side and exactly as tall.
    svg.start("rect").attr("x", t.label_center.x - t.label.width / 2 - 2).attr("y", t.label_center.y - t.label.height / 2)
        .attr("width", t.label.width + 4).attr("height", t.label.height).attr("fill", theme.edge_label_background).end();
    write_label(svg, t.label, t.label_center, theme.text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::state
