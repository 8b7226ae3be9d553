#pragma once
// A quadrant chart as written: title, axis labels, quadrant labels and points in 0..1.

#include <array>
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::quadrant {

struct Point {
  std::string name;
  double x = 0;  // 0 (left) to 1 (right)
  double y = 0;  // 0 (bottom) to 1 (top)
  std::string style_class;
  StyleMap style;  // radius, color, stroke-color, stroke-width written after the point
};

struct Model {
  std::string title;
  std::string x_low, x_high, y_low, y_high;
  std::array<std::string, 4> quadrants;  // quadrant-1 (top right) .. quadrant-4 (bottom right)
  std::vector<Point> points;
  std::map<std::string, StyleMap> classes;
};

// Each point is a circle and a label.
inline constexpr std::size_t kMaxPoints = 5000;

/// Reads the quadrant chart after `preamble`'s header line. Errors name the line and column;
/// a coordinate outside 0 to 1 is an error naming the point.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::quadrant
