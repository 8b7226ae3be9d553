// Flowchart scene to SVG: clusters, then links, then link labels, then nodes, as Mermaid layers them.
#include "scene.hpp"

#include "../draw/markers.hpp"
#include "../draw/svg_text.hpp"
#include "../draw/svg_writer.hpp"
#include "../draw/theme.hpp"
#include "shapes.hpp"

namespace quillo::mermaid::flowchart {
namespace {

// Shared by write_marker_defs and every marker_url call below, so the ids the defs declare are the
// ids the links reference.
constexpr std::string_view kMarkerPrefix = "flowchart";

// Returns a copy of the value under `key`, or `fallback` when the map lacks it; clusters, nodes
// and link labels use it so a "color" style overrides the theme's text colour.
std::string style_value(const StyleMap& style, const char* key, std::string_view fallback) {
  auto found = style.find(key);
  return found != style.end() ? found->second : std::string(fallback);
}

// Text styling from classDef/style: colour, weight and slant.
std::string text_style(const StyleMap& style) {
  // Only the two keys below become CSS, and an empty map gives an empty string; the "color" key
  // reaches write_label separately, through style_value.
  std::string css;
  if (auto weight = style.find("font-weight"); weight != style.end()) css += "font-weight:" + weight->second + ";";
  if (auto slant = style.find("font-style"); slant != style.end()) css += "font-style:" + slant->second + ";";
  return css;
}

// Written first, so every cluster sits beneath the links and nodes that follow in document order.
// Each cluster is drawn as a plain Rect with its own style.
void write_clusters(SvgWriter& svg, const Scene& scene, const theme::Theme& theme) {
  svg.start("g").attr("class", "clusters");
  for (const SceneCluster& cluster : scene.clusters) {
    svg.start("g").attr("class", "cluster");
    draw_shape(svg, Shape::Rect, cluster.box, cluster.style);
    write_label(svg, cluster.title, cluster.title_center, style_value(cluster.style, "color", theme.text), text_style(cluster.style));
    svg.end();
  }
  svg.end();
}

// A path needs at least two points for bezier_path. Invisible links keep their place in the layout
// but draw nothing.
void write_edges(SvgWriter& svg, const Scene& scene) {
  svg.start("g").attr("class", "edgePaths");
  for (const SceneEdge& edge : scene.edges) {
    if (edge.stroke == Stroke::Invisible || edge.path.size() < 2) continue;
    svg.start("path").attr("d", SvgWriter::bezier_path(edge.path)).attr("fill", "none");
    for (const char* property : {"stroke", "stroke-width", "stroke-dasharray", "opacity", "stroke-opacity"}) {
      if (auto found = edge.style.find(property); found != edge.style.end()) {
        std::string value = found->second;
        // The unit is dropped, so "2px" becomes "2"; values without "px" pass unchanged.
        if (value.ends_with("px")) value.resize(value.size() - 2);
        svg.attr(property, value);
      }
    }
    // A marker is referenced only when the end has an arrow kind and its tip flag is set; the
    // boolean picks the end or the start variant.
    if (edge.head != ArrowHead::None && edge.head_tip) svg.attr("marker-end", marker_url(kMarkerPrefix, edge.head, true));
    if (edge.tail != ArrowHead::None && edge.tail_tip) svg.attr("marker-start", marker_url(kMarkerPrefix, edge.tail, false));
    svg.end();
  }
  svg.end();
}

// Each label gets a background rect of its height and 4 pixels wider, 2 on each side: a 40 by 16
// label centred at (100, 50) gets a rect at x 78, y 42, 44 wide. Labels of invisible links are
// skipped like their paths.
void write_edge_labels(SvgWriter& svg, const Scene& scene, const theme::Theme& theme) {
  svg.start("g").attr("class", "edgeLabels");
  for (const SceneEdge& edge : scene.edges) {
    if (edge.label.empty() || edge.stroke == Stroke::Invisible) continue;
    svg.start("g").attr("class", "edgeLabel");
    svg.start("rect")
        .attr("x", edge.label_center.x - edge.label.width / 2 - 2)
        .attr("y", edge.label_center.y - edge.label.height / 2)
        .attr("width", edge.label.width + 4)
        .attr("height", edge.label.height)
        .attr("fill", theme.edge_label_background)
        .end();
    write_label(svg, edge.label, edge.label_center, style_value(edge.style, "color", theme.text));
    svg.end();
  }
  svg.end();
}

// Mermaid draws markers and symbols without the node's text.
bool shows_label(Shape shape) {
  switch (shape) {
    case Shape::SmallCircle:
    case Shape::FilledCircle:
    case Shape::FramedCircle:
    case Shape::ForkBar:
    case Shape::Bolt:
    case Shape::Hourglass:
    case Shape::CrossedCircle:
      return false;
    default:
      return true;
  }
}

// The outline is drawn before the label, so the text paints on top. The label starts at the box
// centre and is nudged per shape: a Cylinder 60 high with a 20-high label moves down (60 - 20) /
// 6, about 6.7 pixels, and a Triangle 90 high moves down 15.
void write_nodes(SvgWriter& svg, const Scene& scene, const theme::Theme& theme) {
  svg.start("g").attr("class", "nodes");
  for (const SceneNode& node : scene.nodes) {
    svg.start("g").attr("class", "node");
    draw_shape(svg, node.shape, node.box, node.style);
    const Point center{node.box.center_x(), node.box.center_y()};
    Point text_center = center;
    if (node.shape == Shape::Cylinder) text_center.y += (node.box.height - node.label.height) / 6;
    if (node.shape == Shape::StackedRect || node.shape == Shape::StackedDocument) text_center.x -= 5, text_center.y += 5;
    if (node.shape == Shape::Document || node.shape == Shape::StackedDocument) text_center.y -= 4;
    if (node.shape == Shape::SlopedRect) text_center.y += 5;
    // A triangle is widest near its base: the label sits at its centroid, a third of the way up.
    if (node.shape == Shape::Triangle) text_center.y += node.box.height / 6;
    if (node.shape == Shape::FlippedTriangle) text_center.y -= node.box.height / 6;
    if (node.shape == Shape::DividedRect) text_center.y += node.box.height / 12;
    if (node.shape == Shape::WindowPane) text_center.x += 2.5, text_center.y += 2.5;
    if (node.shape == Shape::LinedRect) text_center.x += 4;
    if (node.shape == Shape::LinedCylinder) text_center.y += (node.box.height - node.label.height) / 6;
    if (node.shape == Shape::LinedDocument || node.shape == Shape::TaggedDocument) text_center.y -= 4;
    if (shows_label(node.shape)) {
      write_label(svg, node.label, text_center, style_value(node.style, "color", theme.text), text_style(node.style));
    }
    svg.end();
  }
  svg.end();
}

}  // namespace

// The viewBox equals width by height, so one user unit is one pixel. Marker defs come before the
// links that reference them, and the order of the calls below sets the stacking, later groups
// painting over earlier ones.
std::string write_svg(const Scene& scene, const theme::Theme& theme) {
  SvgWriter svg;
  svg.start("svg")
      .attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("width", scene.width)
      .attr("height", scene.height)
      .attr("viewBox", "0 0 " + [&] {
        std::string box;
        SvgWriter::append_number(box, scene.width);
        box += ' ';
        SvgWriter::append_number(box, scene.height);
        return box;
      }())
      .attr("font-family", theme::kDefaultFontFamily)
      .attr("font-size", theme::kFontSize)
      .attr("role", "graphics-document document")
      .attr("aria-roledescription", "flowchart-v2");
  if (!scene.accessible_title.empty()) svg.start("title").text(scene.accessible_title).end();
  if (!scene.accessible_description.empty()) svg.start("desc").text(scene.accessible_description).end();
  write_marker_defs(svg, kMarkerPrefix, theme.line);
  if (!scene.title.empty()) write_label(svg, scene.title, scene.title_center, theme.title);
  write_clusters(svg, scene, theme);
  write_edges(svg, scene);
  write_edge_labels(svg, scene, theme);
  write_nodes(svg, scene, theme);
  return svg.finish();
}

}  // namespace quillo::mermaid::flowchart
