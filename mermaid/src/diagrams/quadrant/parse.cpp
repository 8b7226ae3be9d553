// Quadrant chart syntax: `quadrantChart`, then `title`, `x-axis low [--> high]`,
// `y-axis low [--> high]`, `quadrant-1` .. `quadrant-4` labels, points
// `Name[:::class]: [x, y] [radius: 9, color: #f00, stroke-color: #000, stroke-width: 2px]`
// and `classDef name color: #f00, radius: 10` lines.
#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/numbers.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::quadrant {
namespace {

bool take_word(std::string_view& text, std::string_view word) { return take_keyword(text, word, WordEnd::Blank); }

// Strips one pair of double quotes only when both ends carry one, so `"a` stays as written, quote
// included.
std::string unquote(std::string_view text) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// "radius: 9, color: #ff0000" as a style map; values are checked as style values.
StyleMap point_style(std::string_view text) {
  // Splits on commas, then each pair on its first colon. A pair without a colon, or whose value
  // fails `safe_style_value`, is dropped, and a repeated key keeps its last value; for example,
  // "radius: 9, color: #f00" gives radius "9" and color "#f00".
  StyleMap style;
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view pair = trim(text.substr(0, comma));
    const std::size_t colon = pair.find(':');
    if (colon != std::string_view::npos) {
      const std::string key(trim(pair.substr(0, colon)));
      const std::string value(trim(pair.substr(colon + 1)));
      if (safe_style_value(value)) style[key] = value;
    }
    text = comma < text.size() ? text.substr(comma + 1) : std::string_view();
  }
  return style;
}

class Parser : LineParser {
 public:
  using LineParser::LineParser;

  // A `title` line in the body replaces the title taken from the config.
  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    expect_bare_header("expected nothing after the keyword");
    for_each_body_line([&](std::string_view line) { statement(line); });
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Accessibility lines are accepted and not stored.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      model_.title = std::string(rest);
    } else if (take_word(rest, "x-axis")) {
      axis(rest, model_.x_low, model_.x_high);
    } else if (take_word(rest, "y-axis")) {
      axis(rest, model_.y_low, model_.y_high);
    } else if (rest.starts_with("quadrant-") && rest.size() > 9 && rest[9] >= '1' && rest[9] <= '4' &&
               (rest.size() == 10 || is_blank(rest[10]))) {
      model_.quadrants[std::size_t(rest[9] - '1')] = unquote(rest.substr(10));
    } else if (take_word(rest, "classDef")) {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      // The class name runs up to the first blank, so `classDef` with nothing after it is an
      // error.
      if (end == 0) return error(line_, rest, "expected 'classDef name property: value'");
      // A repeated classDef of one name is merged into the existing map rather than starting a new
      // one.
      merge_style(model_.classes[std::string(rest.substr(0, end))], point_style(rest.substr(end)));
    } else {
      // Any line that matches no keyword is read as a point.
      point(line);
    }
  }

  void axis(std::string_view rest, std::string& low, std::string& high) {
    // Without an arrow the high label is cleared, so each axis line replaces both ends; `x-axis
    // Low --> High` gives "Low" and "High".
    const std::size_t arrow = rest.find("-->");
    low = unquote(rest.substr(0, std::min(arrow, rest.size())));
    high = arrow == std::string_view::npos ? std::string() : unquote(rest.substr(arrow + 3));
  }

  void point(std::string_view line) {
    const std::size_t open = line.find('[');
    // The colon is the last one at or before the '[', so `A:::cls: [..]` splits at the colon just
    // before the bracket. Only blanks may sit between that colon and the '['.
    const std::size_t colon = open == std::string_view::npos ? std::string_view::npos : line.rfind(':', open);
    if (colon == std::string_view::npos || !trim(line.substr(colon + 1, open - colon - 1)).empty()) {
      return error(line_, line, "expected 'Name: [x, y]', 'title', 'x-axis', 'y-axis', 'quadrant-N' or 'classDef'");
    }
    Point point;
    std::string_view name = trim(line.substr(0, colon));
    // The class follows the ":::" in the part before that colon, and the name is what comes before
    // the ":::".
    if (const std::size_t mark = name.find(":::"); mark != std::string_view::npos) {
      point.style_class = std::string(trim(name.substr(mark + 3)));
      name = trim(name.substr(0, mark));
    }
    point.name = unquote(name);
    const std::size_t close = line.find(']', open);
    if (close == std::string_view::npos) return error(line_, line.substr(open), "unclosed '['");
    const std::string_view inside = line.substr(open + 1, close - open - 1);
    const std::size_t comma = inside.find(',');
    if (comma == std::string_view::npos) return error(line_, inside, "expected '[x, y]'");
    const auto x = coordinate(trim(inside.substr(0, comma)), point.name, "x");
    const auto y = coordinate(trim(inside.substr(comma + 1)), point.name, "y");
    // Both coordinates are read before returning, so a point with bad x and bad y reports both
    // errors.
    if (!x || !y) return;
    point.x = *x;
    point.y = *y;
    // The style is read from whatever follows the closing ']'.
    point.style = point_style(trim(line.substr(close + 1)));
    // The limit is checked only after the point parsed cleanly, so malformed points never count
    // toward `kMaxPoints`.
    if (model_.points.size() == kMaxPoints) return limit(line_, line, errors::too_many("points", kMaxPoints));
    model_.points.push_back(std::move(point));
  }

  std::optional<double> coordinate(std::string_view text, const std::string& name, std::string_view axis) {
    const auto value = read_number(text);
    if (!value) {
      error(line_, text, value.error() + " as the " + std::string(axis) + " of point '" + name + "' but found '" +
                             std::string(text) + "'");
      return std::nullopt;
    }
    // The bounds are inclusive, so 0 and 1 are both accepted.
    if (*value < 0 || *value > 1) {
      error(line_, text, "point '" + name + "' has " + std::string(axis) + " = " + js_number(*value) +
                             ", outside 0 to 1");
      return std::nullopt;
    }
    return *value;
  }

  Model model_;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::quadrant
