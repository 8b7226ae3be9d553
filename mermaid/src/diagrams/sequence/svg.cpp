// Draws a laid-out sequence diagram in Mermaid's default look: lavender participant boxes,
// lifelines, dark message lines with Mermaid's arrowheads, yellow notes and dashed frames.
#include <string>

#include "../common/markers.hpp"
#include "../common/page.hpp"
#include "../common/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sequence {
namespace {

// Passed both to write_marker_defs and to marker_url, so the marker-end and marker-start
// references in message paths name the markers this file defines.
constexpr std::string_view kMarkerPrefix = "seq";

// The first six fields come from the theme and are filled in this order by colours_for. The
// activation colours are fixed defaults that no theme changes.
struct Colours {
  std::string_view actor_fill, actor_stroke, text, line, note_fill, note_stroke;
  std::string_view activation_fill = "#f4f4f4", activation_stroke = "#666";
};

// Participant colours come from the theme's node colours and note colours from its cluster
// colours. The "default" theme is the one exception: it fills notes with a fixed yellow but still
// takes the note stroke from cluster_stroke.
Colours colours_for(const theme::Theme& theme) {
  const bool plain = theme.name == "default";
  return {theme.node_fill, theme.node_stroke, theme.text, theme.line,
          plain ? std::string_view("#fff5ad") : theme.cluster_fill, theme.cluster_stroke};
}

// With the default radius of 0, no rx/ry attributes are written and the corners stay square.
void rect(SvgWriter& svg, const Box& box, std::string_view fill, std::string_view stroke, double radius = 0) {
  svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height);
  if (radius > 0) svg.attr("rx", radius).attr("ry", radius);
  svg.attr("fill", fill).attr("stroke", stroke).end();
}

// With empty `dashes`, the line is solid.
void line(SvgWriter& svg, Point a, Point b, std::string_view stroke, double width, std::string_view dashes = {}) {
  svg.start("line").attr("x1", a.x).attr("y1", a.y).attr("x2", b.x).attr("y2", b.y).attr("stroke", stroke).attr("stroke-width", width);
  if (!dashes.empty()) svg.attr("stroke-dasharray", dashes);
  svg.end();
}

void circle(SvgWriter& svg, Point c, double r, std::string_view fill, std::string_view stroke) {
  svg.start("circle").attr("cx", c.x).attr("cy", c.y).attr("r", r).attr("fill", fill).attr("stroke", stroke).attr("stroke-width", 2.0).end();
}

void path(SvgWriter& svg, const std::string& d, std::string_view fill, std::string_view stroke) {
  svg.start("path").attr("d", d).attr("fill", fill).attr("stroke", stroke).attr("stroke-width", 2.0).end();
}

// Appends an SVG arc command to `end` with radii `rx`, `ry`.
void arc(std::string& d, double rx, double ry, bool sweep, Point end) {
  d += 'A';
  SvgWriter::append_number(d, rx);
  d += ',';
  SvgWriter::append_number(d, ry);
  // The x-axis rotation and the large-arc flag are always 0. Only the sweep flag varies, and 1
  // draws the arc in the positive-angle direction.
  d += sweep ? " 0 0 1 " : " 0 0 0 ";
  SvgWriter::append_number(d, end.x);
  d += ',';
  SvgWriter::append_number(d, end.y);
}

// Writes each step as its command letter followed by "x,y", with no separator between steps, so a
// list of M/L steps becomes one path string.
std::string d_of(std::initializer_list<std::pair<char, Point>> steps) {
  std::string d;
  for (const auto& [command, p] : steps) {
    d += command;
    SvgWriter::append_number(d, p.x);
    d += ',';
    SvgWriter::append_number(d, p.y);
  }
  return d;
}

