#pragma once
// Plain geometry shared by layouts, scenes and SVG writers. SVG coordinates: y grows downwards.

#include <vector>

namespace quillo::mermaid {

struct Point {
  double x = 0;
  double y = 0;
};

struct Box {
  double x = 0;  // left
  double y = 0;  // top
  double width = 0;
  double height = 0;
  [[nodiscard]] double center_x() const { return x + width / 2; }
  [[nodiscard]] double center_y() const { return y + height / 2; }
};

/// A piecewise cubic Bezier curve: the start point, then three points per segment.
using BezierPath = std::vector<Point>;

}  // namespace quillo::mermaid
