// Gantt syntax: settings (`title`, `dateFormat`, `axisFormat`, `tickInterval`, `excludes`,
// `weekday`, `inclusiveEndDates`, ...), `section` lines and tasks `name : [tags,] [id,] [start,]
// end` whose start is a date or `after ids` and whose end is a date, a duration or `until ids`.
// Tasks are read first and resolved afterwards, since `after` may name a later task.
#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::gantt {
namespace {

// On a match `text` is left holding what follows the word, and each setting reads that remainder
// as its value.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::Blank); }

// Splits at any of the separator characters and trims each part; empty parts are dropped except
// when splitting on "," alone, so " x , " gives "x" and "" and a task's fields stay positional.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running to `i == text.size()` treats the end as one more separator, so the last part is
  // emitted.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
    if (const std::string_view part = trim(text.substr(start, i - start)); !part.empty() || separators == ",") parts.push_back(part);
    start = i + 1;
  }
  return parts;
}

constexpr std::array<std::string_view, 7> kWeekdayNames = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// Case-insensitive; returns 0 for Sunday through 6 for Saturday, the numbering of weekday() and
// Model::week_start, or -1 for any other word.
int weekday_named(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (std::size_t i = 0; i < kWeekdayNames.size(); ++i) {
    if (lower == kWeekdayNames[i]) return int(i);
  }
  return -1;
}

// A task as written; its dates are worked out once the whole text is read.
struct RawTask {
  // Kept so that errors found while resolving, after the whole text is read, point back at the
  // task's line.
  std::size_t line = 0;
  std::string_view start;  // empty: after the previous task
  std::string_view end;
};