// The symbol of a figure participant, drawn in the top `kFigureHeight` pixels of `box`.
void figure(SvgWriter& svg, ParticipantKind kind, const Box& box, const Colours& c) {
  // Every offset is measured from the centre of the box's top edge. For Actor, the head circle has
  // radius 10 and is centred 11 down, so it spans y+1 to y+21. The body runs from 21 to 36, the
  // arms sit at 26 and the legs reach 48.
  const double x = box.center_x(), y = box.y;
  switch (kind) {
    case ParticipantKind::Actor:
      circle(svg, {x, y + 11}, 10, c.actor_fill, c.actor_stroke);
      path(svg, d_of({{'M', {x, y + 21}}, {'L', {x, y + 36}}, {'M', {x - 14, y + 26}}, {'L', {x + 14, y + 26}},
                      {'M', {x - 12, y + 48}}, {'L', {x, y + 36}}, {'L', {x + 12, y + 48}}}),
           "none", c.actor_stroke);
      break;
    case ParticipantKind::Boundary:
      // For Boundary, the circle is shifted 6 to the right. A vertical bar stands at x-18, and a
      // stub at the circle's centre height joins it; the stub ends at x-8, which is the circle's
      // left edge (x+6-14).
      circle(svg, {x + 6, y + 22}, 14, c.actor_fill, c.actor_stroke);
      path(svg, d_of({{'M', {x - 18, y + 8}}, {'L', {x - 18, y + 36}}, {'M', {x - 18, y + 22}}, {'L', {x - 8, y + 22}}}),
           "none", c.actor_stroke);
      break;
    case ParticipantKind::Control:
      circle(svg, {x, y + 24}, 14, c.actor_fill, c.actor_stroke);
      // For Control, a small chevron crosses the top of the circle. The circle's top is at y+10,
      // and the chevron spans y+4 to y+15.
      path(svg, d_of({{'M', {x + 2, y + 4}}, {'L', {x - 5, y + 10}}, {'L', {x + 2, y + 15}}}), "none", c.actor_stroke);
      break;
    case ParticipantKind::Entity:
      circle(svg, {x, y + 20}, 14, c.actor_fill, c.actor_stroke);
      // For Entity, an underline spans the circle's diameter (x-14 to x+14) at y+38, which is 4
      // below the circle's bottom at y+34.
      line(svg, {x - 14, y + 38}, {x + 14, y + 38}, c.actor_stroke, 2);
      break;
    default:
      break;
  }
}

// Boxed participants: plain, database, collections and queue shapes filling `box`.
void boxed(SvgWriter& svg, ParticipantKind kind, const Box& box, const Colours& c) {
  const double ry = 8;
  switch (kind) {
    case ParticipantKind::Database: {
      // The database cylinder keeps its sides between t and b, inset by ry=8, so the elliptic caps
      // stay inside the box. The path runs down the left side, arcs across the bottom, goes up the
      // right side, arcs back over the top, then arcs forward again, so the top ellipse is drawn
      // as a full outline. Half-width radii make each arc span the whole width.
      const double l = box.x, r = box.x + box.width, t = box.y + ry, b = box.y + box.height - ry;
      std::string d = d_of({{'M', {l, t}}, {'L', {l, b}}});
      arc(d, box.width / 2, ry, false, {r, b});
      d += d_of({{'L', {r, t}}});
      arc(d, box.width / 2, ry, false, {l, t});
      arc(d, box.width / 2, ry, false, {r, t});
      svg.start("path").attr("d", d).attr("fill", c.actor_fill).attr("stroke", c.actor_stroke).end();
      break;
    }
    case ParticipantKind::Collections:
      // A copy shifted 6 right and 6 up is drawn first. The front box then covers most of it, and
      // the two read as a stack.
      rect(svg, {box.x + 6, box.y - 6, box.width, box.height}, c.actor_fill, c.actor_stroke, 3);
      rect(svg, box, c.actor_fill, c.actor_stroke, 3);
      break;
    case ParticipantKind::Queue: {
      // The queue is a cylinder lying on its side: the caps have a horizontal radius of 10 and a
      // vertical radius of half the height. After the outline, a separate subpath redraws the
      // right cap with the opposite sweep, so the right end shows its inner curve.
      const double rx = 10, l = box.x + rx, r = box.x + box.width - rx, t = box.y, b = box.y + box.height;
      std::string d = d_of({{'M', {l, t}}, {'L', {r, t}}});
      arc(d, rx, box.height / 2, true, {r, b});
      d += d_of({{'L', {l, b}}});
      arc(d, rx, box.height / 2, true, {l, t});
      d += d_of({{'M', {r, t}}});
      arc(d, rx, box.height / 2, false, {r, b});
      svg.start("path").attr("d", d).attr("fill", c.actor_fill).attr("stroke", c.actor_stroke).end();
      break;
    }
    default:
      // Any other kind, the plain participant included, is a rectangle with corners of radius 3.
      rect(svg, box, c.actor_fill, c.actor_stroke, 3);
  }
}

