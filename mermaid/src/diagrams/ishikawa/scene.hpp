#pragma once
// A laid-out fishbone: the spine, the bones, the cause boxes, the head and every text block,
// in pixels.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::ishikawa {

struct Bone {
  Point from, to;  // `from` lies on the parent bone and carries the arrowhead
  double width = 1;
  bool arrow = true;
};

enum class TextAlign { Start, Middle, End };

struct TextBlock {
  std::vector<std::string> lines;
  Point at;  // anchor x and the first line's baseline
  double line_height = 0;
  double font_size = 16;
  bool bold = false;
  TextAlign align = TextAlign::End;
};

struct Scene {
  double width = 0;
  double height = 0;
  Point origin;  // added to every coordinate when drawn
  std::vector<Bone> bones;  // the spine first
  std::vector<Box> cause_boxes;
  Point head_at;  // the head's flat side, centred
  double head_width = 0, head_height = 0;
  std::vector<TextBlock> texts;
};

/// Lays the causes out along the spine, alternating above and below.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document in `theme`.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::ishikawa
