#pragma once
// A pie chart as written: a title, whether values are shown, and the slices in order.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::pie {

struct Slice {
  std::string label;
  double value = 0;
};

struct Model {
  std::string title;
  bool show_data = false;
  std::vector<Slice> slices;
};

// Each slice is a path and a legend row; beyond this the chart is unreadable anyway.
inline constexpr std::size_t kMaxSlices = 1000;

/// Reads the pie chart after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::pie