void actor_head(SvgWriter& svg, const ActorShape& actor, const Box& box, const Colours& c) {
  if (is_figure(actor.kind)) {
    figure(svg, actor.kind, box, c);
    // The label's centre sits half its height below the kFigureHeight symbol area, so the label's
    // top edge meets the bottom of that area.
    write_label(svg, actor.label, {box.center_x(), box.y + kFigureHeight + actor.label.height / 2}, c.text);
    return;
  }
  boxed(svg, actor.kind, box, c);
  write_label(svg, actor.label, {box.center_x(), box.center_y()}, c.text);
}

void lifeline(SvgWriter& svg, const ActorShape& actor, const Colours& c) {
  double top = actor.lifeline_top;
  // For figures, the lifeline starts 2 px below the label so it crosses neither the symbol nor the
  // text. It is never moved above lifeline_top.
  if (is_figure(actor.kind)) top = std::max(top, actor.top.y + kFigureHeight + actor.label.height + 2);
  const double x = actor.top.center_x();
  line(svg, {x, top}, {x, actor.lifeline_bottom}, c.actor_stroke, 1);
  if (actor.destroyed) {
    const double y = actor.lifeline_bottom;
    // A destroyed participant's lifeline ends in an 18 px X, drawn in the message line colour.
    path(svg, d_of({{'M', {x - 9, y - 9}}, {'L', {x + 9, y + 9}}, {'M', {x + 9, y - 9}}, {'L', {x - 9, y + 9}}}), "none", c.line);
  }
}

void message(SvgWriter& svg, const MessageShape& m, const Colours& c) {
  write_label(svg, m.text, m.text_center, c.text);
  svg.start("path").attr("d", SvgWriter::bezier_path(m.path)).attr("fill", "none").attr("stroke", c.line).attr("stroke-width", 1.5);
  if (m.line == LineStyle::Dotted) svg.attr("stroke-dasharray", "3,3");
  // Filled heads use the point marker and Cross heads the cross marker. Open and every other head
  // get no marker; the Open head is drawn by hand below.
  const ArrowHead head = m.head == Head::Filled ? ArrowHead::Point : m.head == Head::Cross ? ArrowHead::Cross : ArrowHead::None;
  if (head != ArrowHead::None) {
    svg.attr("marker-end", marker_url(kMarkerPrefix, head, true));
    // The start marker is added only when the message has both_ends and its head has a marker.
    if (m.both_ends) svg.attr("marker-start", marker_url(kMarkerPrefix, head, false));
  }
  svg.end();
  if (m.head == Head::Open) {
    // An asynchronous message ends in an open arrowhead: two strokes meeting at the tip.
    // The head points the way the line's last stretch runs; a straight line may end at the tip
    // itself, so its stretch runs from the start.
    Point before = m.start;
    // Keeps the last path point whose x differs from the tip's. If every point shares the tip's x,
    // `before` stays at the start.
    for (const Point& p : m.path) {
      if (p.x != m.tip.x) before = p;
    }
    // The strokes lie on the side `before` comes from. With the tip at (200,50) and before.x=100,
    // direction is -1, so the strokes run from (191,45) to the tip and on to (191,55), and the
    // head points right.
    const double direction = before.x <= m.tip.x ? -1 : 1;
    path(svg, d_of({{'M', {m.tip.x + direction * 9, m.tip.y - 5}}, {'L', m.tip}, {'L', {m.tip.x + direction * 9, m.tip.y + 5}}}),
         "none", c.line);
  }
  for (const Point& dot : m.central_dots) {
    svg.start("circle").attr("cx", dot.x).attr("cy", dot.y).attr("r", kCentralDotRadius).attr("fill", c.line).end();
  }
  if (m.number > 0) {
    // A numbered message gets a filled circle of radius 10 at its start, with the number in white
    // 12 px text centred on it.
    svg.start("circle").attr("cx", m.start.x).attr("cy", m.start.y).attr("r", 10.0).attr("fill", c.line).end();
    write_label(svg, measure_text(std::to_string(m.number), 12), m.start, "#ffffff");
  }
}

