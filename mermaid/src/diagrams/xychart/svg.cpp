// Draws a laid-out XY chart as Mermaid does: a background, bars without outlines, lines of
// width 2, then the axes.
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::xychart {
namespace {

// Middle breaks out to the final return, so the function returns on every enum value.
std::string_view anchor_name(Anchor anchor) {
  switch (anchor) {
    case Anchor::Start: return "start";
    case Anchor::End: return "end";
    case Anchor::Middle: break;
  }
  return "middle";
}

// Rotated text is translated to `at` and then rotated, so its x is 0 and the baseline shift runs
// along the turned y-axis. Unrotated text just adds the shift to y.
void write_text(SvgWriter& svg, const TextMark& mark) {
  svg.start("text");
  if (mark.rotation != 0) {
    std::string transform = "translate(";
    SvgWriter::append_number(transform, mark.at.x);
    transform += ',';
    SvgWriter::append_number(transform, mark.at.y);
    transform += ") rotate(";
    SvgWriter::append_number(transform, mark.rotation);
    transform += ')';
    svg.attr("transform", transform).attr("x", 0.0).attr("y", mark.baseline_shift);
  } else {
    svg.attr("x", mark.at.x).attr("y", mark.at.y + mark.baseline_shift);
  }
  svg.attr("text-anchor", anchor_name(mark.anchor))
      .attr("font-size", mark.font_size)
      .attr("fill", mark.colour)
      .attr("xml:space", "preserve")
      .text(mark.text)
      .end();
}

}  // namespace

// The order of drawing decides what lies on top: background, then one group per series (bars,
// line, labels), then axis strokes, then the title and axis texts.
std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  svg.start("rect").attr("width", scene.width).attr("height", scene.height).attr("fill", scene.background).end();
  for (const SeriesShape& series : scene.series) {
    svg.start("g");
    for (const Box& bar : series.bars) {
      // Bars with zero, negative or NaN size are skipped; the negated test also catches NaN.
      if (!(bar.width > 0 && bar.height > 0)) continue;
      svg.start("rect")
          .attr("x", bar.x)
          .attr("y", bar.y)
          .attr("width", bar.width)
          .attr("height", bar.height)
          .attr("fill", series.colour)
          .end();
    }
    // Two or more points become one path, for example "M10,20L30,40".
    if (series.points.size() > 1) {
      std::string d;
      for (std::size_t i = 0; i < series.points.size(); ++i) {
        d += i == 0 ? 'M' : 'L';
        SvgWriter::append_number(d, series.points[i].x);
        d += ',';
        SvgWriter::append_number(d, series.points[i].y);
      }
      svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", series.colour).attr("stroke-width", 2.0).end();
    } else if (series.points.size() == 1) {
      // One value draws no line in Mermaid; a dot keeps it visible.
      svg.start("circle")
          .attr("cx", series.points[0].x)
          .attr("cy", series.points[0].y)
          .attr("r", 2.0)
          .attr("fill", series.colour)
          .end();
    }
    for (const TextMark& label : series.labels) write_text(svg, label);
    svg.end();
  }
  for (const Stroke& stroke : scene.strokes) {
    // Each stroke is a single path segment from `from` to `to`.
    svg.start("path")
        .attr("d", "M" + SvgWriter::points({stroke.from}) + "L" + SvgWriter::points({stroke.to}))
        .attr("stroke", stroke.colour)
        .attr("stroke-width", stroke.width)
        .end();
  }
  for (const TextMark& text : scene.texts) write_text(svg, text);
  return svg.finish();
}

}  // namespace quillo::mermaid::xychart