// Resolving marks tasks on the current chain of recursive calls, so meeting one again is a cycle;
// Failed keeps a broken task from being reported again through each task that depends on it.
enum class State : unsigned char { Pending, Resolving, Done, Failed };

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // Title and compact come from the configuration first, so a `title` line in the body overrides
  // them.
  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    model_.compact = preamble_.config.compact;
    for_each_body_line([&](std::string_view line) { statement(line); });
    // Dates are read only after every line, so the last `dateFormat` applies to all of them and to
    // the excluded dates.
    if (diagnostics_.empty()) resolve_all();
    return finish(std::move(model_));
  }

 private:
  // Keywords are tried in order and the first match wins; a line matching none is read as a task.
  void statement(std::string_view line) {
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
    } else if (take_word(rest, "dateFormat")) {
      date_format_ = std::string(rest);
    } else if (take_word(rest, "axisFormat")) {
      model_.axis_format = std::string(rest);
    } else if (take_word(rest, "tickInterval")) {
      tick_interval(rest);
    } else if (take_word(rest, "excludes")) {
      // Kept with its line number and read in resolve_all, once the final date format is known.
      excludes_.emplace_back(line_, rest);
    } else if (take_word(rest, "weekday")) {
      const int day = weekday_named(rest);
      if (day < 0) return error(line_, rest, "expected a weekday name after 'weekday'");
      model_.week_start = day;
    } else if (take_word(rest, "section")) {
      // Tasks after this line get its index, sections.size() - 1.
      model_.sections.emplace_back(rest);
    } else if (line == "inclusiveEndDates") {
      inclusive_end_dates_ = true;
    } else if (line.starts_with("includes") || line.starts_with("todayMarker") || line.starts_with("weekend") ||
               line.starts_with("topAxis") || line.starts_with("displayMode") || line.starts_with("accTitle") ||
               line.starts_with("accDescr") || line.starts_with("click")) {
      // Accepted; a static image has no today, no interaction and one display mode.
    } else {
      task(line);
    }
  }

  // Reads leading digits and then an exact unit name: "2week" gives tick_step 2 * kWeek, "3month"
  // gives tick_unit_months 3; no digits, six or more digits, or an unknown unit leave ticks
  // automatic.
  void tick_interval(std::string_view rest) {
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // Fewer than six digits keeps std::stoi within an int, and count times a week's milliseconds
    // within Millis.
    const int count = digits > 0 && digits < 6 ? std::stoi(std::string(rest.substr(0, digits))) : 0;
    const std::string_view unit = rest.substr(digits);
    static constexpr std::pair<std::string_view, Millis> kUnits[] = {
        {"millisecond", 1}, {"second", kSecond}, {"minute", kMinute}, {"hour", kHour}, {"day", kDay}, {"week", kWeek}};
    // Unknown intervals are ignored, as Mermaid does, and ticks stay automatic.
    if (count <= 0) return;
    if (unit == "month") {
      model_.tick_unit_months = count;
      return;
    }
    for (const auto& [name, length] : kUnits) {
      if (unit == name) model_.tick_step = count * length;
    }
  }

  // Everything before the first colon is the name; leading comma-separated tags are taken, then
  // one to three fields remain: end; start, end; or id, start, end. Example: "Write : done, w,
  // after plan, 2d" sets done, id "w", start "after plan" and end "2d".
  void task(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return error(line_, line, "expected a task 'name : data' or a setting such as 'dateFormat'");
    }
    if (model_.tasks.size() >= kMaxTasks) {
      return limit(line_, line, errors::too_many("tasks", kMaxTasks));
    }
    Task t;
    t.name = std::string(trim(line.substr(0, colon)));
    // -1 when no section has been read yet.
    t.section = int(model_.sections.size()) - 1;
    std::vector<std::string_view> parts = split(line.substr(colon + 1), ",");
    std::size_t first = 0;
    // Tags count only at the front; a "done" after the first non-tag field is treated as data.
    for (; first < parts.size(); ++first) {
      const std::string_view tag = parts[first];
      if (tag == "done") t.done = true;
      else if (tag == "active") t.active = true;
      else if (tag == "crit") t.critical = true;
      else if (tag == "milestone") t.milestone = true;
      else if (tag == "vert") t.vertical = true;
      else break;
    }
    parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(first));
    RawTask raw{line_, {}, {}};
    switch (parts.size()) {
      // With no start the task follows the previous one (see resolve).
      case 1: raw.end = parts[0]; break;
      case 2: raw.start = parts[0], raw.end = parts[1]; break;
      case 3: t.id = std::string(parts[0]), raw.start = parts[1], raw.end = parts[2]; break;
      default:
        return error(line_, line.substr(colon + 1), "expected '[id,] [start,] end' after the task name");
    }
    if (raw.end.empty()) return error(line_, line.substr(colon + 1), "expected an end date or a duration");
    // Unnamed tasks get "task" and their 1-based position, which `after` and `until` can name.
    if (t.id.empty()) t.id = "task" + std::to_string(model_.tasks.size() + 1);
    // try_emplace keeps the first task with a given id, so a later duplicate never redirects
    // references.
    ids_.try_emplace(t.id, model_.tasks.size());
    model_.tasks.push_back(std::move(t));
    // raw_ and model_.tasks grow together, so index i names the same task in both.
    raw_.push_back(raw);
  }

  // parse_date must match the whole text, so a date with a time of day only succeeds on the third,
  // date-time attempt.
  std::optional<Millis> date(std::string_view text) {
    if (auto parsed = parse_date(text, date_format_)) return parsed;
    // Mermaid falls back to the platform's date reading; ISO dates are what people write.
    if (auto iso = parse_date(text, "YYYY-MM-DD")) return iso;
    return parse_date(text, "YYYY-MM-DDTHH:mm:ss");
  }

  void resolve_all() {
    // Exclusions are read before any task, since skip_excluded_days consults them.
    for (const auto& [index, text] : excludes_) read_excludes(index, text);
    state_.assign(model_.tasks.size(), State::Pending);
    for (std::size_t i = 0; i < model_.tasks.size(); ++i) resolve(i, 0);
  }

  // Items are separated by commas, spaces or tabs; each is "weekends", a weekday name or a date,
  // and dates are stored as the start of their day.
  void read_excludes(std::size_t index, std::string_view text) {
    for (std::string_view item : split(text, ", \t")) {
      if (item.empty()) continue;
      if (item == "weekends") {
        model_.excludes_weekends = true;
      } else if (const int day = weekday_named(item); day >= 0) {
        model_.excluded_weekdays.insert(day);
      } else if (auto day_start = date(item)) {
        model_.excluded_days.insert(start_of_day(*day_start));
      } else {
        error(index, item, "expected 'weekends', a weekday or a date in format '" + date_format_ + "'");
      }
    }
  }

  // Works out task `i`'s dates, first those of every task it depends on.
  bool resolve(std::size_t i, std::size_t depth) {
    // Done and Failed return the earlier result, so each task is resolved once and a failure
    // reaches dependents without a second message.
    if (state_[i] == State::Done) return true;
    if (state_[i] == State::Failed) return false;
    const RawTask& raw = raw_[i];
    // Reaching a task still marked Resolving means the chain of references came back to it.
    if (state_[i] == State::Resolving) return fail(i, raw.start, "task '" + model_.tasks[i].id + "' depends on itself");
    if (depth > kMaxDependencyDepth) {
      return fail(i, raw.start, "dependency chain too long (at most " + std::to_string(kMaxDependencyDepth) + " tasks)");
    }
    state_[i] = State::Resolving;
    Task& t = model_.tasks[i];
    std::string_view start_text = raw.start;
    if (start_text.empty()) {
      if (i == 0) {
        // The first task without a start begins at instant 0, 1970-01-01.
        t.start = 0;
      } else {
        // The previous task's failure was already reported, so only this task is marked.
        if (!resolve(i - 1, depth + 1)) return fail(i, {}, {});
        t.start = model_.tasks[i - 1].end;
      }
    } else if (take_word(start_text, "after")) {
      std::optional<Millis> latest;
      for (std::string_view id : split(start_text, " \t")) {
        const auto other = find(i, id);
        if (!other || !resolve(*other, depth + 1)) return fail(i, {}, {});
        // value_or lets the first id seed the maximum: after a (end 5) and b (end 9) gives a start
        // of 9.
        latest = std::max(latest.value_or(model_.tasks[*other].end), model_.tasks[*other].end);
      }
      // "after" with no ids leaves the split empty.
      if (!latest) return fail(i, raw.start, "expected task ids after 'after'");
      t.start = *latest;
    } else if (auto start = date(start_text)) {
      t.start = *start;
    } else {
      return fail(i, raw.start, "expected a date in format '" + date_format_ + "' or 'after' and task ids");
    }
    std::string_view end_text = raw.end;
    t.drawn_end = std::numeric_limits<Millis>::min();
    if (take_word(end_text, "until")) {
      std::optional<Millis> earliest;
      for (std::string_view id : split(end_text, " \t")) {
        const auto other = find(i, id);
        if (!other || !resolve(*other, depth + 1)) return fail(i, {}, {});
        // `until` ends the task at the earliest start among the named tasks.
        earliest = std::min(earliest.value_or(model_.tasks[*other].start), model_.tasks[*other].start);
      }
      if (!earliest) return fail(i, raw.end, "expected task ids after 'until'");
      t.end = *earliest;
    } else if (auto end = add_duration(t.start, end_text)) {
      t.end = *end;
      if (!skip_excluded_days(t)) return fail(i, raw.end, "task too long to work around excluded days");
    } else if (auto end_date = date(end_text)) {
      // With inclusiveEndDates the bar covers the whole end date, so a day is added.
      t.end = *end_date + (inclusive_end_dates_ ? kDay : 0);
    } else {
      return fail(i, raw.end, "expected a duration such as '3d', a date in format '" + date_format_ + "' or 'until' and task ids");
    }
    // A reversed range is drawn as a zero-length bar rather than backwards.
    if (t.end < t.start) t.end = t.start;
    if (t.drawn_end < t.start || t.drawn_end > t.end) t.drawn_end = t.end;
    state_[i] = State::Done;
    return true;
  }

  // A task measured in working time is pushed one day later for every excluded day it spans, as
  // Mermaid counts them: the instants one, two, ... days after the start, up to the (growing) end.
  // The start's own day is not counted, so a task of hours on an excluded day keeps its length.
  // The bar is drawn to the end as it stood before the last run of excluded days.
  bool skip_excluded_days(Task& t) {
    // Nothing excluded: the end stands and drawn_end is left for resolve to set.
    if (!model_.excludes_weekends && model_.excluded_weekdays.empty() && model_.excluded_days.empty()) return true;
    if (t.end - t.start > kMaxExcludedSpan) return false;
    bool excluded = false;
    // Example, weekends excluded, start Thursday midnight, "2d": Friday is counted, Saturday
    // pushes the end to Sunday, Sunday pushes it to Monday; drawn_end stays Saturday, so the bar
    // stops there while `after` references start Monday.
    for (Millis day = t.start + kDay; day <= t.end; day += kDay) {
      if (!excluded) t.drawn_end = t.end;
      excluded = is_excluded(model_, day);
      if (excluded) t.end += kDay;
      // The end grows as days are skipped, so with every day excluded this bound is what ends the
      // loop.
      if (t.end - t.start > 2 * kMaxExcludedSpan) return false;
    }
    return true;
  }

  // ids_ holds every task read, so forward references resolve; an unknown id is reported at the
  // referencing task's line.
  std::optional<std::size_t> find(std::size_t from, std::string_view id) {
    const auto found = ids_.find(std::string(id));
    if (found != ids_.end()) return found->second;
    error(raw_[from].line, id, "unknown task id '" + std::string(id) + "'");
    return std::nullopt;
  }

  // An empty message means the cause was already reported, by find or a failed dependency, so only
  // the state changes.
  bool fail(std::size_t i, std::string_view at, std::string message) {
    state_[i] = State::Failed;
    if (!message.empty()) error(raw_[i].line, at, std::move(message));
    return false;
  }

  Model model_;
  std::string date_format_ = "YYYY-MM-DD";
  bool inclusive_end_dates_ = false;
  // Each `excludes` line's number and text, in order of appearance.
  std::vector<std::pair<std::size_t, std::string_view>> excludes_;
  std::vector<RawTask> raw_;
  // Parallel to model_.tasks; filled in resolve_all.
  std::vector<State> state_;
  std::unordered_map<std::string, std::size_t> ids_;
};

}  // namespace

// Weekends are Sunday (0) and Saturday (6); excluded days are stored as starts of day, so any
// instant of the day matches.
bool is_excluded(const Model& model, Millis day) {
  const int dow = weekday(day);
  if (model.excludes_weekends && (dow == 0 || dow == 6)) return true;
  return model.excluded_weekdays.contains(dow) || model.excluded_days.contains(start_of_day(day));
}

// A fresh Parser per call, so no state carries over between charts.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::gantt
