#pragma once
// A Gantt chart as written and resolved: settings, sections and tasks whose start and end
// instants have been worked out from dates, durations and `after`/`until` references.

#include <expected>
#include <set>
#include <string>
#include <vector>

#include "../common/preamble.hpp"
#include "dates.hpp"

namespace quillo::mermaid::gantt {

struct Task {
  std::string name;
  std::string id;
  int section = -1;  // index into Model::sections, -1 before the first section
  bool done = false;
  bool active = false;
  bool critical = false;
  bool milestone = false;
  bool vertical = false;  // a `vert` marker: a line across the chart, not a bar
  Millis start = 0;
  Millis end = 0;        // where `after` references start
  Millis drawn_end = 0;  // where the bar ends: before the excluded days a task was pushed over
};

struct Model {
  std::string title;
  std::string axis_format = "%Y-%m-%d";
  Millis tick_step = 0;       // from `tickInterval`, 0 for automatic ticks
  int tick_unit_months = 0;   // `tickInterval` in months, when it counts months
  int week_start = 0;         // weekday weeks start on, 0 for Sunday
  bool excludes_weekends = false;
  std::set<int> excluded_weekdays;  // 0 for Sunday
  std::set<Millis> excluded_days;   // start of each excluded day
  std::vector<std::string> sections;
  std::vector<Task> tasks;
  bool compact = false;  // tasks of a section share rows where they do not overlap
};

// Every task is a row of the picture; beyond this no image can hold them.
inline constexpr std::size_t kMaxTasks = 10000;
// `after` chains are resolved recursively; a forward chain longer than this is refused.
inline constexpr std::size_t kMaxDependencyDepth = 500;
// Working around excluded days walks a task day by day; longer tasks are refused.
inline constexpr Millis kMaxExcludedSpan = 36600 * kDay;

/// Reads the chart after `preamble`'s header line and resolves every task's dates. Errors name
/// the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

/// True when `day` (any instant in it) is excluded from working time.
bool is_excluded(const Model& model, Millis day);

}  // namespace quillo::mermaid::gantt
