// Draws a laid-out Gantt chart in Mermaid's default look: tinted section bands, lavender task
// bars (grey when done, pale when active, red when critical), diamonds for milestones, a grid
// with dates below.
#include "../common/page.hpp"
#include "../common/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::gantt {
namespace {

struct BarColours {
  std::string_view fill, stroke, text;
};

// Later checks override earlier ones: a bar that is both active and done takes the grey done fill
// with black text. Critical changes only the stroke, to pale red, and fills red only when the bar
// is neither active nor done. For example, critical and done gives a grey fill, a #ff8888 stroke
// and black text.
BarColours colours(const BarShape& bar) {
  std::string_view fill = "#8a90dd", stroke = "#534fbc", text = "#ffffff";
  if (bar.active) fill = "#bfc7ff", text = "#000000";
  if (bar.done) fill = "#d3d3d3", stroke = "#808080", text = "#000000";
  if (bar.critical) {
    stroke = "#ff8888";
    if (!bar.active && !bar.done) fill = "#ff0000";
  }
  return {fill, stroke, text};
}

// Mermaid's four section styles, drawn at its 0.2 section opacity; white ones are left out.
void band(SvgWriter& svg, const Band& b) {
  // Odd styles (1 and 3) draw nothing. Style 0 is blue at 0.1 opacity and style 2 is yellow at
  // 0.2.
  if (b.style % 2 == 1) return;
  svg.start("rect").attr("x", b.box.x).attr("y", b.box.y).attr("width", b.box.width).attr("height", b.box.height)
      .attr("fill", b.style == 0 ? "#6666ff" : "#fff400").attr("fill-opacity", b.style == 0 ? 0.1 : 0.2).end();
}

}  // namespace

// Drawing order is painter's order: bands, excluded days, grid lines with their dates, section
// titles, bars and markers, then the title last. Each layer therefore covers the ones before it.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  for (const Band& b : scene.bands) band(svg, b);
  for (const Box& day : scene.excluded) {
    svg.start("rect").attr("x", day.x).attr("y", day.y).attr("width", day.width).attr("height", day.height).attr("fill", "#eeeeee").end();
  }
  for (const Tick& tick : scene.ticks) {
    svg.start("line").attr("x1", tick.x).attr("y1", scene.grid_top).attr("x2", tick.x).attr("y2", scene.grid_bottom)
        .attr("stroke", "#999999").attr("stroke-width", 0.8).end();
    // Each date is centred on its grid line, 15 px below the grid's bottom.
    write_label(svg, tick.text, {tick.x, scene.grid_bottom + 15}, theme.text);
  }
  for (const SectionTitle& s : scene.sections) write_label(svg, s.label, s.center, theme.text);
  for (const BarShape& bar : scene.bars) {
    const BarColours c = colours(bar);
    if (bar.milestone) {
      const Box& b = bar.box;
      // The diamond's half-diagonal is three-eighths of the box width, so a 20-wide box gives
      // corners 7.5 px from its centre.
      const double half = b.width / 2 * 0.75;
      svg.start("polygon")
          .attr("points", SvgWriter::points({{b.center_x(), b.center_y() - half}, {b.center_x() + half, b.center_y()},
                                             {b.center_x(), b.center_y() + half}, {b.center_x() - half, b.center_y()}}))
          .attr("fill", c.fill).attr("stroke", c.stroke).attr("stroke-width", 2.0).end();
    } else {
      svg.start("rect").attr("x", bar.box.x).attr("y", bar.box.y).attr("width", bar.box.width).attr("height", bar.box.height)
          .attr("rx", 3.0).attr("ry", 3.0).attr("fill", c.fill).attr("stroke", c.stroke).attr("stroke-width", 2.0).end();
    }
    const bool inside = bar.place == TextPlace::Inside;
    // Text placed outside the bar stands on the background rather than the fill, so it is always
    // black. Milestone labels are italic.
    write_label(svg, bar.text, bar.text_center, inside ? c.text : std::string_view("#000000"),
                bar.milestone ? "font-style:italic" : "");
  }
  for (const Marker& m : scene.markers) {
    // Marker lines reach 20 px past the grid's bottom. Their labels sit 30 px below it, under the
    // dates, at `text_x` rather than at the line.
    svg.start("line").attr("x1", m.x).attr("y1", scene.grid_top).attr("x2", m.x).attr("y2", scene.grid_bottom + 20)
        .attr("stroke", "#534fbc").attr("stroke-width", 2.0).end();
    write_label(svg, m.text, {m.text_x, scene.grid_bottom + 30}, theme.text);
  }
  write_label(svg, scene.title, scene.title_center, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::gantt
