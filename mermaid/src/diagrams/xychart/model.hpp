#pragma once
// An XY chart as written: a title, the two axes and the bar and line series in order.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::xychart {

struct Range {
  double min = 0;
  double max = 0;
};

struct Axis {
  std::string title;
  std::vector<std::string> categories;  // a category axis when not empty (x only)
  std::optional<Range> range;           // a numeric axis with the range written
};

enum class SeriesKind { Bar, Line };

struct Series {
  SeriesKind kind = SeriesKind::Bar;
  std::string name;  // written, not drawn (Mermaid draws no legend)
  std::vector<double> values;
};

struct Model {
  std::string title;
  bool horizontal = false;
  Axis x;
  Axis y;
  std::vector<Series> series;
};

// Each series is a group of shapes; a chart of more is no longer readable.
inline constexpr std::size_t kMaxSeries = 100;
// Values of one series and categories of the x-axis: each is a bar, a point or a label.
inline constexpr std::size_t kMaxValues = 10000;

/// Reads the XY chart after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::xychart
