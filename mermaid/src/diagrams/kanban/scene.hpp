#pragma once
// A laid-out Kanban board: column boxes with their titles and the card boxes inside, in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::kanban {

struct CardShape {
  Box box;
  Label text;
  Label ticket;     // under the text, left; underlined when the board names a ticket address
  Label assigned;   // under the text, right
  double meta_y = 0;  // centre line of the ticket and assignee
  std::string priority_colour;  // empty: no priority bar
};

struct ColumnShape {
  Box box;
  std::string fill;
  Label title;
  Point title_at;
  std::vector<CardShape> cards;
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<ColumnShape> columns;
};

/// Places the columns of `model` side by side and stacks their cards.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::kanban
