// Wardley map syntax, one statement a line: `title`, `size [w, h]`, `evolution A -> B@0.3 -> ...`,
// `anchor Name [v, e]`, `component Name [v, e] label [dx, dy] (build) (inertia)`, links
// `A -> B; label` with flow forms (`+>`, `+<`, `+<>`, `+'text'>`), `evolve Name 0.8`,
// `pipeline Name { component Child [e] ... }`, `note "text" [v, e]`, `annotations [v, e]`,
// `annotation 1,[v, e] "text"`, `accelerator`/`deaccelerator Name [v, e]`.
//
// Names may be referred to before they are declared, as in Mermaid, so links, trends and
// pipelines are kept as written and resolved once every line is read.
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::wardley {
namespace {

// Consumes `word` at the front of `text` when it stands as a whole word.
bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::NonName); }

// Consumes one exact character and any blanks after it, leaving `text` untouched when it doesn't
// match.
bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text = trim(text.substr(1));
  return true;
}

// A decimal number with an optional sign, as written in coordinates and offsets.
std::optional<double> take_number(std::string_view& text) {
  // Only a sign, digits and dots are scanned. from_chars then has to consume exactly that span, so
  // a second dot such as `1.2.3` is rejected rather than cut short.
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::size_t digits = end;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  // A bare sign, or no digits at all, is not a number.
  if (end == digits) return std::nullopt;
  // The `+` is stepped over because from_chars does not accept a leading plus; a minus is passed
  // through.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [ptr, status] = std::from_chars(first, text.data() + end, value);
  // Infinite and NaN results are refused, so every number handed back is finite.
  if (status != std::errc() || ptr != text.data() + end || !std::isfinite(value)) return std::nullopt;
  text = trim(text.substr(end));
  return value;
}

// A quoted name (either quote) without its quotes, or nullopt when `text` starts with none.
// Sets `unclosed` when the quote never closes.
std::optional<std::string_view> take_quoted(std::string_view& text, bool& unclosed) {
  // `unclosed` is cleared first, so a caller reusing one flag only sees the latest result.
  unclosed = false;
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
  const char quote = text.front();
  for (std::size_t i = 1; i < text.size(); ++i) {
    // A backslash skips the next character, so an escaped quote does not close the name. The
    // returned text keeps the backslash.
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) {
      const std::string_view inside = text.substr(1, i - 1);
      text = trim(text.substr(i + 1));
      return inside;
    }
  }
  // On an unclosed quote `text` is left as it was, and callers decide whether that is an error.
  unclosed = true;
  return std::nullopt;
}

// Mermaid reads a bare 0 to 1 as a fraction of the map and anything larger as a percentage.
std::optional<double> to_percent(double value) {
  // A value of 1 becomes 100 and 0.5 becomes 50, while 1.5 stays 1.5 percent. After scaling,
  // anything outside 0 to 100, including every negative value, is refused.
  const double percent = value <= 1 ? value * 100 : value;
  if (!(percent >= 0 && percent <= 100)) return std::nullopt;
  return percent;
}

Strategy strategy_named(std::string_view word) {
  if (word == "build") return Strategy::Build;
  if (word == "buy") return Strategy::Buy;
  if (word == "outsource") return Strategy::Outsource;
  if (word == "market") return Strategy::Market;
  // Unknown words give None, which node_extras() treats as "not a strategy".
  return Strategy::None;
}

Node make_node(std::string label, NodeKind kind, Point at) {
  Node node;
  node.label = std::move(label);
  node.kind = kind;
  node.at = at;
  return node;
}

// The source line and a view into it are kept with each statement so that errors found only in
// resolve() can still point at the right place.
struct Written {
  std::size_t line = 0;
  std::string_view at;  // where errors about it point
};

// `name` is the id used for lookups; the node carries its label and drawing details.
struct WrittenNode : Written {
  std::string name;
  Node node;
};

// Children are kept as written and given the parent's visibility only in resolve().
struct WrittenPipeline : Written {
  std::string parent;
  std::vector<WrittenNode> components;
};

struct WrittenLink : Written {
  std::string from, to;
  Link link;
};

// `target` is already a percentage when stored.
struct WrittenTrend : Written {
  std::string name;
  double target = 0;
};

