// Radar syntax: `title`, `axis id["label"], ...`, `curve id["label"]{v, v, ...}` (values in axis
// order) or `curve id{axis: v, ...}`, and the options `max`, `min`, `ticks`, `graticule circle|
// polygon` and `showLegend true|false`.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::radar {
namespace {

bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonWord); }

// Takes trimmed text with at most one leading '+', which from_chars would not accept. It gives
// nothing for empty text, trailing characters or a non-finite result: '+2.5' gives 2.5, while
// '3x', '' and 'inf' fail.
std::optional<double> number(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // The title starts from the preamble's config, so a `title` line in the body replaces it. The
  // max/min range is checked only when no other error was recorded, so a bad number does not also
  // raise a range error.
  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    expect_bare_header("expected the end of the line after 'radar-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    if (diagnostics_.empty()) check_range();
    return finish(std::move(model_));
  }

 private:
  // Accessibility lines are skipped. Errors are recorded rather than returned, so the next line is
  // still read.
  void statement(std::string_view line) {
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
    } else if (take_word(rest, "axis")) {
      axes(rest);
    } else if (take_word(rest, "curve")) {
      curves(rest);
    } else if (take_word(rest, "max") || take_word(rest, "min")) {
      // take_word does not say which keyword matched, so the line itself is looked at again.
      // `rest` matched one of the two, so a line starting with 'max' means max.
      const bool is_max = line.starts_with("max");
      const auto value = number(rest);
      if (!value) return error(line_, rest, "expected a number after '" + std::string(is_max ? "max" : "min") + "'");
      (is_max ? max_line_ : min_line_) = line_;
      if (is_max) model_.max = *value; else model_.min = *value;
    } else if (take_word(rest, "ticks")) {
      const auto value = number(rest);
      // Rejects fractions and anything outside 1 to kMaxTicks: '0' and '2.5' fail, and '3' gives
      // 3. The bounds make the int conversion exact.
      if (!value || *value < 1 || *value > kMaxTicks || *value != std::floor(*value)) {
        return error(line_, rest, "expected a whole number of ticks from 1 to " + std::to_string(kMaxTicks));
      }
      model_.ticks = int(*value);
    } else if (take_word(rest, "graticule")) {
      if (rest == "circle") model_.graticule = Graticule::Circle;
      else if (rest == "polygon") model_.graticule = Graticule::Polygon;
      else error(line_, rest, "expected 'circle' or 'polygon' after 'graticule'");
    } else if (take_word(rest, "showLegend")) {
      if (rest == "true" || rest == "false") model_.show_legend = rest == "true";
      else error(line_, rest, "expected 'true' or 'false' after 'showLegend'");
    } else {
      // Any other line is an error naming every statement the parser knows.
      error(line_, line, "expected 'axis', 'curve', 'title', 'max', 'min', 'ticks', 'graticule' or 'showLegend'");
    }
  }

  // `id`, then `["label"]` or `[label]` when present.
  std::optional<std::pair<std::string, std::string>> named(std::string_view& text) {
    // The id is the longest run of word bytes and '-'. When there is none, the error points at the
    // text, or at the empty end of the current line when nothing is left.
    std::size_t end = 0;
    while (end < text.size() && (is_word_byte(text[end]) || text[end] == '-')) ++end;
    if (end == 0) {
      error(line_, text.empty() ? preamble_.lines[line_].substr(preamble_.lines[line_].size()) : text, "expected a name");
      return std::nullopt;
    }
    std::string id(text.substr(0, end));
    std::string label = id;
    text = trim(text.substr(end));
    // The label defaults to the id. A bracketed label runs to the first ']', and one pair of
    // surrounding double quotes is removed: `a["Speed"]` gives id a and label Speed.
    if (text.starts_with('[')) {
      const std::size_t close = text.find(']');
      if (close == std::string_view::npos) {
        error(line_, text, "unclosed '[' in a label");
        return std::nullopt;
      }
      std::string_view inner = trim(text.substr(1, close - 1));
      if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') inner = inner.substr(1, inner.size() - 2);
      label = std::string(inner);
      text = trim(text.substr(close + 1));
    }
    return std::pair{std::move(id), std::move(label)};
  }

  // On the first error the rest of the line is dropped, but axes already pushed stay. Duplicate
  // ids are accepted; a by-axis curve value goes to the first axis with that id.
  void axes(std::string_view rest) {
    while (true) {
      const std::string_view at = rest;
      auto axis = named(rest);
      if (!axis) return;
      if (model_.axes.size() == kMaxAxes) return limit(line_, at, errors::too_many("axes", kMaxAxes));
      model_.axes.push_back({std::move(axis->first), std::move(axis->second)});
      if (rest.empty()) return;
      if (!rest.starts_with(',')) return error(line_, rest, "expected ',' between axes");
      rest = trim(rest.substr(1));
    }
  }

  // A curve's values end at the first '}'. A curve is added only after its values parse, so a
  // broken curve past the limit reports its value error rather than the limit.
  void curves(std::string_view rest) {
    while (true) {
      const std::string_view at = rest;
      auto name = named(rest);
      if (!name) return;
      if (!rest.starts_with('{')) return error(line_, rest, "expected '{' and the curve's values");
      const std::size_t close = rest.find('}');
      if (close == std::string_view::npos) return error(line_, rest, "unclosed '{' in the curve's values");
      Curve curve{std::move(name->first), std::move(name->second), {}};
      if (!values(rest.substr(1, close - 1), curve)) return;
      if (model_.curves.size() == kMaxCurves) return limit(line_, at, errors::too_many("curves", kMaxCurves));
      model_.curves.push_back(std::move(curve));
      rest = trim(rest.substr(close + 1));
      if (rest.empty()) return;
      if (!rest.starts_with(',')) return error(line_, rest, "expected ',' between curves");
      rest = trim(rest.substr(1));
    }
  }

  // Every comma splits an entry. The loop also runs at i == size to flush the last entry.
  bool values(std::string_view body, Curve& curve) {
    std::vector<std::pair<std::string_view, std::string_view>> entries;  // axis (maybe empty), value
    std::size_t start = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
      if (i < body.size() && body[i] != ',') continue;
      const std::string_view entry = trim(body.substr(start, i - start));
      start = i + 1;
      // Only a wholly empty body such as '{}' yields no entries, and the check below reports it.
      // An empty entry elsewhere, as in '{1,,2}' or '{1,}', is kept and then fails as a number.
      if (entry.empty() && i == body.size() && entries.empty()) break;
      const std::size_t colon = entry.find(':');
      entries.emplace_back(colon == std::string_view::npos ? std::string_view() : trim(entry.substr(0, colon)),
                           colon == std::string_view::npos ? entry : trim(entry.substr(colon + 1)));
    }
    if (entries.empty()) {
      error(line_, body, "a curve needs a value for each axis");
      return false;
    }
    // The first entry decides the form. If it names an axis, every entry must, and values are
    // placed in axis order: `{b: 2, a: 1}` with axes a, b gives 1, 2. Otherwise values are taken
    // in written order.
    const bool by_axis = !entries.front().first.empty();
    std::vector<std::optional<double>> ordered(by_axis ? model_.axes.size() : 0);
    for (const auto& [axis, text] : entries) {
      const auto value = number(text);
      if (!value) {
        error(line_, text.empty() ? body : text, "expected a number as the curve value");
        return false;
      }
      if (!by_axis) {
        curve.values.push_back(*value);
        continue;
      }
      const auto found = std::find_if(model_.axes.begin(), model_.axes.end(), [&](const Axis& a) { return a.id == axis; });
      // An entry without a colon inside a by-axis curve has an empty axis name and lands here.
      if (axis.empty() || found == model_.axes.end()) {
        error(line_, axis.empty() ? text : axis, "unknown axis '" + std::string(axis) + "' (declare it with 'axis' first)");
        return false;
      }
      // An axis named twice keeps its last value.
      ordered[std::size_t(found - model_.axes.begin())] = *value;
    }
    // `ordered` is empty for positional curves, so this loop only fills by-axis curves.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      if (!ordered[i]) {
        error(line_, body, "curve '" + curve.id + "' has no value for axis '" + model_.axes[i].id + "'");
        return false;
      }
      curve.values.push_back(*ordered[i]);
    }
    // Only axes declared so far count. A positional curve with 3 values for 4 axes fails here, as
    // does any curve written before its axes.
    if (curve.values.size() != model_.axes.size()) {
      error(line_, body, "curve '" + curve.id + "' has " + std::to_string(curve.values.size()) + " values for " +
                             std::to_string(model_.axes.size()) + " axes");
      return false;
    }
    return true;
  }

  // Runs after all lines, since max and min may appear in either order. The error points at the
  // line that set max, with min's line and then the header line as fallbacks. With no max, the
  // layout later takes the largest value and nothing is checked here.
  void check_range() {
    if (model_.max && *model_.max <= model_.min) {
      const std::size_t at = max_line_.value_or(min_line_.value_or(preamble_.header_line));
      error(at, strip_comment(preamble_.lines[at]), "'max' must be above 'min'");
    }
  }

  Model model_;
  // The lines where max and min were last set, for check_range's message.
  std::optional<std::size_t> max_line_, min_line_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::radar
