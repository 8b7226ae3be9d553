// Draws a laid-out Git graph in Mermaid's look: dotted lanes with coloured name boxes, 8-pixel
// round-capped links, bullets per commit kind, translucent commit labels and tag flags.
#include "../draw/page.hpp"
#include "../draw/svg_writer.hpp"
#include "scene.hpp"

namespace quillo::mermaid::git {
namespace {

// Builds the transform attribute text: the translate part only for a nonzero shift, the rotate
// part only for a nonzero angle, separated by a space when both occur. A turn with dx 5, dy 0 and
// angle 90 about (1, 2) gives translate(5,0) followed by rotate(90,1,2), while one with only an
// angle gives the rotate part alone.
std::string transform_of(const Turn& turn) {
  std::string out;
  if (turn.dx != 0 || turn.dy != 0) {
    out += "translate(";
    SvgWriter::append_number(out, turn.dx);
    out += ',';
    SvgWriter::append_number(out, turn.dy);
    out += ')';
  }
  if (turn.angle != 0) {
    if (!out.empty()) out += ' ';
    out += "rotate(";
    SvgWriter::append_number(out, turn.angle);
    out += ',';
    SvgWriter::append_number(out, turn.cx);
    out += ',';
    SvgWriter::append_number(out, turn.cy);
    out += ')';
  }
  return out;
}

// Adds the attribute to the element whose start tag is still open, so callers use it after the
// other attributes and before text or end; an identity turn adds nothing.
void with_turn(SvgWriter& svg, const Turn& turn) {
  if (!turn.identity()) svg.attr("transform", transform_of(turn));
}

// Empty labels write nothing. The runs of every line are joined into one string and drawn as a
// single text element at the baseline start, with the label's font size and the given colour; the
// text's own turn is applied to it.
void write_text(SvgWriter& svg, const Text& text, std::string_view colour) {
  if (text.label.empty()) return;
  std::string content;
  for (const TextLine& line : text.label.lines) {
    for (const TextRun& run : line.runs) content += run.text;
  }
  svg.start("text")
      .attr("x", text.start.x)
      .attr("y", text.start.y)
      .attr("xml:space", "preserve")
      .attr("font-size", text.label.font_size)
      .attr("fill", colour);
  with_turn(svg, text.turn);
  svg.text(content).end();
}

// Highlight commits get two concentric squares, 20 pixels in the lane's highlight colour and 12
// pixels in the inner colour. Cherry-picks get their own 10-radius circle with marks and return
// early. Every other kind gets the lane-coloured 10-radius disc, and merge and reverse then add
// their centre on top of it.
void write_bullet(SvgWriter& svg, const CommitShape& commit, const Palette& palette) {
  const Point c = commit.center;
  const std::string& colour = palette.lane[commit.colour];
  switch (commit.glyph) {
    case CommitKind::Highlight:
      svg.start("rect").attr("x", c.x - 10).attr("y", c.y - 10).attr("width", 20.0).attr("height", 20.0);
      svg.attr("fill", palette.highlight[commit.colour]).attr("stroke", palette.highlight[commit.colour]).end();
      svg.start("rect").attr("x", c.x - 6).attr("y", c.y - 6).attr("width", 12.0).attr("height", 12.0);
      svg.attr("fill", palette.inner).attr("stroke", palette.inner).end();
      return;
    case CommitKind::CherryPick:
      svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", 10.0).attr("fill", palette.cherry_pick).end();
      // Two dots 3 pixels either side of the centre and 2 below it, then two strokes from just
      // under each dot up to a point 5 above the centre.
      for (double side : {-3.0, 3.0}) {
        svg.start("circle").attr("cx", c.x + side).attr("cy", c.y + 2).attr("r", 2.75);
        svg.attr("fill", palette.cherry_pick_mark).end();
      }
      for (double side : {3.0, -3.0}) {
        svg.start("line").attr("x1", c.x + side).attr("y1", c.y + 1).attr("x2", c.x).attr("y2", c.y - 5);
        svg.attr("stroke", palette.cherry_pick_mark).end();
      }
      return;
    default:
      break;
  }
  svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", 10.0).attr("fill", colour).attr("stroke", colour).end();
  if (commit.glyph == CommitKind::Merge) {
    svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", 6.0);
    svg.attr("fill", palette.inner).attr("stroke", palette.inner).end();
  } else if (commit.glyph == CommitKind::Reverse) {
    // A cross made of the two diagonals of a 10-pixel square round the centre, from (-5,-5) to
    // (5,5) and from (-5,5) to (5,-5), drawn as two subpaths of one path.
    std::string d = "M";
    const auto point = [&](double x, double y) {
      SvgWriter::append_number(d, x);
      d += ',';
      SvgWriter::append_number(d, y);
    };
    point(c.x - 5, c.y - 5);
    d += 'L';
    point(c.x + 5, c.y + 5);
    d += 'M';
    point(c.x - 5, c.y + 5);
    d += 'L';
    point(c.x + 5, c.y - 5);
    svg.start("path").attr("d", d).attr("fill", palette.inner).attr("stroke", palette.inner).attr("stroke-width", 3.0);
    svg.end();
  }
}

}  // namespace

// Elements are written in painting order: lanes, links, bullets, then labels and tags, then the
// title. Each later group covers the earlier ones where they overlap.
std::string write_svg(const Scene& scene, const theme::Theme& /*theme*/) {
  const Palette& palette = scene.palette;
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // Everything is drawn inside one group shifted by the scene offset. The scene's coordinates can
  // be negative, because labels lie left of or above the main lane at 0.
  std::string shift = "translate(";
  SvgWriter::append_number(shift, scene.offset.x);
  shift += ',';
  SvgWriter::append_number(shift, scene.offset.y);
  shift += ')';
  svg.start("g").attr("transform", shift);

  for (const Lane& lane : scene.lanes) {
    svg.start("line")
        .attr("x1", lane.line_from.x)
        .attr("y1", lane.line_from.y)
        .attr("x2", lane.line_to.x)
        .attr("y2", lane.line_to.y)
        .attr("stroke", palette.lane_line)
        .attr("stroke-width", 1.0)
        .attr("stroke-dasharray", "2")
        .end();
    // The lane's name box has 4-pixel rounded corners and is filled with the lane colour. The name
    // is drawn over it in that lane's branch-label colour.
    svg.start("rect")
        .attr("x", lane.box.x)
        .attr("y", lane.box.y)
        .attr("width", lane.box.width)
        .attr("height", lane.box.height)
        .attr("rx", 4.0)
        .attr("ry", 4.0)
        .attr("fill", palette.lane[lane.colour])
        .end();
    write_text(svg, lane.name, palette.branch_label[lane.colour]);
  }

  // Links come after the lanes so they cover the dotted lane lines; with an 8-pixel width and
  // round caps, their ends reach under the commit bullets.
  for (const Link& link : scene.links) {
    svg.start("path")
        .attr("d", link.path)
        .attr("fill", "none")
        .attr("stroke", palette.lane[link.colour])
        .attr("stroke-width", 8.0)
        .attr("stroke-linecap", "round")
        .end();
  }

  // All bullets are drawn in a pass of their own before any label or tag, so no neighbour's bullet
  // is painted over a commit's label.
  for (const CommitShape& commit : scene.commits) write_bullet(svg, commit, palette);

  for (const CommitShape& commit : scene.commits) {
    if (commit.labelled) {
      svg.start("rect")
          .attr("x", commit.label_box.x)
          .attr("y", commit.label_box.y)
          .attr("width", commit.label_box.width)
          .attr("height", commit.label_box.height)
          .attr("fill", palette.commit_label_background)
          // fill-opacity, not opacity: librsvg draws an element with `opacity` through a
          // scratch surface as large as the whole picture, which costs a wide graph seconds.
          .attr("fill-opacity", 0.5);
      // The turn goes on the box's rect before the tag closes. The label text receives its own
      // turn in write_text.
      with_turn(svg, commit.label_turn);
      svg.end();
      write_text(svg, commit.label, palette.commit_label);
    }
    for (const Tag& tag : commit.tags) {
      svg.start("polygon")
          .attr("points", SvgWriter::points(tag.outline))
          .attr("fill", palette.tag_label_background)
          .attr("stroke", palette.tag_label_border);
      with_turn(svg, tag.turn);
      svg.end();
      // The tag's 1.5-radius hole takes the same turn as the outline, so the two rotate together.
      svg.start("circle").attr("cx", tag.hole.x).attr("cy", tag.hole.y).attr("r", 1.5).attr("fill", palette.text);
      with_turn(svg, tag.turn);
      svg.end();
      write_text(svg, tag.text, palette.tag_label);
    }
  }

  if (!scene.title.empty()) {
    // The title is stored by the centre of its baseline, so its start moves left by half its
    // width: a title 80 wide centred at x 100 starts at 60. The default turn leaves it unrotated.
    Text title{scene.title, {scene.title_at.x - scene.title.width / 2, scene.title_at.y}, {}};
    write_text(svg, title, palette.text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::git