// The arrow between a link's two names: where it starts and ends in the line, and what it says.
struct Arrow {
  // begin and end are offsets into the line, bounding the arrow's text.
  std::size_t begin = 0, end = 0;
  bool dashed = false;
  Flow flow = Flow::None;
  std::string_view label;
};

// `tail` starts just after the `+` or the closing quote; `<>` must be tested before `<`.
Flow flow_of(std::string_view tail) {
  if (tail.starts_with("<>")) return Flow::Both;
  if (tail.starts_with("<")) return Flow::Backward;
  return Flow::Forward;
}

// The first arrow outside quotes: `->`, `-->`, `-.->`, `>`, `+>`, `+<`, `+<>` or `+'label'>`
// (and its `<`, `<>` forms). Names may hold single hyphens, so `-` alone is no arrow.
std::optional<Arrow> find_arrow(std::string_view line) {
  // Only double quotes are tracked here, because a single quote after `+` opens a flow label.
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    const std::string_view rest = line.substr(i);
    if (c == '"') {
      quote = c;
    } else if (rest.starts_with("+'")) {
      const std::size_t close = rest.find('\'', 2);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view tail = rest.substr(close + 1);
      if (!tail.starts_with('<') && !tail.starts_with('>')) continue;
      // For example, `+'sells'>` gives close = 6 and a length of 8, with the label "sells" and
      // Forward flow.
      const std::size_t length = close + 1 + (tail.starts_with("<>") ? 2 : 1);
      return Arrow{i, i + length, false, flow_of(tail), rest.substr(2, close - 2)};
    } else if (rest.starts_with("+<") || rest.starts_with("+>")) {
      return Arrow{i, i + (rest.starts_with("+<>") ? 3 : 2), false, flow_of(rest.substr(1)), {}};
    } else if (rest.starts_with("-.->")) {
      return Arrow{i, i + 4, true, Flow::None, {}};
    } else if (rest.starts_with("-->")) {
      return Arrow{i, i + 3, false, Flow::None, {}};
    } else if (rest.starts_with("->")) {
      return Arrow{i, i + 2, false, Flow::None, {}};
    } else if (c == '>') {
      return Arrow{i, i + 1, false, Flow::None, {}};
    }
  }
  return std::nullopt;
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // Lines are read one by one into the Written lists. Open blocks are then checked, and names are
  // resolved only when no diagnostic has been recorded.
  std::expected<Model, ChainedError> run() {
    // A `title` in the body overrides the one from the front matter.
    model_.title = preamble_.config.title;
    expect_bare_header("unexpected text after 'wardley-beta'");
    for_each_body_line([&](std::string_view line) { statement(line); });
    if (pipeline_) {
      error(pipeline_->line, pipeline_->at, "pipeline '" + pipeline_->parent + "' is not closed with '}'");
    }
    if (in_description_) error(description_line_, "", "unclosed 'accDescr {' (expected '}')");
    if (diagnostics_.empty()) resolve();
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Inside an `accDescr {` block, every line is skipped until one containing `}`, and that
    // closing line is skipped too.
    if (in_description_) {
      in_description_ = line.find('}') == std::string_view::npos;
      return;
    }
    line = without_hash_comment(line);
    if (line.empty()) return;
    // While a pipeline is open, every line belongs to it until `}`.
    if (pipeline_) return pipeline_line(line);
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
    } else if (rest.starts_with("accTitle") || rest.starts_with("accDescr")) {
      accessibility(rest);
    } else if (take_word(rest, "size")) {
      size(rest);
    } else if (take_word(rest, "evolution")) {
      evolution(rest);
    } else if (take_word(rest, "anchor")) {
      node(rest, NodeKind::Anchor);
    } else if (take_word(rest, "component")) {
      node(rest, NodeKind::Component);
    } else if (take_word(rest, "evolve")) {
      evolve(rest);
    } else if (take_word(rest, "pipeline")) {
      pipeline(rest);
    } else if (take_word(rest, "note")) {
      note(rest);
    } else if (take_word(rest, "annotations")) {
      annotations_box(rest);
    } else if (take_word(rest, "annotation")) {
      annotation(rest);
    } else if (take_word(rest, "accelerator")) {
      force(rest, true);
    } else if (take_word(rest, "deaccelerator")) {
      force(rest, false);
    } else {
      // Any line that starts with no keyword is read as a link, and that path also reports unknown
      // statements.
      link(line);
    }
  }

  // `#` starts a comment outside quotes when it follows a blank, as in the documentation's
  // annotated examples.
  static std::string_view without_hash_comment(std::string_view line) {
    // A `#` inside double quotes, or joined to the text before it as in `A#1`, is kept. `component
    // A [0.1, 0.2] # core` is cut back to the part before the `#`.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (quote != 0) {
        if (line[i] == quote) quote = 0;
      } else if (line[i] == '"') {
        quote = '"';
      } else if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) {
        return trim(line.substr(0, i));
      }
    }
    return line;
  }

  void accessibility(std::string_view rest) {
    const bool description = rest.starts_with("accDescr");
    // Both keywords are eight letters long, so one substr removes either.
    rest = trim(rest.substr(8));
    if (description && rest.starts_with('{')) {
      // A block that closes on its opening line leaves no state behind; otherwise the line is kept
      // for the unclosed-block error.
      in_description_ = rest.find('}') == std::string_view::npos;
      description_line_ = line_;
      return;
    }
    if (!rest.starts_with(':')) error(line_, rest, "expected ':' after accTitle or accDescr");
  }

  void size(std::string_view rest) {
    const std::string_view at = rest;
    std::optional<double> width, height;
    if (!take(rest, '[') || !(width = take_number(rest)) || !take(rest, ',') || !(height = take_number(rest)) ||
        !take(rest, ']') || !rest.empty()) {
      return error(line_, at, "expected 'size [width, height]'");
    }
    for (double value : {*width, *height}) {
      // Both sides must be within 200 to 3000 pixels; on any error the defaults stay.
      if (value < kMinCanvas || value > kMaxCanvas) {
        return error(line_, at, "map size must be between 200 and 3000 pixels each way");
      }
    }
    model_.width = width;
    model_.height = height;
  }

  void evolution(std::string_view rest) {
    std::vector<std::string> stages;
    std::vector<double> boundaries;
    while (true) {
      // Stages are split at each `->`; the last piece has none and ends the loop.
      const std::size_t arrow = rest.find("->");
      std::string_view stage = trim(rest.substr(0, arrow));
      const std::string_view at = stage;
      std::string without_boundary(stage);
      if (const std::size_t at_sign = stage.find('@'); at_sign != std::string_view::npos) {
        std::string_view number = stage.substr(at_sign + 1);
        const auto boundary = take_number(number);
        if (!boundary || *boundary < 0 || *boundary > 1) {
          return error(line_, at, "expected a stage boundary between 0 and 1 after '@'");
        }
        boundaries.push_back(*boundary);
        // What follows the boundary (`Genesis@0.2 / Concept`) is still part of the stage.
        without_boundary = std::string(stage.substr(0, at_sign)) + " " + std::string(number);
      }
      stage = trim(std::string_view(without_boundary));
      std::string_view second;
      // A slash separates a second name, and the two parts are rejoined with a spaced ` / `.
      if (const std::size_t slash = stage.find('/'); slash != std::string_view::npos) {
        second = trim(stage.substr(slash + 1));
        stage = trim(stage.substr(0, slash));
      }
      bool unclosed = false;
      std::string_view name_text = stage;
      if (auto quoted = take_quoted(name_text, unclosed)) stage = *quoted;
      std::string name(stage);
      if (!second.empty()) {
        std::string_view second_text = second;
        if (auto quoted = take_quoted(second_text, unclosed)) second = *quoted;
        name += " / " + std::string(second);
      }
      if (name.empty()) return error(line_, at, "expected a stage name");
      // The limit is checked before appending, so at most 100 stages are kept.
      if (stages.size() == kMaxStages) return limit(line_, at, errors::too_many("evolution stages", kMaxStages));
      stages.push_back(std::move(name));
      if (arrow == std::string_view::npos) break;
      rest = rest.substr(arrow + 2);
    }
    // Fewer than two stages leave the model's stages unchanged.
    if (stages.size() < 2) return error(line_, rest, "expected at least two stages joined by '->'");
    model_.stages = std::move(stages);
    // Mermaid uses the boundaries only when every stage has one.
    model_.stage_boundaries = boundaries.size() == model_.stages.size() ? std::move(boundaries) : std::vector<double>{};
  }

  // A name before `[`: quoted, or bare text up to the bracket.
  std::optional<std::string> name_before_bracket(std::string_view& rest) {
    bool unclosed = false;
    // A quoted name ends at its closing quote; `rest` then holds what follows it, trimmed.
    if (auto quoted = take_quoted(rest, unclosed)) return std::string(*quoted);
    if (unclosed) {
      error(line_, rest, "unclosed quote in name");
      return std::nullopt;
    }
    const std::size_t bracket = rest.find('[');
    const std::string_view name = trim(rest.substr(0, bracket));
    if (name.empty()) {
      error(line_, rest, "expected a name");
      return std::nullopt;
    }
    // Bare text runs up to the first `[`, and `rest` starts at that bracket, or is empty when
    // there is none.
    rest = bracket == std::string_view::npos ? std::string_view() : rest.substr(bracket);
    return std::string(name);
  }

  // `[visibility, evolution]` as percentages of the map (x evolution, y visibility).
  std::optional<Point> coordinates(std::string_view& rest, std::string_view what) {
    const std::string_view at = rest;
    std::optional<double> visibility, evolution;
    // The brackets hold visibility first and evolution second. The result puts evolution in x and
    // visibility in y, so `[0.9, 0.3]` gives (30, 90).
    if (!take(rest, '[') || !(visibility = take_number(rest)) || !take(rest, ',') ||
        !(evolution = take_number(rest)) || !take(rest, ']')) {
      error(line_, at, "expected '[visibility, evolution]' after the " + std::string(what));
      return std::nullopt;
    }
    const auto x = to_percent(*evolution);
    const auto y = to_percent(*visibility);
    if (!x || !y) {
      error(line_, at, "coordinates must be between 0 and 1, or 0 and 100 as percentages");
      return std::nullopt;
    }
    return Point{*x, *y};
  }

  // Callers pass the count before appending, so up to 5000 entries are accepted and the next one
  // is refused.
  bool count_ok(std::size_t count, std::string_view at, std::string_view what) {
    if (count < kMaxElements) return true;
    limit(line_, at, errors::too_many(what, kMaxElements));
    return false;
  }

  // What may follow a component's coordinates, in any order: `label [dx, dy]`, `(build)` and
  // the other strategies, `(inertia)` or `inertia`.
  bool node_extras(std::string_view rest, Node& node, bool strategies) {
    // Extras may come in any order and repeat. A later `label` or strategy replaces an earlier
    // one.
    while (!rest.empty()) {
      const std::string_view at = rest;
      if (take_word(rest, "label")) {
        std::optional<double> dx, dy;
        if (!take(rest, '[') || !(dx = take_number(rest)) || !take(rest, ',') || !(dy = take_number(rest)) ||
            !take(rest, ']')) {
          error(line_, at, "expected 'label [x offset, y offset]'");
          return false;
        }
        // Offsets are kept within 10000 pixels each way.
        if (std::abs(*dx) > kMaxLabelOffset || std::abs(*dy) > kMaxLabelOffset) {
          error(line_, at, "label offsets must be within 10000 pixels");
          return false;
        }
        node.label_dx = dx;
        node.label_dy = dy;
        continue;
      }
      if (take_word(rest, "inertia")) {
        node.inertia = true;
        continue;
      }
      if (take(rest, '(')) {
        const std::size_t close = rest.find(')');
        const std::string_view word = trim(rest.substr(0, close));
        // `(inertia)` is always allowed, but strategies only where the caller allows them; anchors
        // and pipeline children accept `(inertia)` alone.
        if (close != std::string_view::npos && word == "inertia") {
          node.inertia = true;
        } else if (close != std::string_view::npos && strategies && strategy_named(word) != Strategy::None) {
          node.strategy = strategy_named(word);
        } else {
          error(line_, at, strategies ? "expected '(build)', '(buy)', '(outsource)', '(market)' or '(inertia)'"
                                      : "expected '(inertia)'");
          return false;
        }
        // `close` is known to be found here, since every branch without it has already returned.
        rest = trim(rest.substr(close + 1));
        continue;
      }
      error(line_, at, "unexpected text after the coordinates");
      return false;
    }
    return true;
  }

  void node(std::string_view rest, NodeKind kind) {
    const std::string_view at = rest;
    auto name = name_before_bracket(rest);
    if (!name) return;
    const auto point = coordinates(rest, kind == NodeKind::Anchor ? "anchor name" : "component name");
    if (!point) return;
    WrittenNode written{{line_, at}, *name, make_node(*name, kind, *point)};
    // Only components take strategies; anchors get inertia and label offsets alone.
    if (!node_extras(rest, written.node, kind == NodeKind::Component)) return;
    auto& list = kind == NodeKind::Anchor ? anchors_ : components_;
    // Anchors and components share one limit.
    if (!count_ok(anchors_.size() + components_.size(), at, "components")) return;
    list.push_back(std::move(written));
  }

  void evolve(std::string_view rest) {
    const std::string_view at = rest;
    bool unclosed = false;
    std::string name;
    if (auto quoted = take_quoted(rest, unclosed)) {
      name = std::string(*quoted);
    } else {
      // An unquoted name runs to the last blank, so `evolve Data Store 0.8` gives the name `Data
      // Store` and the target 0.8.
      const std::size_t last_blank = rest.find_last_of(" \t");
      if (last_blank == std::string_view::npos) return error(line_, at, "expected 'evolve Name evolution'");
      name = std::string(trim(rest.substr(0, last_blank)));
      rest = rest.substr(last_blank + 1);
    }
    const auto target = take_number(rest);
    if (name.empty() || !target || !rest.empty()) return error(line_, at, "expected 'evolve Name evolution'");
    if (!to_percent(*target)) return error(line_, at, "evolution must be between 0 and 1, or 0 and 100 as a percentage");
    if (!count_ok(trends_.size(), at, "evolve statements")) return;
    // The target is stored as a percentage, so 0.8 becomes 80.
    trends_.push_back({{line_, at}, std::move(name), *to_percent(*target)});
  }

  void pipeline(std::string_view rest) {
    const std::string_view at = rest;
    bool unclosed = false;
    std::string parent;
    if (auto quoted = take_quoted(rest, unclosed)) {
      parent = std::string(*quoted);
    } else {
      const std::size_t brace = rest.find('{');
      parent = std::string(trim(rest.substr(0, brace)));
      rest = brace == std::string_view::npos ? std::string_view() : rest.substr(brace);
    }
    // Both a name and an opening `{` are required on the `pipeline` line.
    if (parent.empty() || !take(rest, '{')) return error(line_, at, "expected 'pipeline Name {'");
    if (!count_ok(pipelines_.size(), at, "pipelines")) return;
    pipeline_ = WrittenPipeline{{line_, at}, std::move(parent), {}};
    // `pipeline Name {}` opens and closes at once, giving a pipeline with no children.
    if (take(rest, '}')) close_pipeline();
    if (!rest.empty()) error(line_, rest, "expected the pipeline's components on the lines after '{'");
  }

  void pipeline_line(std::string_view line) {
    // Only a line that is exactly `}` closes the pipeline.
    if (line == "}") return close_pipeline();
    std::string_view rest = line;
    if (!take_word(rest, "component")) {
      return error(line_, line, "expected 'component Name [evolution]' or '}' in a pipeline");
    }
    const std::string_view at = rest;
    auto name = name_before_bracket(rest);
    if (!name) return;
    std::optional<double> evolution;
    // A pipeline child gives just its evolution in brackets.
    if (!take(rest, '[') || !(evolution = take_number(rest)) || !take(rest, ']')) {
      return error(line_, at, "expected '[evolution]' after the pipeline component's name");
    }
    const auto x = to_percent(*evolution);
    if (!x) return error(line_, at, "evolution must be between 0 and 1, or 0 and 100 as a percentage");
    // Visibility is 0 here; resolve() replaces it with the parent's.
    WrittenNode written{{line_, at}, *name, make_node(*name, NodeKind::PipelineComponent, {*x, 0})};
    if (!node_extras(rest, written.node, false)) return;
    // Children are counted together with the top-level components.
    if (!count_ok(pipeline_->components.size() + components_.size(), at, "components")) return;
    pipeline_->components.push_back(std::move(written));
  }

  void close_pipeline() {
    pipelines_.push_back(std::move(*pipeline_));
    pipeline_.reset();
  }

  void note(std::string_view rest) {
    const std::string_view at = rest;
    bool unclosed = false;
    // The note text must be quoted and come before the coordinates.
    const auto text = take_quoted(rest, unclosed);
    if (!text) return error(line_, at, "expected a quoted note text: note \"text\" [visibility, evolution]");
    const auto point = coordinates(rest, "note text");
    if (!point) return;
    if (!rest.empty()) return error(line_, rest, "unexpected text after the note's coordinates");
    if (!count_ok(model_.notes.size(), at, "notes")) return;
    model_.notes.push_back({std::string(*text), *point});
  }

  void annotations_box(std::string_view rest) {
    const auto point = coordinates(rest, "'annotations' keyword");
    if (!point) return;
    if (!rest.empty()) return error(line_, rest, "unexpected text after the annotations box's coordinates");
    // Mermaid keeps the first box.
    if (!model_.annotations_box) model_.annotations_box = point;
  }

  void annotation(std::string_view rest) {
    const std::string_view at = rest;
    long number = 0;
    // The number is read as a leading integer. A negative one is parsed and then refused, and a
    // leading `+` is not accepted.
    const auto [end, status] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (status != std::errc() || number < 0 || end == rest.data()) {
      return error(line_, at, "expected 'annotation number,[visibility, evolution] \"text\"'");
    }
    rest = trim(rest.substr(std::size_t(end - rest.data())));
    if (!take(rest, ',')) return error(line_, rest, "expected ',' after the annotation's number");
    const auto point = coordinates(rest, "annotation number");
    if (!point) return;
    bool unclosed = false;
    std::string text;
    // The text is optional, but anything left after the coordinates must be a single closed quote.
    if (auto quoted = take_quoted(rest, unclosed)) text = std::string(*quoted);
    if (!rest.empty()) return error(line_, rest, "expected a quoted annotation text");
    if (!count_ok(model_.annotations.size(), at, "annotations")) return;
    model_.annotations.push_back({number, *point, std::move(text)});
  }

  void force(std::string_view rest, bool accelerates) {
    const std::string_view at = rest;
    auto name = name_before_bracket(rest);
    if (!name) return;
    const auto point = coordinates(rest, accelerates ? "accelerator's name" : "deaccelerator's name");
    if (!point) return;
    if (!rest.empty()) return error(line_, rest, "unexpected text after the coordinates");
    // Accelerators and deaccelerators share one list and one limit.
    if (!count_ok(model_.forces.size(), at, "accelerators")) return;
    model_.forces.push_back({std::move(*name), *point, accelerates});
  }

  // A name on one side of a link, quotes removed.
  std::optional<std::string> link_end(std::string_view text, std::string_view at) {
    bool unclosed = false;
    std::string_view rest = trim(text);
    // A side that is entirely one quoted name gives that name. Anything else is taken as bare
    // text, which must not start with a double quote or hold an unclosed quote.
    if (auto quoted = take_quoted(rest, unclosed); quoted && rest.empty()) return std::string(*quoted);
    const std::string_view bare = trim(text);
    if (bare.empty() || unclosed || bare.front() == '"') {
      error(line_, at, "expected a component name on each side of the link");
      return std::nullopt;
    }
    return std::string(bare);
  }

  void link(std::string_view line) {
    const auto arrow = find_arrow(line);
    if (!arrow) {
      return error(line_, line,
                   "expected a link 'A -> B' or a statement: component, anchor, evolve, pipeline, note, "
                   "annotation, annotations, accelerator, deaccelerator, evolution, size, title");
    }
    std::string_view target = line.substr(arrow->end);
    std::string_view label;
    // Text after the first `;` on the target side is the link's label.
    if (const std::size_t semicolon = target.find(';'); semicolon != std::string_view::npos) {
      label = trim(target.substr(semicolon + 1));
      target = target.substr(0, semicolon);
    }
    auto from = link_end(line.substr(0, arrow->begin), line);
    auto to = link_end(target, line.substr(arrow->end));
    if (!from || !to) return;
    if (!count_ok(links_.size(), line, "links")) return;
    // Node indices are filled in by resolve(). A label inside the arrow, as in `+'text'>`, takes
    // precedence over one after `;`.
    Link link{0, 0, arrow->dashed, arrow->flow, std::string(arrow->label.empty() ? label : arrow->label)};
    links_.push_back({{line_, line}, std::move(*from), std::move(*to), std::move(link)});
  }

  // Builds the nodes in Mermaid's order (anchors, components, then pipeline children) and
  // resolves names.
  void resolve() {
    // Returns the node's index. Repeating an id replaces the earlier node in place, but keeps each
    // earlier label offset that the new declaration leaves out.
    const auto add = [&](std::string id, const Node& node) {
      if (auto found = by_id_.find(id); found != by_id_.end()) {
        Node& existing = model_.nodes[found->second];
        const auto dx = existing.label_dx, dy = existing.label_dy;
        existing = node;
        if (!existing.label_dx) existing.label_dx = dx;
        if (!existing.label_dy) existing.label_dy = dy;
        return found->second;
      }
      by_id_.emplace(std::move(id), model_.nodes.size());
      model_.nodes.push_back(node);
      return model_.nodes.size() - 1;
    };
    // Anchors come first and components after them, so a component sharing an anchor's name
    // replaces it at the anchor's index.
    for (const WrittenNode& written : anchors_) add(written.name, written.node);
    for (const WrittenNode& written : components_) add(written.name, written.node);
    for (const WrittenPipeline& written : pipelines_) {
      const auto parent = by_id_.find(written.parent);
      // A pipeline's parent must be declared as an anchor or component with coordinates.
      if (parent == by_id_.end()) {
        error(written.line, written.at, "pipeline '" + written.parent + "' names no component declared with coordinates");
        continue;
      }
      const std::size_t parent_index = parent->second;
      model_.nodes[parent_index].pipeline_parent = true;
      // Every child takes the parent's visibility, so they all share one row in the layout.
      const double y = model_.nodes[parent_index].at.y;
      // A second pipeline of the same parent replaces the first, as in Mermaid.
      std::erase_if(model_.pipelines, [&](const Pipeline& p) { return p.parent == parent_index; });
      Pipeline pipeline{parent_index, {}};
      for (const WrittenNode& child : written.components) {
        Node node = child.node;
        node.at.y = y;
        // Children get the id parent_child, e.g. `Kettle_Electric`. A child is still found by its
        // bare label through by_label_.
        pipeline.components.push_back(add(written.parent + "_" + child.name, node));
      }
      model_.pipelines.push_back(std::move(pipeline));
    }
    // emplace keeps the first node for a repeated label, so lookups by label give the earliest
    // node.
    for (std::size_t i = 0; i < model_.nodes.size(); ++i) by_label_.emplace(model_.nodes[i].label, i);
    // Links and trends to names no node has are dropped, as Mermaid draws them.
    for (WrittenLink& written : links_) {
      const auto from = find(written.from);
      const auto to = find(written.to);
      // A link naming an unknown node is dropped without an error.
      if (!from || !to) continue;
      written.link.from = *from;
      written.link.to = *to;
      model_.links.push_back(std::move(written.link));
    }
    std::unordered_map<std::size_t, std::size_t> trend_of_node;
    for (const WrittenTrend& written : trends_) {
      // Trends are looked up by id only, not by label.
      const auto node = by_id_.find(written.name);
      if (node == by_id_.end()) continue;
      // A repeated `evolve` of the same node replaces the target and keeps the first trend's place
      // in the list.
      if (auto seen = trend_of_node.find(node->second); seen != trend_of_node.end()) {
        model_.trends[seen->second].target_x = written.target;
        continue;
      }
      trend_of_node.emplace(node->second, model_.trends.size());
      model_.trends.push_back({node->second, written.target});
    }
  }

  // A node by its id, else the first whose label is `name` (pipeline children have made-up ids).
  std::optional<std::size_t> find(const std::string& name) const {
    // Ids are tried before labels, so a declared name wins over a matching label.
    if (auto found = by_id_.find(name); found != by_id_.end()) return found->second;
    if (auto found = by_label_.find(name); found != by_label_.end()) return found->second;
    return std::nullopt;
  }

  Model model_;
  std::vector<WrittenNode> anchors_, components_;
  std::vector<WrittenPipeline> pipelines_;
  std::vector<WrittenLink> links_;
  std::vector<WrittenTrend> trends_;
  // Set while reading a pipeline's lines, and cleared by close_pipeline().
  std::optional<WrittenPipeline> pipeline_;  // the pipeline whose `}` is still to come
  bool in_description_ = false;
  std::size_t description_line_ = 0;
  // Both maps are filled only in resolve(); by_label_ is filled after every node has been added.
  std::unordered_map<std::string, std::size_t> by_id_, by_label_;
};

}  // namespace

// A Parser is built for each call and run once.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::wardley
