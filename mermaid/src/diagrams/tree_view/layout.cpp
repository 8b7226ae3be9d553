// Tree view geometry follows Mermaid's: each row is its text plus padding, indented by depth;
// a short stroke leads into every row and a long one runs down from each parent to its last
// child.
#include <algorithm>

#include "../draw/page.hpp"
#include "../source/style_map.hpp"
#include "scene.hpp"

namespace quillo::mermaid::tree_view {
namespace {

constexpr double kIconGap = 4;
constexpr double kDescriptionGap = 16;

std::string colour_setting(const DiagramConfig& config, std::string_view path, std::string_view fallback) {
  const std::string_view value = setting_or(config, path, fallback);
  return std::string(safe_style_value(value) ? value : fallback);
}

Icon icon_of(const Row& row, bool has_children, bool show_icons) {
  if (row.icon == "none") return Icon::None;
  // No icon pack is bundled: a named icon shows as the "unknown icon" mark, as Mermaid draws
  // one whose pack is not registered.
  if (!row.icon.empty()) return Icon::Unknown;
  if (!show_icons) return Icon::None;
  return row.directory || has_children ? Icon::Folder : Icon::File;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const double row_indent = number_setting(config, "treeView.rowIndent", 10, 0, 500);
  const double padding_x = number_setting(config, "treeView.paddingX", 5, 0, 200);
  const double padding_y = number_setting(config, "treeView.paddingY", 5, 0, 200);
  const double thickness = number_setting(config, "treeView.lineThickness", 1, 0, 50);
  const double font_size = number_setting(config, "themeVariables.treeView.labelFontSize", 16, 4, 200);
  const bool show_icons = setting_or(config, "treeView.showIcons", "false") == "true";

  Scene scene;
  scene.line_thickness = thickness;
  scene.label_colour = colour_setting(config, "themeVariables.treeView.labelColor", "black");
  scene.line_colour = colour_setting(config, "themeVariables.treeView.lineColor", "black");
  scene.icon_size = font_size * 0.8;
  const FontMetrics metrics = font_metrics(font_size);
  const double row_height = metrics.ascent + metrics.descent + 2 * padding_y;
  // Mermaid centres its strokes on x = 0, so half of the first stroke lies left of the rows.
  const double left = thickness / 2;

  double names_right = 0;
  double top = 0;
  for (const Row& row : model.rows) {
    RowShape shape;
    const double indent = left + double(row.depth) * (row_indent + padding_x);
    shape.box = {indent, top, 0, row_height};
    shape.icon = icon_of(row, row.last_child != 0, show_icons);
    double text_left = indent + padding_x;
    if (shape.icon != Icon::None) {
      shape.icon_left = text_left;
      text_left += scene.icon_size + kIconGap;
    }
    shape.label_left = text_left;
    shape.label = measure_plain(row.name, font_size, row.directory);
    shape.box.width = text_left + shape.label.width + padding_x - indent;
    shape.highlighted = row.css_class == "highlight";
    if (!row.description.empty()) shape.description = measure_plain(row.description, font_size, false, true);
    names_right = std::max(names_right, shape.box.x + shape.box.width);
    if (row.depth > 0) {
      scene.strokes.push_back({{indent - row_indent, top + row_height / 2}, {indent, top + row_height / 2}});
    }
    scene.rows.push_back(std::move(shape));
    top += row_height;
  }
  for (std::size_t i = 0; i < model.rows.size(); ++i) {
    if (model.rows[i].last_child == 0) continue;
    const Box& parent = scene.rows[i].box;
    const Box& last = scene.rows[model.rows[i].last_child].box;
    const double x = parent.x + padding_x;
    scene.strokes.push_back({{x, parent.y + parent.height}, {x, last.y + last.height / 2 + thickness / 2}});
  }
  double right = names_right;
  for (RowShape& shape : scene.rows) {
    if (shape.description.empty()) continue;
    shape.description_left = names_right + kDescriptionGap;
    right = std::max(right, shape.description_left + shape.description.width + padding_x);
  }
  for (RowShape& shape : scene.rows) {
    if (shape.highlighted) shape.box.width = right - shape.box.x;
  }
  scene.width = right;
  scene.height = top;
  return scene;
}

}  // namespace quillo::mermaid::tree_view