void frame(SvgWriter& svg, const FrameShape& f, const Colours& c) {
  svg.start("rect").attr("x", f.box.x).attr("y", f.box.y).attr("width", f.box.width).attr("height", f.box.height)
      .attr("fill", "none").attr("stroke", c.actor_stroke).attr("stroke-width", 1.5).attr("stroke-dasharray", "2,2").end();
  // The keyword sits in a tab with a cut corner at the frame's top left.
  const double w = f.title.width + 20, h = 20, x = f.box.x, y = f.box.y;
  // The tab is the title's width plus 20 wide and 20 high, with its bottom-right corner cut 7 px
  // on each side.
  svg.start("polygon")
      .attr("points", SvgWriter::points({{x, y}, {x + w, y}, {x + w, y + h - 7}, {x + w - 7, y + h}, {x, y + h}}))
      .attr("fill", c.actor_fill).attr("stroke", c.actor_stroke).end();
  write_label(svg, f.title, {x + w / 2, y + h / 2}, c.text);
  const double middle = f.box.center_x();
  for (std::size_t i = 0; i < f.sections.size(); ++i) {
    const Section& s = f.sections[i];
    // Only sections after the first get a dashed divider, drawn across the full width at their y.
    if (i > 0) line(svg, {f.box.x, s.y}, {f.box.x + f.box.width, s.y}, c.actor_stroke, 1.5, "3,3");
    // The first condition is centred on the frame unless that would overlap the tab; then its left
    // edge sits 10 px past the tab. For example, with box x=0 and width 200 the middle is 100; a
    // title 40 wide gives w=60, and a condition 120 wide needs 0+60+10+60=130, so 130 is used.
    const double center_x = i == 0 ? std::max(middle, x + w + 10 + s.condition.width / 2) : middle;
    // Each condition is centred half of max(20, its height) below the section's y, which puts a
    // one-line condition level with the tab's middle.
    write_label(svg, s.condition, {center_x, s.y + std::max(h, s.condition.height) / 2}, c.text);
  }
}

}  // namespace

// Drawing order sets which shape appears on top. Groups come first, then filled rects, lifelines,
// heads, activations, frames, notes, messages and the title, so activations cover lifelines and
// messages lie over notes.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  const Colours c = colours_for(theme);
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  write_marker_defs(svg, kMarkerPrefix, c.line);
  for (const GroupShape& g : scene.groups) {
    svg.start("rect").attr("x", g.box.x).attr("y", g.box.y).attr("width", g.box.width).attr("height", g.box.height)
        .attr("fill", g.colour.empty() ? "none" : std::string_view(g.colour)).attr("stroke", "#cccccc");
    // Boxes sit behind everything; a light wash keeps text on strong colours legible.
    if (!g.colour.empty()) svg.attr("fill-opacity", 0.3);
    svg.end();
    // The group label is centred horizontally, with its centre half its height plus 2 below the
    // box's top.
    write_label(svg, g.label, {g.box.center_x(), g.box.y + g.label.height / 2 + 2}, c.text);
  }
  for (const FilledRect& r : scene.rects) rect(svg, r.box, r.colour, "none");
  for (const ActorShape& actor : scene.actors) lifeline(svg, actor, c);
  for (const ActorShape& actor : scene.actors) {
    actor_head(svg, actor, actor.top, c);
    // When the scene has a bottom box for a participant, its head is drawn a second time there.
    if (actor.bottom) actor_head(svg, actor, *actor.bottom, c);
  }
  for (const Box& box : scene.activations) rect(svg, box, c.activation_fill, c.activation_stroke);
  for (const FrameShape& f : scene.frames) frame(svg, f, c);
  for (const NoteShape& note : scene.notes) {
    rect(svg, note.box, c.note_fill, c.note_stroke);
    write_label(svg, note.text, {note.box.center_x(), note.box.center_y()}, c.text);
  }
  for (const MessageShape& m : scene.messages) message(svg, m, c);
  write_label(svg, scene.title, scene.title_center, theme.title);
  return svg.finish();
}

}  // namespace quillo::mermaid::sequence
