// Draws a laid-out architecture diagram in Mermaid's look: services as 80-pixel blue tiles with
// white line icons, titles below them, groups as dashed frames with a small icon and a title,
// and thick edges with triangular arrowheads.
#include <array>
#include <span>

#include "../draw/page.hpp"
#include "../draw/svg_text.hpp"
#include "scene.hpp"

namespace quillo::mermaid::architecture {
namespace {

// Every tile gets this fill, whether or not its icon name matches a built-in drawing.
constexpr std::string_view kTileColour = "#087ebf";
constexpr std::string_view kIconColour = "#fff";
// write_icon scales by the box width over this, so an icon box 40 pixels wide gives scale(0.5) and
// halves every coordinate in the tables below.
constexpr double kIconUnits = 80;  // the icons below are drawn on an 80 x 80 tile
// Arrowheads are one sixth of a tile: about 13.33 pixels from tip to base and 13.33 across the
// base.
constexpr double kArrowSize = 80.0 / 6;
// Mermaid's default frame colour: the default theme's node border colour.
constexpr std::string_view kDefaultFrameColour = "hsl(240, 60%, 86.2745098039%)";

// A name and value pair; an empty name marks an unused slot in an IconPart's fixed array and is
// skipped when writing.
struct Attribute {
  std::string_view name, value;
};

// One element of an icon: outlined in white unless `filled`.
struct IconPart {
  std::string_view tag;
  // Five slots fit the largest part; shorter parts leave trailing slots value-initialised with
  // empty names.
  std::array<Attribute, 5> attributes;
  bool filled = false;
};

// The built-in icons' line drawings, on the 80 x 80 tile.
constexpr IconPart kDatabase[] = {
    {"path", {{{"d", "M20,57.86c0,3.94,8.95,7.14,20,7.14s20-3.2,20-7.14"}}}},
    {"path", {{{"d", "M20,45.95c0,3.94,8.95,7.14,20,7.14s20-3.2,20-7.14"}}}},
    {"path", {{{"d", "M20,34.05c0,3.94,8.95,7.14,20,7.14s20-3.2,20-7.14"}}}},
    {"ellipse", {{{"cx", "40"}, {"cy", "22.14"}, {"rx", "20"}, {"ry", "7.14"}}}},
    {"path", {{{"d", "M20,57.86V22.14M60,57.86V22.14"}}}},
};
constexpr IconPart kServer[] = {
    {"rect", {{{"x", "17.5"}, {"y", "17.5"}, {"width", "45"}, {"height", "45"}, {"rx", "2"}}}},
    {"path", {{{"d", "M17.5,32.5H62.5M17.5,47.5H62.5"}}}},
    {"path", {{{"d", "M45,25H55.25M45,40H55.25M45,55H55.25"}, {"stroke-linecap", "round"}}}},
    {"circle", {{{"cx", "22.5"}, {"cy", "25"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "27.5"}, {"cy", "25"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "32.5"}, {"cy", "25"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "22.5"}, {"cy", "40"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "27.5"}, {"cy", "40"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "32.5"}, {"cy", "40"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "22.5"}, {"cy", "55"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "27.5"}, {"cy", "55"}, {"r", "0.9"}}}, true},
    {"circle", {{{"cx", "32.5"}, {"cy", "55"}, {"r", "0.9"}}}, true},
};
constexpr IconPart kDisk[] = {
    {"rect", {{{"x", "20"}, {"y", "15"}, {"width", "40"}, {"height", "50"}, {"rx", "1"}}}},
    {"circle", {{{"cx", "24"}, {"cy", "19.17"}, {"r", "0.8"}}}},
    {"circle", {{{"cx", "56"}, {"cy", "19.17"}, {"r", "0.8"}}}},
    {"circle", {{{"cx", "24"}, {"cy", "60.83"}, {"r", "0.8"}}}},
    {"circle", {{{"cx", "56"}, {"cy", "60.83"}, {"r", "0.8"}}}},
    {"ellipse", {{{"cx", "40"}, {"cy", "33.75"}, {"rx", "14"}, {"ry", "14.58"}}}},
    {"ellipse", {{{"cx", "40"}, {"cy", "33.75"}, {"rx", "5"}, {"ry", "5.17"}}}, true},
    {"path", {{{"d", "M37.51,42.52L32.68,55.74C32.42,56.45,31.58,56.76,30.92,56.38L26.74,53.96C26.08,53.58,25.93,52.7,26.41,52.12L35.42,41.32C36.3,40.27,37.98,41.24,37.51,42.52Z"}}}, true},
};
constexpr IconPart kInternet[] = {
    {"circle", {{{"cx", "40"}, {"cy", "40"}, {"r", "22.5"}}}},
    {"path", {{{"d", "M40,17.5V62.5M17.5,40H62.5M19.75,30.1H60.25M19.75,49.9H60.25"}}}},
    {"path", {{{"d", "M39.99,17.51C24.71,28.61,24.71,51.39,39.99,62.49"}}}},
    {"path", {{{"d", "M40.01,17.51C55.29,28.61,55.29,51.39,40.01,62.49"}}}},
};
constexpr IconPart kCloud[] = {
    {"path", {{{"d", "M65,47.5C65,50.26,62.76,52.5,60,52.5H20C17.24,52.5,15,50.26,15,47.5C15,45.63,16.03,43.99,17.56,43.14C17.52,42.93,17.5,42.72,17.5,42.5C17.5,39.9,19.98,37.76,23.15,37.53C24.8,33.02,29.49,29.77,35,29.77C35.86,29.77,36.69,29.85,37.5,30C39.59,28.43,42.19,27.5,45,27.5C51.1,27.5,56.19,31.88,57.28,37.67C59.42,38.23,61,40.18,61,42.5C61,42.53,61,42.57,60.99,42.6C63.28,43.06,65,45.08,65,47.5Z"}}}},
};

// Only exact, case-sensitive matches find a drawing; any other name gives an empty span, so the
// caller draws just the blue tile.
std::span<const IconPart> icon_parts(std::string_view name) {
  if (name == "database") return kDatabase;
  if (name == "server") return kServer;
  if (name == "disk") return kDisk;
  if (name == "internet") return kInternet;
  if (name == "cloud") return kCloud;
  return {};  // no icon, or an icon-pack name: the plain tile, nothing is fetched
}

// Formats through the writer's own number formatting, so the transform string matches how other
// attribute numbers are written.
std::string number_text(double value) {
  std::string out;
  SvgWriter::append_number(out, value);
  return out;
}

void write_icon(SvgWriter& svg, std::string_view name, const Box& box) {
  // The tile and its parts are drawn at the origin in 80-unit space; translate then scale lands
  // them at box.x, box.y with side box.width. Only the width sets the scale, so a non-square box
  // still gets a square tile.
  svg.start("g").attr("transform", "translate(" + number_text(box.x) + "," + number_text(box.y) + ") scale(" +
                                       number_text(box.width / kIconUnits) + ")");
  svg.start("rect").attr("width", kIconUnits).attr("height", kIconUnits).attr("fill", kTileColour).end();
  for (const IconPart& part : icon_parts(name)) {
    svg.start(part.tag);
    for (const Attribute& a : part.attributes) {
      // Skips the empty slots of the fixed attribute array.
      if (!a.name.empty()) svg.attr(a.name, a.value);
    }
    if (part.filled) {
      svg.attr("fill", kIconColour);
    } else {
      // Outlined parts have no fill, so their enclosed areas show the tile colour.
      svg.attr("fill", "none").attr("stroke", kIconColour).attr("stroke-width", 2.0);
    }
    svg.end();
  }
  svg.end();
}

// A triangle with its tip on `tip`, pointing into the side it arrives at.
std::vector<Point> arrowhead(Point tip, Side side) {
  // s runs from tip to base, h is half the base.
  const double s = kArrowSize, h = kArrowSize / 2;
  switch (side) {
    // Example: a tip at (100, 50) arriving at a Left side gives base corners (86.67, 43.33) and
    // (86.67, 56.67), so the head points rightwards into that side.
    case Side::Left: return {tip, {tip.x - s, tip.y - h}, {tip.x - s, tip.y + h}};
    case Side::Right: return {tip, {tip.x + s, tip.y - h}, {tip.x + s, tip.y + h}};
    case Side::Top: return {tip, {tip.x - h, tip.y - s}, {tip.x + h, tip.y - s}};
    case Side::Bottom: return {tip, {tip.x - h, tip.y + s}, {tip.x + h, tip.y + s}};
  }
  // A Side value outside these four cases gives an empty point list.
  return {};
}

}  // namespace

// Later elements paint over earlier ones: frames go first, then edges over them, then services
// over edges.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  open_svg(svg, scene.width, scene.height);
  // Any theme not named "default" frames groups in its node stroke colour.
  const std::string_view frame_colour = theme.name == "default" ? kDefaultFrameColour : theme.node_stroke;
  for (const GroupFrame& group : scene.groups) {
    svg.start("rect")
        .attr("x", group.box.x)
        .attr("y", group.box.y)
        .attr("width", group.box.width)
        .attr("height", group.box.height)
        .attr("fill", "none")
        .attr("stroke", frame_colour)
        .attr("stroke-width", 2.0)
        .attr("stroke-dasharray", "8")
        .end();
    if (!group.icon_name.empty()) write_icon(svg, group.icon_name, group.icon);
    if (!group.title.empty()) {
      // write_label takes a centre, so half the title width is added to the stored left end.
      write_label(svg, group.title, {group.title_start.x + group.title.width / 2, group.title_start.y}, theme.text);
    }
  }
  for (const EdgeLine& edge : scene.edges) {
    svg.start("polyline")
        .attr("points", SvgWriter::points(edge.points))
        .attr("fill", "none")
        .attr("stroke", theme.line)
        .attr("stroke-width", 3.0)
        .end();
    // Captures svg by reference so both arrowheads are written into the same document, right after
    // their polyline.
    auto head = [&](Point tip, Side side) {
      svg.start("polygon").attr("points", SvgWriter::points(arrowhead(tip, side))).attr("fill", theme.line).end();
    };
    // Arrowheads sit on the first and last polyline points, so an edge with an arrow must have at
    // least one point.
    if (edge.arrow_at_start) head(edge.points.front(), *edge.arrow_at_start);
    if (edge.arrow_at_end) head(edge.points.back(), *edge.arrow_at_end);
    if (!edge.label.empty()) {
      // A white box 2 pixels wider than the label on each side hides the line behind the text.
      // Example: a 40 x 16 label centred at (100, 50) gives a rect at (78, 42), 44 x 16.
      svg.start("rect")
          .attr("x", edge.label_center.x - edge.label.width / 2 - 2)
          .attr("y", edge.label_center.y - edge.label.height / 2)
          .attr("width", edge.label.width + 4)
          .attr("height", edge.label.height)
          .attr("fill", "#fff")
          .end();
      write_label(svg, edge.label, edge.label_center, theme.text);
    }
  }
  for (const ServiceShape& service : scene.services) {
    // The tile is drawn even when the name matches no built-in icon.
    write_icon(svg, service.icon_name, service.icon);
    if (!service.icon_text.empty()) {
      // The text stands in for an icon and is written in the icon colour, centred on the tile,
      // after the tile so it sits on top.
      write_label(svg, service.icon_text, {service.icon.center_x(), service.icon.center_y()}, kIconColour);
    }
    // The title is centred on the point the layout stored, below the tile.
    if (!service.title.empty()) write_label(svg, service.title, service.title_center, theme.text);
  }
  return svg.finish();
}

}  // namespace quillo::mermaid::architecture
