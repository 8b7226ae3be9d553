// Reads the document with libxml2, the parser librsvg itself uses, and follows librsvg 2.54's
// cascade for the properties text depends on. Whatever is not understood here ends the reading
// with nothing, never with a guess.
#include "text_scan.hpp"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>

namespace quillo::mermaid::raster {
namespace {

// Frees the reader on every exit from run, including the early failures.
struct ReaderFree {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using ReaderPtr = std::unique_ptr<xmlTextReader, ReaderFree>;

// libxml2 gives null for an absent name or value, and it becomes an empty view.
std::string_view as_view(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // This is ASCII-only folding. Adding 32 maps A–Z onto a–z, and every other byte, including
  // UTF-8, must match exactly. Views of different lengths never compare equal.
  return std::ranges::equal(a, b, [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// A plain number at the front of `text`; the rest is left in `text`.
std::optional<double> take_number(std::string_view& text) {
  // Leading white space and one '+' are dropped first because from_chars accepts neither.
  // Infinities and NaN are refused. For example, " +2.5px" yields 2.5 and leaves "px".
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  text.remove_prefix(std::size_t(end - text.data()));
  return value;
}

// A length in user units: a number, optionally in px.
std::optional<double> parse_length(std::string_view text) {
  auto value = take_number(text);
  if (!value) return std::nullopt;
  text = trim(text);
  // Only nothing or exactly "px" may follow the number. Inputs such as "12pt", "1em" or "50%"
  // fail, so no unit conversion ever happens.
  if (!text.empty() && text != "px") return std::nullopt;
  return value;
}

// Reads a transform list from left to right and composes each step before the ones already read,
// so the rightmost step acts on points first. An unknown name, a wrong argument count or a stray
// character fails the whole list.
std::optional<cairo_matrix_t> parse_transform(std::string_view text) {
  cairo_matrix_t matrix;
  cairo_matrix_init_identity(&matrix);
  text = trim(text);
  while (!text.empty()) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(text.substr(0, open));
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view arguments = text.substr(open + 1, close - open - 1);
    std::vector<double> values;
    while (!trim(arguments).empty()) {
      auto value = take_number(arguments);
      // Six is the most that any transform takes, so a seventh number ends the parse at once.
      if (!value || values.size() == 6) return std::nullopt;
      values.push_back(*value);
      arguments = trim(arguments);
      // A single comma may follow each number, so "1,2" and "1 2" read alike. In "1,,2" the second
      // comma reaches take_number and fails.
      if (!arguments.empty() && arguments.front() == ',') arguments.remove_prefix(1);
    }
    const std::size_t count = values.size();
    const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180; };
    if (name == "matrix" && count == 6) {
      cairo_matrix_t step;
      cairo_matrix_init(&step, values[0], values[1], values[2], values[3], values[4], values[5]);
      // Passing the result as the second operand prepends the step: points go through this step
      // and then through everything parsed before.
      cairo_matrix_multiply(&matrix, &step, &matrix);
    } else if (name == "translate" && (count == 1 || count == 2)) {
      cairo_matrix_translate(&matrix, values[0], count == 2 ? values[1] : 0);
    } else if (name == "scale" && (count == 1 || count == 2)) {
      cairo_matrix_scale(&matrix, values[0], count == 2 ? values[1] : values[0]);
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      // A rotation about (cx, cy) is built from three prepended steps, so a point is moved by -c,
      // rotated, and then moved back by +c.
      if (count == 3) cairo_matrix_translate(&matrix, values[1], values[2]);
      cairo_matrix_rotate(&matrix, radians(values[0]));
      if (count == 3) cairo_matrix_translate(&matrix, -values[1], -values[2]);
    } else if ((name == "skewX" || name == "skewY") && count == 1) {
      cairo_matrix_t step;
      const double slant = std::tan(radians(values[0]));
      // cairo_matrix_init takes xx, yx, xy, yy, x0, y0. skewX puts the tangent into xy, so x gains
      // tan·y, and skewY puts it into yx. For example, skewX(45) maps (0,1) to (1,1).
      cairo_matrix_init(&step, 1, name == "skewY" ? slant : 0, name == "skewX" ? slant : 0, 1, 0, 0);
      cairo_matrix_multiply(&matrix, &step, &matrix);
    } else {
      return std::nullopt;
    }
    text = trim(text.substr(close + 1));
    // One comma may also separate two transforms.
    if (!text.empty() && text.front() == ',') text = trim(text.substr(1));
  }
  return matrix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight-bit channels in 0–255, with alpha 255 meaning opaque.
struct Rgba8 {
  int red, green, blue, alpha;
};

// rgb(r, g, b) or rgba(r, g, b, a) with integer or percentage channels.
std::optional<Rgba8> parse_rgb_function(std::string_view text) {
  const bool with_alpha = text.starts_with("rgba(");
  if (!with_alpha && !text.starts_with("rgb(")) return std::nullopt;
  if (text.back() != ')') return std::nullopt;
  // Drops the "rgba(" or "rgb(" prefix and the final parenthesis. The caller only passes text that
  // starts with "rgb", so back() has a character.
  text = text.substr(with_alpha ? 5 : 4, text.size() - (with_alpha ? 6 : 5));
  int channels[4] = {0, 0, 0, 255};
  for (int i = 0; i < (with_alpha ? 4 : 3); ++i) {
    auto value = take_number(text);
    if (!value) return std::nullopt;
    text = trim(text);
    double channel = *value;
    if (!text.empty() && text.front() == '%') {
      // Percentages scale colour channels by 2.55 and alpha by 0.01 before alpha is scaled to 255.
      // For example, "50%" as red gives 127.5, which rounds to 128, and alpha 0.5 also becomes
      // 128.
      channel = channel * (i == 3 ? 0.01 : 2.55);
      text.remove_prefix(1);
    }
    if (i == 3) channel *= 255;
    // Values are rounded and clamped, so rgb(300, -5, 0) gives 255, 0, 0.
    channels[i] = int(std::clamp(std::round(channel), 0.0, 255.0));
    text = trim(text);
    if (i + 1 < (with_alpha ? 4 : 3)) {
      if (text.empty() || text.front() != ',') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  // Anything left after the last channel makes the colour unreadable.
  if (!trim(text).empty()) return std::nullopt;
  return Rgba8{channels[0], channels[1], channels[2], channels[3]};
}

// CSS colour names whose X11 meaning, which Pango's table follows, differs.
std::optional<Rgba8> css_only_name(std::string_view name) {
  struct Named {
    std::string_view name;
    Rgba8 colour;
  };
  static constexpr Named kNames[] = {
      {"gray", {128, 128, 128, 255}},  {"grey", {128, 128, 128, 255}},   {"green", {0, 128, 0, 255}},
      {"maroon", {128, 0, 0, 255}},    {"purple", {128, 0, 128, 255}},
  };
  for (const Named& named : kNames) {
    if (equals_ignoring_case(name, named.name)) return named.colour;
  }
  return std::nullopt;
}

std::optional<Rgba8> parse_colour(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    const std::string_view digits = text.substr(1);
    // Every character after '#' must be a hex digit; the allowed lengths are checked next.
    if (!std::ranges::all_of(digits, [](char c) { return hex_value(c) >= 0; })) return std::nullopt;
    int channels[4] = {0, 0, 0, 255};
    if (digits.size() == 3 || digits.size() == 4) {
      // Short forms repeat each digit, so each digit is multiplied by 17. For example, #f80 gives
      // 255, 136, 0, and a fourth digit sets alpha.
      for (std::size_t i = 0; i < digits.size(); ++i) channels[i] = hex_value(digits[i]) * 17;
    } else if (digits.size() == 6 || digits.size() == 8) {
      for (std::size_t i = 0; i < digits.size() / 2; ++i) {
        // Long forms take pairs of digits. For example, #ff8000 gives 255, 128, 0, and eight
        // digits add alpha.
        channels[i] = hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]);
      }
    } else {
      return std::nullopt;
    }
    return Rgba8{channels[0], channels[1], channels[2], channels[3]};
  }
  // Any text starting with "rgb" goes to the function parser, which refuses everything that is not
  // a well-formed rgb( or rgba( call.
  if (text.starts_with("rgb")) return parse_rgb_function(text);
  if (auto named = css_only_name(text)) return named;
  // Only pure letters go on to keyword lookup, so functions such as hsl(…) and anything with
  // digits or spaces fail here.
  if (!std::ranges::all_of(text, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) {
    return std::nullopt;
  }
  if (equals_ignoring_case(text, "transparent")) return Rgba8{0, 0, 0, 0};
  // currentcolor depends on the color property, which this reading does not follow, so it is
  // refused rather than guessed.
  if (equals_ignoring_case(text, "currentcolor")) return std::nullopt;
  PangoColor colour;
  const std::string name(text);
  if (!pango_color_parse(&colour, name.c_str())) return std::nullopt;
  // Pango gives 16-bit channels, which are shifted down to 8 bits. Named colours are always
  // opaque.
  return Rgba8{colour.red >> 8, colour.green >> 8, colour.blue >> 8, 255};
}

// A CSS family list as librsvg hands it to Pango: quoted names as written, runs of bare words
// joined by one space, the names joined by commas.
std::optional<std::string> parse_font_family(std::string_view text) {
  // For example, "'My Font',  sans   serif" becomes "My Font,sans serif".
  std::string family;
  text = trim(text);
  while (true) {
    std::string name;
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
      const std::size_t close = text.find(text.front(), 1);
      // An unterminated or empty quoted name fails, and so does any backslash, since escapes are
      // not decoded here.
      if (close == std::string_view::npos || close == 1) return std::nullopt;
      name = text.substr(1, close - 1);
      if (name.find('\\') != std::string::npos) return std::nullopt;
      text = trim(text.substr(close + 1));
    } else {
      // A bare name runs up to the next comma or to the end of the text.
      const std::size_t comma = std::min(text.find(','), text.size());
      std::string_view words = trim(text.substr(0, comma));
      if (words.empty()) return std::nullopt;
      while (!words.empty()) {
        std::size_t end = 0;
        while (end < words.size() && !is_space(words[end])) ++end;
        const std::string_view word = words.substr(0, end);
        const bool plain = std::ranges::all_of(word, [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || (static_cast<unsigned char>(c) >= 0x80);
        });
        // A word may contain ASCII letters, digits, '-', '_' and any non-ASCII byte, but must not
        // start with a digit. Characters such as '.', '/' or '(' fail.
        if (!plain || (word[0] >= '0' && word[0] <= '9')) return std::nullopt;
        if (!name.empty()) name += ' ';
        name += word;
        words = trim(words.substr(end));
      }
      text = text.substr(comma);
    }
    if (!family.empty()) family += ',';
    family += name;
    if (text.empty()) return family;
    // Each name must be followed by the end or by a comma. A trailing comma leaves an empty name,
    // which fails on the next pass.
    if (text.front() != ',') return std::nullopt;
    text = trim(text.substr(1));
  }
}

// The properties a text run depends on, as each element computes them.
struct Style {
  std::string family;
  // These defaults apply at the root and are otherwise replaced by the parent's copied style.
  double font_size = 12;
  int weight = 400;
  PangoStyle style = PANGO_STYLE_NORMAL;
  // An empty fill means fill="none"; the span is then recorded without paint and is never filled.
  std::optional<Rgba8> fill = Rgba8{0, 0, 0, 255};
  // Kept apart from fill so flush_pending can fold it into the alpha when a span is cut.
  double fill_opacity = 1;
  // Only whether some stroke was set is recorded. Stroked text or tspans end the reading.
  bool stroked = false;
  TextAnchor anchor = TextAnchor::Start;
  bool preserve_space = false;
  double stroke_width = 1;
  // Shapes with any marker get no outline and count as painting anywhere.
  bool markers = false;
  bool underline = false;  // not inherited
};

// Container is the svg root and g or a under containers. Text and TextSpan collect characters.
// Hidden covers title, desc and metadata and everything below them. Other is everything else,
// including shapes and elements that are never drawn.
enum class FrameKind { Container, Text, TextSpan, Hidden, Other };

struct Frame {
  FrameKind kind;
  Style style;
  cairo_matrix_t transform;
  bool unsafe;            // something here or above changes how text would be composited
  std::string pending;    // character data not yet cut into a span
  bool element_before;    // a child element came before the pending characters
  // A path of nth-child steps from :root, counting every child element, such as ":root >
  // :nth-child(2) > :nth-child(1)".
  std::string selector;
  int children = 0;       // child elements so far
  // False when a property or style declaration could not be read. A shape is then treated as
  // painting anywhere.
  bool style_understood = true;
  std::vector<std::pair<std::string, std::string>> geometry;  // a shape's position attributes
};

// Elements librsvg never draws where they stand.
bool is_never_drawn(std::string_view name) {
  // An element with one of these names under a container still gets a frame, but it adds no shape.
  return name == "defs" || name == "marker" || name == "clipPath" || name == "mask" || name == "pattern" ||
         name == "linearGradient" || name == "radialGradient" || name == "symbol" || name == "filter" ||
         name == "title" || name == "desc" || name == "metadata";
}

bool is_geometry_attribute(std::string_view name) {
  // On Other elements these are kept for shape_outline and are not applied as properties.
  return name == "x" || name == "y" || name == "width" || name == "height" || name == "cx" || name == "cy" ||
         name == "r" || name == "rx" || name == "ry" || name == "x1" || name == "y1" || name == "x2" ||
         name == "y2" || name == "points" || name == "d";
}

// The smallest axis-aligned box around every point added so far. It stays empty until the first
// add.
class BoxBuilder {
 public:
  void add(double x, double y) {
    box_ = box_ ? Box{std::min(box_->left, x), std::min(box_->top, y), std::max(box_->right, x), std::max(box_->bottom, y)}
                : Box{x, y, x, y};
  }
  // Adds the square that encloses a circle of the given radius.
  void add_circle(double x, double y, double radius) {
    add(x - radius, y - radius);
    add(x + radius, y + radius);
  }
  std::optional<Box> box() const { return box_; }

 private:
  std::optional<Box> box_;
};

// A shape's outline as straight pieces, and the box around everything it may fill.
struct Outline {
  // Covers every point added, including the ends of arcs and circles that are only boxed.
  BoxBuilder box;
  std::vector<Segment> segments;
  double slack = 0;     // how far the pieces may stray from the true curve
  bool curved = false;  // arcs are only boxed, not traced

  void line(double x0, double y0, double x1, double y1) {
    box.add(x0, y0);
    box.add(x1, y1);
    segments.push_back({x0, y0, x1, y1});
  }
  // A cubic Bezier as straight pieces; the bound on their distance to the curve joins `slack`.
  void cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    constexpr int kPieces = 16;
    const double bend = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    // bend is the larger second difference of the control points. For example, a bend of 64 with
    // 16 pieces gives 6·64/(8·256) = 0.1875.
    slack = std::max(slack, 6 * bend / (8.0 * kPieces * kPieces));
    double px = x0, py = y0;
    // Samples t = 1/16 through 1 and joins the samples with lines, so every piece starts and ends
    // on the curve.
    for (int i = 1; i <= kPieces; ++i) {
      const double t = double(i) / kPieces, u = 1 - t;
      const double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
      const double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
      line(px, py, x, y);
      px = x, py = y;
    }
  }
};

// Traces a path's data; false when it is malformed (librsvg then draws what came before, which
// the caller treats as a shape that may paint anywhere).
bool trace_path(std::string_view data, Outline& outline) {
  // Tracks the current point, the subpath start for Z, and the last control point for S and T. The
  // command persists, so repeated coordinates reuse it.
  double x = 0, y = 0, start_x = 0, start_y = 0, control_x = 0, control_y = 0;
  char command = 0, previous = 0;
  // Reads one number, optionally preceded by a comma.
  const auto take = [&](double& value) {
    data = trim(data);
    if (!data.empty() && data.front() == ',') data = trim(data.substr(1));
    auto number = take_number(data);
    if (!number) return false;
    value = *number;
    return true;
  };
  while (true) {
    data = trim(data);
    if (!data.empty() && data.front() == ',') data = trim(data.substr(1));
    if (data.empty()) return true;
    const char c = data.front();
    // A letter starts a new command. Numbers without a letter repeat the last one. Numbers before
    // any command, or right after Z, make the data malformed.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      command = c;
      data.remove_prefix(1);
      if (command == 'z' || command == 'Z') {
        outline.line(x, y, start_x, start_y);
        x = start_x, y = start_y;
        previous = 'Z';
        continue;
      }
    } else if (command == 0 || command == 'z' || command == 'Z') {
      return false;
    }
    const bool relative = command >= 'a';
    // Subtracting 32 maps a relative command onto its absolute letter.
    const char upper = char(relative ? command - 32 : command);
    double v[7];
    int count = 0;
    switch (upper) {
      case 'M': case 'L': case 'T': count = 2; break;
      case 'H': case 'V': count = 1; break;
      case 'S': case 'Q': count = 4; break;
      case 'C': count = 6; break;
      case 'A': count = 7; break;
      // Any other letter makes the data malformed.
      default: return false;
    }
    for (int i = 0; i < count; ++i) {
      if (!take(v[i])) return false;
    }
    // Relative commands are offset from the current point, and absolute ones from the origin.
    const double bx = relative ? x : 0, by = relative ? y : 0;
    // The reflected control point of the previous curve, for S and T.
    const bool smooth_cubic = previous == 'C' || previous == 'S';
    const bool smooth_quad = previous == 'Q' || previous == 'T';
    switch (upper) {
      case 'M':
        x = start_x = bx + v[0], y = start_y = by + v[1];
        outline.box.add(x, y);
        // Extra pairs after a moveto are linetos, so the command switches to L or l. For example,
        // "M0 0 10 10" draws a line from (0,0) to (10,10).
        command = relative ? 'l' : 'L';
        break;
      case 'L': case 'H': case 'V': {
        const double nx = upper == 'V' ? x : bx + v[0];
        const double ny = upper == 'H' ? y : upper == 'V' ? by + v[0] : by + v[1];
        outline.line(x, y, nx, ny);
        x = nx, y = ny;
        break;
      }
      case 'C': case 'S': {
        // For S, the first control is the previous curve's second control reflected about the
        // current point. When no C or S came before, it is the current point itself.
        const double x1 = upper == 'C' ? bx + v[0] : smooth_cubic ? 2 * x - control_x : x;
        const double y1 = upper == 'C' ? by + v[1] : smooth_cubic ? 2 * y - control_y : y;
        // k is where the second control point starts within v.
        const int k = upper == 'C' ? 2 : 0;
        control_x = bx + v[k], control_y = by + v[k + 1];
        const double nx = bx + v[k + 2], ny = by + v[k + 3];
        outline.cubic(x, y, x1, y1, control_x, control_y, nx, ny);
        x = nx, y = ny;
        break;
      }
      case 'Q': case 'T': {
        const double qx = upper == 'Q' ? bx + v[0] : smooth_quad ? 2 * x - control_x : x;
        const double qy = upper == 'Q' ? by + v[1] : smooth_quad ? 2 * y - control_y : y;
        const int k = upper == 'Q' ? 2 : 0;
        const double nx = bx + v[k], ny = by + v[k + 1];
        // Raises the quadratic to a cubic with controls two thirds of the way from each end toward
        // q. For example, q = (3,0) from (0,0) to (6,0) gives controls at (2,0) and (4,0).
        outline.cubic(x, y, x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), nx + 2.0 / 3 * (qx - nx),
                      ny + 2.0 / 3 * (qy - ny), nx, ny);
        // Stored so that a following T can reflect it.
        control_x = qx, control_y = qy;
        x = nx, y = ny;
        break;
      }
      default: {  // 'A'
        // Arcs are not traced. A square reaching twice the larger radius from each endpoint is
        // added, and the outline is marked curved so it is never tested piece by piece.
        const double radius = std::max(std::abs(v[0]), std::abs(v[1]));
        outline.box.add_circle(x, y, 2 * radius);
        x = bx + v[5], y = by + v[6];
        outline.box.add_circle(x, y, 2 * radius);
        outline.curved = true;
        break;
      }
    }
    // Remembered so the next S or T knows whether there is a control point to reflect.
    previous = upper;
  }
}

// The outline of a shape in its own user space, or none when it is not a shape read here.
std::optional<Outline> shape_outline(std::string_view element,
                                     const std::vector<std::pair<std::string, std::string>>& attributes) {
  // A missing attribute reads as 0. One that is present but unreadable reads as 0 and also clears
  // ok, which rejects the outline.
  const auto number = [&](std::string_view name, bool& ok) {
    for (const auto& [key, value] : attributes) {
      if (key != name) continue;
      auto length = parse_length(value);
      if (!length) ok = false;
      return length.value_or(0);
    }
    return 0.0;
  };
  // An absent attribute gives an empty view.
  const auto text_of = [&](std::string_view name) -> std::string_view {
    for (const auto& [key, value] : attributes) {
      if (key == name) return value;
    }
    return {};
  };
  bool ok = true;
  Outline outline;
  if (element == "rect") {
    // Rounded corners stay within a corner radius of the straight sides.
    const double x = number("x", ok), y = number("y", ok);
    const double right = x + number("width", ok), bottom = y + number("height", ok);
    outline.line(x, y, right, y);
    outline.line(right, y, right, bottom);
    outline.line(right, bottom, x, bottom);
    outline.line(x, bottom, x, y);
    // Rounded corners are not traced; the larger corner radius is added to slack instead.
    outline.slack = std::max(std::abs(number("rx", ok)), std::abs(number("ry", ok)));
  } else if (element == "image") {
    const double x = number("x", ok), y = number("y", ok);
    outline.box.add(x, y);
    outline.box.add(x + number("width", ok), y + number("height", ok));
    // Boxed only and marked curved, so only the box ever decides overlap.
    outline.curved = true;
  } else if (element == "circle") {
    outline.box.add_circle(number("cx", ok), number("cy", ok), number("r", ok));
    outline.curved = true;
  } else if (element == "ellipse") {
    const double cx = number("cx", ok), cy = number("cy", ok);
    outline.box.add(cx - number("rx", ok), cy - number("ry", ok));
    outline.box.add(cx + number("rx", ok), cy + number("ry", ok));
    outline.curved = true;
  } else if (element == "line") {
    outline.line(number("x1", ok), number("y1", ok), number("x2", ok), number("y2", ok));
  } else if (element == "polyline" || element == "polygon") {
    // Points are pairs separated by spaces or commas. An unpaired or unreadable number rejects the
    // outline, and the first point is only boxed.
    std::string_view points = text_of("points");
    std::optional<std::pair<double, double>> first, last;
    while (ok) {
      points = trim(points);
      if (!points.empty() && points.front() == ',') points = trim(points.substr(1));
      if (points.empty()) break;
      auto px = take_number(points);
      points = trim(points);
      if (!points.empty() && points.front() == ',') points.remove_prefix(1);
      auto py = take_number(points);
      if (!px || !py) {
        ok = false;
        break;
      }
      if (last) outline.line(last->first, last->second, *px, *py);
      else outline.box.add(*px, *py);
      last = {*px, *py};
      if (!first) first = last;
    }
    // A polygon closes back to its first point; a polyline does not.
    if (element == "polygon" && first) outline.line(last->first, last->second, first->first, first->second);
  } else if (element == "path") {
    // A missing d traces nothing and leaves the box empty, so no outline results.
    ok = trace_path(text_of("d"), outline);
  } else {
    return std::nullopt;
  }
  // With no outline, add_shape leaves bounds empty and the shape counts as painting anywhere.
  if (!ok || !outline.box.box()) return std::nullopt;
  return outline;
}

// Handled means the value was applied. Ignored means the name is not a property read here.
// Unsupported means it matters but could not be read.
enum class Outcome { Handled, Ignored, Unsupported };

// Applies one presentation attribute or style declaration to `frame`.
Outcome apply_property(Frame& frame, std::string_view name, std::string_view value) {
  Style& style = frame.style;
  value = trim(value);
  // inherit is refused for every property.
  if (value == "inherit") return Outcome::Unsupported;
  if (name == "font-family") {
    auto family = parse_font_family(value);
    if (!family) return Outcome::Unsupported;
    style.family = std::move(*family);
  } else if (name == "font-size") {
    auto size = parse_length(value);
    if (!size || *size < 0) return Outcome::Unsupported;
    style.font_size = *size;
  } else if (name == "font-weight") {
    if (value == "normal") {
      style.weight = 400;
    } else if (value == "bold") {
      style.weight = 700;
    } else {
      std::string_view digits = value;
      auto weight = take_number(digits);
      // Only whole numbers from 1 to 1000 are accepted. "550" is accepted, while "bolder", "450.5"
      // and "600px" are refused.
      if (!weight || !digits.empty() || *weight < 1 || *weight > 1000 || *weight != std::floor(*weight)) {
        return Outcome::Unsupported;
      }
      style.weight = int(*weight);
    }
  } else if (name == "font-style") {
    if (value == "normal") style.style = PANGO_STYLE_NORMAL;
    else if (value == "italic") style.style = PANGO_STYLE_ITALIC;
    else if (value == "oblique") style.style = PANGO_STYLE_OBLIQUE;
    else return Outcome::Unsupported;
  } else if (name == "fill") {
    if (value == "none") {
      style.fill.reset();
    } else {
      auto colour = parse_colour(value);
      if (!colour) return Outcome::Unsupported;
      style.fill = colour;
    }
  } else if (name == "fill-opacity") {
    std::string_view number = value;
    auto opacity = take_number(number);
    if (!opacity || !trim(number).empty()) return Outcome::Unsupported;
    style.fill_opacity = std::clamp(*opacity, 0.0, 1.0);
  } else if (name == "stroke") {
    // Any value except none counts as a stroke, and the paint itself is never read.
    style.stroked = value != "none";
  } else if (name == "stroke-width") {
    auto width = parse_length(value);
    if (!width || *width < 0) return Outcome::Unsupported;
    style.stroke_width = *width;
  } else if (name == "marker-start" || name == "marker-mid" || name == "marker-end" || name == "marker") {
    // Any marker property other than none makes the shape paint anywhere.
    style.markers = value != "none";
  } else if (name == "text-anchor") {
    if (value == "start") style.anchor = TextAnchor::Start;
    else if (value == "middle") style.anchor = TextAnchor::Middle;
    else if (value == "end") style.anchor = TextAnchor::End;
    else return Outcome::Unsupported;
  } else if (name == "text-decoration") {
    if (value == "none") style.underline = false;
    else if (value == "underline") style.underline = true;
    else return Outcome::Unsupported;
  } else if (name == "opacity") {
    std::string_view number = value;
    auto opacity = take_number(number);
    if (!opacity || !trim(number).empty()) return Outcome::Unsupported;
    // An opacity below 1 marks the frame, and everything opened inside it, unsafe. A later value
    // of 1 does not clear the mark.
    if (*opacity < 1) frame.unsafe = true;
  } else if (name == "font" || name == "letter-spacing" || name == "word-spacing" || name == "direction" ||
             name == "unicode-bidi" || name == "writing-mode" || name == "baseline-shift" ||
             name == "font-variant" || name == "font-stretch" || name == "text-rendering" ||
             name == "paint-order" || name == "transform" || name == "text-orientation" ||
             name == "glyph-orientation-vertical") {
    // These change text and are rare in what the renderer writes: librsvg draws them.
    return Outcome::Unsupported;
  } else if (name == "clip-path" || name == "mask" || name == "filter" || name == "display" ||
             name == "visibility" || name == "mix-blend-mode" || name == "isolation") {
    // Any other value, such as display none, visibility hidden or a filter reference, marks the
    // frame unsafe. Text is refused under an unsafe frame.
    if (value != "none" && value != "normal" && value != "auto" && value != "visible" && value != "inline") {
      frame.unsafe = true;
    }
  } else {
    // Names such as class, id or stroke-dasharray land here, and read_attributes decides whether
    // they are acceptable.
    return Outcome::Ignored;
  }
  return Outcome::Handled;
}

// `prop: value; ...`, each declaration applied in order after the presentation attributes.
bool apply_style_attribute(Frame& frame, std::string_view declarations) {
  // Splits on ';' and skips empty declarations. For example, "fill: red;; font-size: 14px" applies
  // two. A missing colon, an '!', a comment or any Unsupported property fails.
  while (!trim(declarations).empty()) {
    const std::size_t end = std::min(declarations.find(';'), declarations.size());
    const std::string_view declaration = declarations.substr(0, end);
    declarations = declarations.substr(std::min(end + 1, declarations.size()));
    if (trim(declaration).empty()) continue;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trim(declaration.substr(0, colon));
    const std::string_view value = trim(declaration.substr(colon + 1));
    if (value.find('!') != std::string_view::npos || value.find("/*") != std::string_view::npos) return false;
    if (apply_property(frame, name, value) == Outcome::Unsupported) return false;
  }
  return true;
}

// What librsvg's xml:space handling makes of one run of character data.
std::string normalize_space(std::string_view text, bool preserve, bool element_before, bool element_after) {
  // Without preserve, the ends are trimmed unless an element stands on that side, newlines are
  // dropped, tabs become spaces, and runs of spaces collapse. For example, "\n  Hello\n  world "
  // gives "Hello world".
  std::string out;
  if (preserve) {
    out.reserve(text.size());
    // With preserve, nothing is removed: each newline and tab becomes one space.
    for (char c : text) out += (c == '\n' || c == '\t') ? ' ' : c;
    return out;
  }
  // librsvg trims Unicode white space here; the bytes below are the ASCII part of it.
  const auto trimmable = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  if (!element_before) {
    while (!text.empty() && trimmable(text.front())) text.remove_prefix(1);
  }
  if (!element_after) {
    while (!text.empty() && trimmable(text.back())) text.remove_suffix(1);
  }
  for (char c : text) {
    // Newlines are dropped rather than turned into spaces, so "a\nb" becomes "ab".
    if (c == '\n') continue;
    const char mapped = c == '\t' ? ' ' : c;
    if (mapped == ' ' && !out.empty() && out.back() == ' ') continue;
    out += mapped;
  }
  return out;
}

// Walks the reader's nodes with a stack of frames that mirrors the open elements. It records text
// elements and shapes in document order, numbering both from one shared counter so they can be
// compared for stacking.
class Scanner {
 public:
  explicit Scanner(std::string_view root_font_family) : root_font_family_(root_font_family) {}

