#pragma once
// A laid-out architecture diagram: group frames, service icons with their titles, and edges as
// orthogonal polylines between the named sides, in pixels.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::architecture {

struct ServiceShape {
  Box icon;
  std::string icon_name;  // empty, a built-in name, or an icon-pack name drawn as a plain box
  Label icon_text;        // text drawn inside the box instead of an icon
  Label title;
  Point title_center;
};

struct GroupFrame {
  Box box;
  std::string icon_name;
  Box icon;  // valid when icon_name is not empty
  Label title;
  Point title_start;  // left end of the title's vertical middle
};

struct EdgeLine {
  std::vector<Point> points;
  // Where an arrowhead sits, pointing into the end's side.
  std::optional<Side> arrow_at_start, arrow_at_end;
  Label label;
  Point label_center;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<GroupFrame> groups;  // outer frames before the frames inside them
  std::vector<ServiceShape> services;
  std::vector<EdgeLine> edges;
};

/// Places services and junctions on a grid that honours the edges' sides, then frames groups.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::architecture
