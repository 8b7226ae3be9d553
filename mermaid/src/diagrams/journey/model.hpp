#pragma once
// A user journey as written: a title, and tasks in order, each with its section, score and the
// actors taking part.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::journey {

struct Task {
  std::string name;
  double score = 0;
  std::vector<std::string> actors;
  std::size_t section = 0;  // index into `sections`
};

struct Model {
  std::string title;
  std::vector<std::string> sections;  // "" when tasks come before any section line
  std::vector<Task> tasks;
};

// Each task is a 200-pixel column; past this the journey is wider than any page.
inline constexpr std::size_t kMaxTasks = 500;
// Actors fill the legend and a row of dots on each task.
inline constexpr std::size_t kMaxActors = 100;

/// Reads the journey after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::journey
