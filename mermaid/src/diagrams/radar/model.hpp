#pragma once
// A radar chart as written: its axes, the curves with one value per axis, and the options.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::radar {

struct Axis {
  std::string id;
  std::string label;
};

struct Curve {
  std::string id;
  std::string label;
  std::vector<double> values;  // one per axis, in the axes' order
};

enum class Graticule { Circle, Polygon };

struct Model {
  std::string title;
  std::vector<Axis> axes;
  std::vector<Curve> curves;
  std::optional<double> max;  // the largest value when absent
  double min = 0;
  int ticks = 5;
  Graticule graticule = Graticule::Circle;
  bool show_legend = true;
};

// Spokes, rings and curves are drawn in full; past these the chart is ink and nothing else.
inline constexpr std::size_t kMaxAxes = 100;
inline constexpr std::size_t kMaxCurves = 100;
inline constexpr int kMaxTicks = 50;

/// Reads the chart after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::radar