  std::optional<TextScene> run(std::string_view svg) {
    // Network access is off, and libxml2's own messages are suppressed. A document longer than
    // INT32_MAX is refused after the reader is made.
    ReaderPtr reader(xmlReaderForMemory(svg.data(), int(std::min<std::size_t>(svg.size(), INT32_MAX)), nullptr,
                                        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader || svg.size() > INT32_MAX) return std::nullopt;
    // The empty handler keeps parse errors from being printed. They still end the loop with a
    // status other than 1, which run refuses.
    xmlTextReaderSetErrorHandler(reader.get(), [](void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {},
                                 nullptr);
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
      if (!visit(reader.get())) return std::nullopt;
    }
    // Succeeds only when the reader finished cleanly, every element was closed, and an svg root
    // was seen.
    if (status != 0 || !frames_.empty() || !have_root_) return std::nullopt;
    return std::move(scene_);
  }

 private:
  bool visit(xmlTextReader* reader) {
    switch (xmlTextReaderNodeType(reader)) {
      case XML_READER_TYPE_ELEMENT: {
        // A self-closing element produces no end node, so it is closed right after opening.
        const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        if (!open_element(reader)) return false;
        return !empty || close_element();
      }
      case XML_READER_TYPE_END_ELEMENT:
        return close_element();
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        // Character data is collected only inside text or tspan and ignored everywhere else.
        if (!frames_.empty() && (frames_.back().kind == FrameKind::Text || frames_.back().kind == FrameKind::TextSpan)) {
          frames_.back().pending += as_view(xmlTextReaderConstValue(reader));
        }
        return true;
      case XML_READER_TYPE_COMMENT:
        // librsvg keeps character data on both sides of a comment as one run; so would this,
        // but only outside text, where it is unambiguous.
        return frames_.empty() || (frames_.back().kind != FrameKind::Text && frames_.back().kind != FrameKind::TextSpan);
      case XML_READER_TYPE_XML_DECLARATION:
        return true;
      default:
        // Document types, entity references, processing instructions: librsvg may act on them.
        return false;
    }
  }

  bool open_element(xmlTextReader* reader) {
    const std::string_view name = as_view(xmlTextReaderConstLocalName(reader));
    const std::string_view space = as_view(xmlTextReaderConstNamespaceUri(reader));
    // Only elements in the SVG namespace are read.
    if (space != "http://www.w3.org/2000/svg") return false;
    // Elements that bring in style sheets or content from elsewhere end the reading.
    if (name == "style" || name == "use" || name == "tref" || name == "textPath" || name == "foreignObject") {
      return false;
    }
    Frame frame{FrameKind::Other, {}, {}, false, {}, false, {}, 0, true, {}};
    if (frames_.empty()) {
      // A second root, or a root that is not svg, ends the reading.
      if (have_root_ || name != "svg") return false;
      have_root_ = true;
      frame.kind = FrameKind::Container;
      frame.selector = ":root";
      cairo_matrix_init_identity(&frame.transform);
    } else {
      Frame& parent = frames_.back();
      // Children are counted over every element, so the selector points at this exact node.
      frame.selector = parent.selector + " > :nth-child(" + std::to_string(++parent.children) + ")";
      frame.style = parent.style;
      // Underline is not inherited, so it starts off again on each child.
      frame.style.underline = false;
      frame.transform = parent.transform;
      frame.unsafe = parent.unsafe;
      const bool in_text = parent.kind == FrameKind::Text || parent.kind == FrameKind::TextSpan;
      if (in_text) {
        // Characters before a child element become their own span. Trimming at that end is
        // suppressed because an element follows, and later characters know one came before.
        flush_pending(parent, true);
        parent.element_before = true;
        if (name == "tspan") frame.kind = FrameKind::TextSpan;
        else if (name == "title" || name == "desc" || name == "metadata") frame.kind = FrameKind::Hidden;
        else return false;
      } else if (name == "text") {
        // text is accepted only directly inside a container that is not unsafe.
        if (parent.kind != FrameKind::Container || parent.unsafe) return false;
        frame.kind = FrameKind::Text;
      } else if (parent.kind == FrameKind::Container && (name == "g" || name == "a")) {
        frame.kind = FrameKind::Container;
      } else if (parent.kind == FrameKind::Hidden || name == "title" || name == "desc" || name == "metadata") {
        frame.kind = FrameKind::Hidden;
      }
    }
    if (!read_attributes(reader, frame)) return false;
    if (frame.kind == FrameKind::Text) {
      if (frame.unsafe) return false;
      if (!start_text(frame)) return false;
    } else if (frame.kind == FrameKind::TextSpan && frame.unsafe) {
      return false;
    } else if (frame.kind == FrameKind::Other && frames_.back().kind == FrameKind::Container && !is_never_drawn(name)) {
      add_shape(frame, name);
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  bool read_attributes(xmlTextReader* reader, Frame& frame) {
    const bool is_root = frames_.empty();
    const bool is_text = frame.kind == FrameKind::Text || frame.kind == FrameKind::TextSpan;
    std::string style_attribute;
    bool has_style_attribute = false;
    // position_ is reset for every element, and start_text reads it right after the attributes of
    // a text element.
    position_ = {};
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1; more = xmlTextReaderMoveToNextAttribute(reader)) {
      const std::string_view name = as_view(xmlTextReaderConstName(reader));
      const std::string_view value = as_view(xmlTextReaderConstValue(reader));
      if (name == "xml:space") {
        // Only the exact value "preserve" turns preservation on. Children inherit the setting
        // through the copied style.
        frame.style.preserve_space = value == "preserve";
        continue;
      }
      if (name == "style") {
        style_attribute = value;
        has_style_attribute = true;
        continue;
      }
      if (name == "transform") {
        // A transform on a tspan or on the root ends the reading.
        if (frame.kind == FrameKind::TextSpan || is_root) return false;
        auto own = parse_transform(value);
        if (!own) return false;
        // The element's own transform is prepended, so points go through it first and then through
        // the inherited one.
        cairo_matrix_multiply(&frame.transform, &*own, &frame.transform);
        continue;
      }
      if (is_root && (name == "viewBox" || name == "preserveAspectRatio")) {
        // preserveAspectRatio is always refused, and viewBox must parse.
        if (name == "preserveAspectRatio" || !read_view_box(value)) return false;
        continue;
      }
      if (name == "xml:lang" || name == "lang" || name == "requiredFeatures" || name == "requiredExtensions" ||
          name == "systemLanguage") {
        // Language and conditional attributes end the reading on text and containers, and are
        // skipped elsewhere.
        if (is_text || frame.kind == FrameKind::Container) return false;
        continue;
      }
      if (frame.kind == FrameKind::Other && is_geometry_attribute(name)) {
        frame.geometry.emplace_back(name, value);
        continue;
      }
      // Only single lengths are read for a text element's x and y; a list fails in parse_length.
      if (frame.kind == FrameKind::Text && (name == "x" || name == "y")) {
        auto length = parse_length(value);
        if (!length) return false;
        (name == "x" ? position_.x : position_.y) = *length;
        continue;
      }
      if (is_text && (name == "x" || name == "y" || name == "dx" || name == "dy" || name == "rotate" ||
                      name == "textLength" || name == "lengthAdjust")) {
        return false;
      }
      const Outcome outcome = apply_property(frame, name, value);
      if (outcome == Outcome::Unsupported) {
        // On text or a container, an unreadable property ends the reading. Elsewhere it only marks
        // the style as not understood.
        if (is_text || frame.kind == FrameKind::Container) return false;
        frame.style_understood = false;
      }
      // Unknown attributes on text and tspan end the reading, except id, class, xmlns declarations
      // and aria- or data- attributes.
      if (outcome == Outcome::Ignored && is_text && name != "class" && name != "id" && !name.starts_with("xmlns") &&
          !name.starts_with("aria-") && !name.starts_with("data-")) {
        return false;
      }
    }
    xmlTextReaderMoveToElement(reader);
    if (is_root) {
      // The rasteriser's style sheet sets the root's family over its presentation attribute.
      auto family = parse_font_family(root_font_family_);
      if (!family) return false;
      frame.style.family = std::move(*family);
      if (!scene_.view_width) return false;
    }
    // A style this reading does not follow matters only where text is drawn.
    if (has_style_attribute && !apply_style_attribute(frame, style_attribute)) {
      frame.style_understood = false;
      return frame.kind == FrameKind::Other || frame.kind == FrameKind::Hidden;
    }
    return true;
  }

  void add_shape(const Frame& frame, std::string_view element) {
    // order_ is shared with start_text, so shapes and texts form one stacking sequence.
    Shape shape{order_++, std::nullopt, {}, 0};
    // An unsafe frame, markers or a style that was not understood leaves the bounds empty, so the
    // shape counts as painting anywhere.
    std::optional<Outline> outline = frame.unsafe || frame.style.markers || !frame.style_understood
                                         ? std::nullopt : shape_outline(element, frame.geometry);
    if (outline) {
      // Wide enough for mitred corners and anti-aliasing.
      const double margin = 4 * std::max(frame.style.stroke_width, 1.0) + 2;
      const Box own = *outline->box.box();
      BoxBuilder builder;
      // The padded corners are mapped through the shape's transform, and the box is taken around
      // the mapped points.
      for (double x : {own.left - margin, own.right + margin}) {
        for (double y : {own.top - margin, own.bottom + margin}) {
          double tx = x, ty = y;
          cairo_matrix_transform_point(&frame.transform, &tx, &ty);
          builder.add(tx, ty);
        }
      }
      shape.bounds = builder.box();
      // An unfilled outline only paints along its pieces; under a plain shift they are exact.
      const cairo_matrix_t& m = frame.transform;
      // Only unfilled, uncurved shapes under a pure translation keep their pieces, shifted into
      // the root's space. All other shapes are tested by box alone.
      if (!frame.style.fill && !outline->curved && m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0) {
        shape.strokes = std::move(outline->segments);
        for (Segment& piece : shape.strokes) {
          piece.x0 += m.x0, piece.x1 += m.x0, piece.y0 += m.y0, piece.y1 += m.y0;
        }
        // Curve slack and rounded-corner radii widen the margin used for the piece test.
        shape.stroke_margin = margin + outline->slack;
      }
    }
    scene_.shapes.push_back(std::move(shape));
  }

  bool read_view_box(std::string_view value) {
    // Reads four numbers separated by spaces or one comma. Width and height must be positive and
    // nothing may follow.
    double numbers[4];
    for (double& number : numbers) {
      auto parsed = take_number(value);
      if (!parsed) return false;
      number = *parsed;
      value = trim(value);
      if (!value.empty() && value.front() == ',') value.remove_prefix(1);
    }
    if (!trim(value).empty() || numbers[2] <= 0 || numbers[3] <= 0) return false;
    scene_.view_x = numbers[0], scene_.view_y = numbers[1];
    scene_.view_width = numbers[2], scene_.view_height = numbers[3];
    return true;
  }

  bool start_text(const Frame& frame) {
    // Stroked text ends the reading.
    if (frame.style.stroked) return false;
    scene_.texts.push_back(
        TextElement{frame.transform, position_.x, position_.y, frame.style.anchor, {}, order_++, frame.selector});
    return true;
  }

  // Cuts the pending characters of `frame` into a span, as librsvg makes one of each run.
  void flush_pending(Frame& frame, bool element_after) {
    // Characters that normalize to nothing still yield an empty span, which paint skips.
    if (frame.pending.empty()) return;
    const Style& style = frame.style;
    std::optional<TextPaint> fill;
    if (style.fill) {
      // librsvg folds fill-opacity into the colour's 8-bit alpha.
      const double alpha = std::clamp(std::round(style.fill->alpha * style.fill_opacity), 0.0, 255.0);
      fill = TextPaint{style.fill->red / 255.0, style.fill->green / 255.0, style.fill->blue / 255.0, alpha / 255.0};
    }
    scene_.texts.back().spans.push_back(TextSpan{
        normalize_space(frame.pending, style.preserve_space, frame.element_before, element_after), style.family,
        style.font_size, style.weight, style.style, style.underline, fill});
    frame.pending.clear();
  }

  bool close_element() {
    if (frames_.empty()) return false;
    Frame& frame = frames_.back();
    if (frame.kind == FrameKind::Text || frame.kind == FrameKind::TextSpan) {
      // This also catches a stroke set on a tspan, which start_text never sees.
      if (frame.style.stroked) return false;
      // Nothing follows the last characters, so their trailing white space is trimmed.
      flush_pending(frame, false);
    }
    frames_.pop_back();
    return true;
  }

  std::string_view root_font_family_;
  std::vector<Frame> frames_;
  TextScene scene_{};
  bool have_root_ = false;
  std::size_t order_ = 0;
  // The x and y of the text element being opened, passed from read_attributes to start_text.
  struct {
    double x = 0, y = 0;
  } position_;
};

}  // namespace

bool Shape::may_paint_in(const Box& box) const {
  // A shape without bounds may paint anywhere. One whose box misses the given box never paints
  // there. With no pieces, the box decides alone.
  if (!bounds) return true;
  if (!bounds->intersects(box)) return false;
  if (strokes.empty()) return true;
  const Box wide{box.left - stroke_margin, box.top - stroke_margin, box.right + stroke_margin,
                 box.bottom + stroke_margin};
  // Liang-Barsky: clip each piece to the widened box.
  return std::ranges::any_of(strokes, [&](const Segment& piece) {
    // Clips the piece's parameter range [0,1] against each side of the widened box. For example,
    // the piece (0,0)–(10,0) against x 4..6 and y -1..1 keeps t from 0.4 to 0.6, so it paints in
    // the box.
    double low = 0, high = 1;
    const double dx = piece.x1 - piece.x0, dy = piece.y1 - piece.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {piece.x0 - wide.left, wide.right - piece.x0, piece.y0 - wide.top, wide.bottom - piece.y0};
    for (int i = 0; i < 4; ++i) {
      // A piece parallel to a side and outside it cannot enter the box.
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0) low = std::max(low, t);
      else high = std::min(high, t);
      if (low > high) return false;
    }
    return true;
  });
}

std::optional<TextScene> scan_text(std::string_view svg, std::string_view root_font_family) {
  // Each call uses a fresh Scanner, so no state carries over between documents.
  return Scanner(root_font_family).run(svg);
}

}  // namespace quillo::mermaid::raster
