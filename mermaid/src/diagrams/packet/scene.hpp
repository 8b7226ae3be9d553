#pragma once
// A laid-out packet diagram: one row of boxes per `bitsPerRow` bits, bit numbers above them.

#include <expected>
#include <string>
#include <vector>

#include "../draw/theme.hpp"
#include "../layout/geometry.hpp"
#include "model.hpp"

namespace quillo::mermaid::packet {

struct Text {
  std::string text;
  Point at;  // on the baseline
  double font_size = 12;
  char anchor = 'm';  // 's'tart, 'm'iddle or 'e'nd
};

struct Block {
  Box box;
  Text label;  // empty when it does not fit the box
};

struct Scene {
  double width = 0;
  double height = 0;
  std::vector<Block> blocks;
  std::vector<Text> bit_numbers;
  Text title;
};

/// Breaks the fields into rows of `packet.bitsPerRow` bits (32 unless configured).
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::packet
