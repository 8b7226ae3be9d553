#pragma once
// A timeline as written: a title, sections, and time periods each with its events in order.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::timeline {

struct Period {
  std::string text;
  std::vector<std::string> events;
  int section = -1;  // index into Model::sections, -1 before the first section
};

struct Model {
  std::string title;
  bool vertical = false;  // `timeline TD`: periods run down a vertical axis
  std::vector<std::string> sections;
  std::vector<Period> periods;
};

// Each period is a column of the picture (a row when vertical); a text of thousands of them
// would only give an image no one can read.
inline constexpr std::size_t kMaxPeriods = 2000;
// Events of all periods together; each is a measured, wrapped box.
inline constexpr std::size_t kMaxEvents = 10000;
// Sections group periods; every one is a measured box as wide as its periods.
inline constexpr std::size_t kMaxSections = 1000;

/// Reads the timeline after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::timeline
