// Draws a laid-out user journey in Mermaid's look: pastel section bands and task boxes with grey
// borders, coloured actor dots, a thick black time arrow, dashed drop lines and cream faces that
// smile, frown or stay level with the score.
#include <string>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::journey {
namespace {

// One grey serves for box borders, legend names, eyes, mouths and the drop lines.
constexpr std::string_view kGrey = "#666";
constexpr double kFaceRadius = 15;
constexpr double kMouthRadius = 7.2;

// Shared by section bands and task boxes: 3-pixel rounded corners and a grey border, with only the
// fill varying.
void write_box(SvgWriter& svg, const Box& box, std::string_view fill) {
  svg.start("rect")
      .attr("x", box.x)
      .attr("y", box.y)
      .attr("width", box.width)
      .attr("height", box.height)
      .attr("rx", 3.0)
      .attr("fill", fill)
      .attr("stroke", kGrey)
      .end();
}

// Builds an arc from 7.2 px left of centre to 7.2 px right of it. The radius equals half that
// chord, so the arc is a half circle, and the sweep flag picks which half. For a happy face at
// (100,300) this gives `M92.8,302A7.2,7.2 0 0 0 107.2,302`.
std::string mouth(Point face, Mood mood) {
  std::string d;
  const auto point = [&](double x, double y) {
    SvgWriter::append_number(d, x);
    d += ',';
    SvgWriter::append_number(d, y);
  };
  // A smile is the lower half of a small circle below the eyes, a frown the upper half lower down.
  const double y = face.y + (mood == Mood::Happy ? 2 : 7);
  d += 'M';
  point(face.x - kMouthRadius, y);
  // These arc radii are written out literally and must match kMouthRadius.
  d += "A7.2,7.2 0 0 ";
  // With y pointing down, sweep 0 runs under the chord (a smile) and sweep 1 runs over it (a
  // frown).
  d += mood == Mood::Happy ? '0' : '1';
  d += ' ';
  point(face.x + kMouthRadius, y);
  return d;
}

void write_face(SvgWriter& svg, Point face, Mood mood) {
  svg.start("circle").attr("cx", face.x).attr("cy", face.y).attr("r", kFaceRadius).attr("fill", "#FFF8DC")
      .attr("stroke", "#999").attr("stroke-width", 2.0).end();
  // The eyes sit a third of the radius to each side and above the centre: 5 px each way for radius
  // 15.
  for (double side : {-1.0, 1.0}) {
    svg.start("circle").attr("cx", face.x + side * kFaceRadius / 3).attr("cy", face.y - kFaceRadius / 3)
        .attr("r", 1.5).attr("fill", kGrey).attr("stroke", kGrey).attr("stroke-width", 2.0).end();
  }
  // A neutral face gets a straight 10-pixel mouth 7 px below the centre instead of an arc.
  if (mood == Mood::Neutral) {
    svg.start("line").attr("x1", face.x - 5).attr("y1", face.y + 7).attr("x2", face.x + 5).attr("y2", face.y + 7)
        .attr("stroke", kGrey).attr("stroke-width", 1.0).end();
    return;
  }
  svg.start("path").attr("d", mouth(face, mood)).attr("fill", "none").attr("stroke", kGrey).attr("stroke-width", 1.5).end();
}

}  // namespace

std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  svg.start("defs");
  // `userSpaceOnUse` keeps the arrowhead 12 px wide whatever the line's stroke width. refX 5 puts
  // the head's middle, not its tip, on the line's end.
  svg.start("marker").attr("id", "journey-arrowhead").attr("viewBox", "0 0 10 10").attr("refX", 5.0).attr("refY", 5.0)
      .attr("markerUnits", "userSpaceOnUse").attr("markerWidth", 12.0).attr("markerHeight", 12.0).attr("orient", "auto");
  svg.start("path").attr("d", "M0,0L10,5L0,10z").attr("fill", "black").end();
  // These two ends close the marker, then `defs`.
  svg.end();
  svg.end();
  for (const LegendRow& row : scene.legend) {
    svg.start("circle").attr("cx", row.dot.x).attr("cy", row.dot.y).attr("r", 7.0).attr("fill", row.colour)
        .attr("stroke", "#000").end();
    write_label(svg, row.name, row.name_at, kGrey);
  }
  for (const Band& band : scene.sections) {
    write_box(svg, band.box, band.fill);
    write_label(svg, band.label, {band.box.center_x(), band.box.center_y()}, theme.text);
  }
  // Per task, the drop line is drawn first so the face and box cover it, then the dots on the
  // box's top edge, then the label on top.
  for (const TaskShape& task : scene.tasks) {
    svg.start("line").attr("x1", task.box.center_x()).attr("y1", task.box.y).attr("x2", task.box.center_x())
        .attr("y2", task.line_bottom).attr("stroke", kGrey).attr("stroke-width", 1.0).attr("stroke-dasharray", "4 2").end();
    write_face(svg, task.face, task.mood);
    write_box(svg, task.box, task.fill);
    for (const auto& [at, colour] : task.dots) {
      svg.start("circle").attr("cx", at.x).attr("cy", at.y).attr("r", 7.0).attr("fill", colour).attr("stroke", "#000").end();
    }
    write_label(svg, task.label, {task.box.center_x(), task.box.center_y()}, theme.text);
  }
  // The line stops 4 px short of `arrow_to` because the marker is anchored at its middle.
  svg.start("line").attr("x1", scene.arrow_from.x).attr("y1", scene.arrow_from.y).attr("x2", scene.arrow_to.x - 4)
      .attr("y2", scene.arrow_to.y).attr("stroke", "black").attr("stroke-width", 4.0)
      .attr("marker-end", "url(#journey-arrowhead)").end();
  // `title_at` is the title's left end, so its centre for `write_label` lies half its width to the
  // right.
  write_label(svg, scene.title, {scene.title_at.x + scene.title.width / 2, scene.title_at.y}, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::journey
