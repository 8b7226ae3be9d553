// Treemap geometry as d3's squarified treemap computes it for Mermaid: 1000 by 400 pixels,
// sections padded 10 pixels with a 25-pixel header, children sorted by value, rows chosen so
// boxes stay near the golden ratio, edges rounded to whole pixels.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/numbers.hpp"
#include "../source/settings.hpp"
#include "scene.hpp"

namespace quillo::mermaid::treemap {
namespace {

// Mermaid's default `nodeWidth` 100 and `nodeHeight` 40, each times ten.
constexpr double kDefaultWidth = 1000, kDefaultHeight = 400;
// After the ×10 scaling, side() clamps each configured side to between 100 and this many pixels.
constexpr double kMaxSide = 5000;
// Each child gives up half of kInnerPadding on every side, so neighbouring siblings end up 10
// pixels apart; kHeaderHeight keeps a band free at the top of each section for its name and value.
constexpr double kHeaderHeight = 25, kSectionPadding = 10, kInnerPadding = 10;
constexpr double kTitleHeight = 30;
constexpr double kDiagramPadding = 8;
// A leaf name starts at kLeafFont and shrinks to fit, but never below kMinLeafFont; its value uses
// 0.6 of the name's size, clamped to between 6 and 28.
constexpr double kLeafFont = 38, kMinLeafFont = 8, kMaxValueFont = 28, kMinValueFont = 6;

// The default theme's colour scale (cScale0..11), its darker peers for section outlines and
// its label colours; the first name asked for gets "transparent", as in Mermaid.
constexpr std::array<std::string_view, 13> kScale = {"transparent", "#b9b9ff", "#ffffab", "#e8ffb9", "#dcb9ff",
                                                     "#ffb9ff", "#ffb9dc", "#ffb9b9", "#ffdcb9", "#dcffb9",
                                                     "#b9ffdc", "#b9ffff", "#b9dcff"};
// This shares its index with kScale, so a section's outline always pairs with its own fill colour.
constexpr std::array<std::string_view, 13> kPeer = {"transparent", "#3a3aff", "#f7f800", "#b5ff20", "#9c3aff",
                                                    "#ff3aff", "#ff3a9c", "#ff3a3a", "#ff9c3a", "#9cff3a",
                                                    "#3aff9c", "#3affff", "#3a9cff"};
// It has 12 entries against kScale's 13 and is driven by a separate Ordinal, so label colours
// cycle apart from fill colours.
constexpr std::array<std::string_view, 12> kLabel = {"#ffffff", "black", "black", "#ffffff", "black", "black",
                                                     "black",   "black", "black", "black",   "black", "black"};

// d3's ordinal scale: each new name takes the next colour of the range, cycling.
class Ordinal {
 public:
  explicit Ordinal(std::size_t size) : size_(size) {}
  std::size_t operator()(const std::string& name) {
    // emplace leaves an existing entry as it is, so a name keeps the index it got first; a new
    // name takes the number of distinct names seen so far, modulo size. With size 13, the 14th
    // distinct name gets 0 again.
    const auto [it, added] = seen_.emplace(name, seen_.size() % size_);
    return it->second;
  }

 private:
  std::size_t size_;
  std::map<std::string, std::size_t> seen_;
};

struct Node {
  std::size_t item = 0;
  std::size_t depth = 0;
  double value = 0;  // scaled so the largest leaf is 1
  long double shown = 0;  // in the units written
  // These are pixels in the chart area, before the title offset; they are kept fractional during
  // placement and rounded only at the end of run.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<std::size_t> children;  // indices into the node list, largest first
};

// The constructor builds a node tree that mirrors the model, with values scaled; run then fits
// that tree into a width by height area and returns the nodes.
class Layout {
 public:
  explicit Layout(const Model& model) : model_(model) {
    // The largest value is taken over every item, sections included, so every value lands in [0,
    // 1].
    double largest = 0;
    for (const Item& item : model.items) largest = std::max(largest, item.value);
    scale_ = largest > 0 ? 1 / largest : 1;
    // With nothing to measure, every leaf gets an equal share rather than no area at all.
    equal_shares_ = largest == 0;
    build(0, 0);
  }

  std::vector<Node> run(double width, double height) {
    // The root takes the whole area; padding_[0] stays 0, so the root itself is never inset.
    nodes_[0].x0 = nodes_[0].y0 = 0;
    nodes_[0].x1 = width;
    nodes_[0].y1 = height;
    // position writes padding_[depth + 1] for sections, and depth can reach kMaxDepth, so the
    // table needs kMaxDepth + 2 slots; it is reset on each run.
    padding_.assign(kMaxDepth + 2, 0);
    // Depth-first, parents before children, as d3's eachBefore.
    std::vector<std::size_t> stack{0};
    // A child's box is assigned by its parent's squarify, so each parent must be positioned before
    // its children; children are pushed in reverse so they are popped largest first.
    while (!stack.empty()) {
      const std::size_t n = stack.back();
      stack.pop_back();
      position(n);
      for (auto it = nodes_[n].children.rbegin(); it != nodes_[n].children.rend(); ++it) stack.push_back(*it);
    }
    // Rounding waits until every box is placed, so the rounding of one level does not feed into
    // the splitting of the next.
    for (Node& node : nodes_) {
      node.x0 = std::round(node.x0);
      node.y0 = std::round(node.y0);
      node.x1 = std::round(node.x1);
      node.y1 = std::round(node.y1);
    }
    return nodes_;
  }

 private:
  std::size_t build(std::size_t item, std::size_t depth) {
    // Iterative post-order would avoid recursion, but the parser bounds the depth.
    const std::size_t index = nodes_.size();
    // The root is never treated as a leaf, so even a childless root gets no equal share.
    const bool leaf = model_.items[item].children.empty() && item != 0;
    // A node starts with its item's own scaled value and then adds every child's value, so a
    // section's value is at least the sum of its children.
    const double value = equal_shares_ && leaf ? 1 : model_.items[item].value * scale_;
    nodes_.push_back({item, depth, value, model_.items[item].value, 0, 0, 0, 0, {}});
    for (std::size_t child : model_.items[item].children) {
      const std::size_t c = build(child, depth + 1);
      nodes_[index].children.push_back(c);
      nodes_[index].value += nodes_[c].value;
      nodes_[index].shown += nodes_[c].shown;
    }
    // squarify expects children in order of falling value; the stable sort keeps written order
    // among equal values.
    std::stable_sort(nodes_[index].children.begin(), nodes_[index].children.end(),
                     [&](std::size_t a, std::size_t b) { return nodes_[a].value > nodes_[b].value; });
    return index;
  }

  void position(std::size_t n) {
    Node& node = nodes_[n];
    // The box assigned by the parent is first shrunk by this depth's padding.
    double p = padding_[node.depth];
    double x0 = node.x0 + p, y0 = node.y0 + p, x1 = node.x1 - p, y1 = node.y1 - p;
    // If the padding is wider than the box, both edges meet at the middle. For example, a box 6
    // wide with padding 5 gives a zero-width box at its centre instead of a negative one.
    if (x1 < x0) x0 = x1 = (x0 + x1) / 2;
    if (y1 < y0) y0 = y1 = (y0 + y1) / 2;
    node.x0 = x0, node.y0 = y0, node.x1 = x1, node.y1 = y1;
    if (node.children.empty()) return;
    // All children of this section take a padding of 5.
    p = padding_[node.depth + 1] = kInnerPadding / 2;
    // The children's area is inset 5 on the left, right and bottom and 30 at the top. A section
    // spanning x 0..200 and y 0..100 hands out x 5..195 and y 30..95; after its own 5 of padding,
    // a child sits at 10..190 and 35..90.
    x0 += kSectionPadding - p;
    y0 += kHeaderHeight + kSectionPadding - p;
    x1 -= kSectionPadding - p;
    y1 -= kSectionPadding - p;
    if (x1 < x0) x0 = x1 = (x0 + x1) / 2;
    if (y1 < y0) y0 = y1 = (y0 + y1) / 2;
    squarify(node, x0, y0, x1, y1);
  }

  // Children are cut off in strips, one strip per pass: each strip keeps taking the next child
  // while the strip's worst aspect measure does not grow.
  void squarify(const Node& parent, double x0, double y0, double x1, double y1) {
    const double ratio = std::numbers::phi;
    const auto& kids = parent.children;
    double value = parent.value;
    std::size_t i0 = 0, i1 = 0;
    const std::size_t n = kids.size();
    while (i0 < n) {
      const double dx = x1 - x0, dy = y1 - y0;
      double sum = 0;
      // `=` rather than `+=` skips zero-valued children at the front, so a strip is seeded by the
      // first nonzero value; if every value left is 0, sum stays 0.
      do {
        sum = nodes_[kids[i1++]].value;
      } while (sum == 0 && i1 < n);
      double min_value = sum, max_value = sum;
      // alpha depends on the remaining area's shape and value, so beta is the strip's length
      // measure and new_ratio is the worst aspect of the strip.
      const double alpha = std::max(dy / dx, dx / dy) / (value * ratio);
      double beta = sum * sum * alpha;
      double min_ratio = std::max(max_value / beta, beta / min_value);
      for (; i1 < n; ++i1) {
        const double v = nodes_[kids[i1]].value;
        sum += v;
        min_value = std::min(min_value, v);
        max_value = std::max(max_value, v);
        beta = sum * sum * alpha;
        const double new_ratio = std::max(max_value / beta, beta / min_value);
        // A child that would worsen the aspect is taken back out; i1 stays on it, so it seeds the
        // next strip. Example: a 100×50 area with values 3 and 1 gives 1.08 for [3] but 4.94 for
        // [3, 1], so 3 gets a 75×50 box and 1 a 25×50 box.
        if (new_ratio > min_ratio) {
          sum -= v;
          break;
        }
        min_ratio = new_ratio;
      }
      // A strip runs along the area's shorter side. When the remaining value is 0, the strip takes
      // all the space left instead of dividing by zero.
      const bool dice = dx < dy;
      if (dice) {
        const double bottom = value > 0 ? y0 + dy * sum / value : y1;
        place_row(kids, i0, i1, sum, x0, y0, x1, bottom, true);
        y0 = bottom;
      } else {
        const double right = value > 0 ? x0 + dx * sum / value : x1;
        place_row(kids, i0, i1, sum, x0, y0, right, y1, false);
        x0 = right;
      }
      // The placed value is subtracted, so the next strip's share is measured against what is left
      // of the area.
      value -= sum;
      i0 = i1;
    }
  }

  // Lays the row's boxes side by side (`dice`) or one above the other.
  void place_row(const std::vector<std::size_t>& kids, std::size_t from, std::size_t to, double sum, double x0,
                 double y0, double x1, double y1, bool dice) {
    // k turns value into pixels along the strip's length; a strip whose sum is 0 gives its
    // children zero-length boxes.
    const double k = sum > 0 ? (dice ? x1 - x0 : y1 - y0) / sum : 0;
    for (std::size_t i = from; i < to; ++i) {
      Node& node = nodes_[kids[i]];
      if (dice) {
        node.y0 = y0, node.y1 = y1, node.x0 = x0;
        // The assignment also advances x0, so each box starts where the one before it ended.
        node.x1 = x0 += node.value * k;
      } else {
        node.x0 = x0, node.x1 = x1, node.y0 = y0;
        node.y1 = y0 += node.value * k;
      }
    }
  }

  // This holds a reference, so the model must outlive the Layout.
  const Model& model_;
  double scale_ = 1;
  bool equal_shares_ = false;
  std::vector<Node> nodes_;
  std::vector<double> padding_;
};

// The value as `valueFormat` asks: "," groups thousands, a leading "$" is kept, ".Nf" fixes
// the decimals; anything else falls back to ",".
std::string format_value(long double value, std::string_view format) {
  // NaN and infinities format to an empty string.
  if (!std::isfinite(double(value))) return {};
  std::string prefix;
  if (format.starts_with('$')) {
    prefix = "$";
    format.remove_prefix(1);
  }
  int decimals = -1;
  // Decimals are fixed only when the format has a '.' and ends with 'f'; atoi reads ".2f" as 2,
  // and the count is clamped to 0..20. The 400-byte buffer then holds any finite double written
  // out in full.
  if (const std::size_t dot = format.find('.'); dot != std::string_view::npos && format.ends_with('f')) {
    decimals = std::clamp(std::atoi(std::string(format.substr(dot + 1)).c_str()), 0, 20);
  }
  std::string text;
  if (decimals >= 0) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, decimals);
    text.assign(buffer, result.ptr);
  } else {
    // d3 keeps twelve significant digits.
    char buffer[64];
    // Printing with %.12g and reading the result back drops float noise before js_number writes
    // it: 0.1 + 0.2 becomes 0.3.
    std::snprintf(buffer, sizeof buffer, "%.12g", double(value));
    text = js_number(std::strtod(buffer, nullptr));
  }
  // Exponent forms are returned without grouping.
  if (text.find('e') != std::string::npos) return prefix + text;
  const bool negative = text.starts_with('-');
  const std::size_t start = negative ? 1 : 0;
  std::size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  // Commas go in from the decimal point leftwards every three digits, never at the start or just
  // after a minus sign: "-1234567.5" becomes "-1,234,567.5".
  for (std::ptrdiff_t at = std::ptrdiff_t(end) - 3; at > std::ptrdiff_t(start); at -= 3) text.insert(std::size_t(at), ",");
  return prefix + text;
}

// The longest start of `text` that, with "...", fits `width` at `font_size`; empty when not
// even the dots fit.
std::string shortened(const std::string& text, double font_size, bool bold, double width) {
  // Text that fits whole is returned unshortened and undotted.
  if (measure_plain(text, font_size, bold).width <= width) return text;
  std::vector<std::size_t> cuts;  // code point boundaries
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cut points are the bytes that are not UTF-8 continuation bytes, so no cut splits a
    // character; cuts[0] is 0.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  // low always indexes a prefix taken as fitting, and high one that does not. The full text
  // already failed, so the search ends at most one character short of it; this relies on width
  // growing with length.
  std::size_t low = 0, high = cuts.size();  // prefixes of cuts[k] bytes, k in [low, high)
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (measure_plain(text.substr(0, cuts[mid]) + "...", font_size, bold).width <= width) {
      low = mid;
    } else {
      high = mid;
    }
  }
  // cuts is empty only for empty text. The last check drops even "..." when it is wider than the
  // room.
  const std::string best = text.substr(0, cuts.empty() ? 0 : cuts[low]) + "...";
  return measure_plain(best, font_size, bold).width <= width ? best : std::string();
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const std::string format = text_setting(config, "treemap.valueFormat", ",");
  const bool show_values = flag_setting(config, "treemap.showValues", true);
  const std::string text_colour(theme::find_theme(config.theme).text);
  const double title_height = model.title.empty() ? 0 : kTitleHeight;
  const auto side = [&](std::string_view key, double fallback) {
    const auto value = number_setting(config, key);
    // Configured sides are in Mermaid's node units, times ten and clamped: nodeWidth 50 gives 500,
    // and nodeWidth 1 gives 100.
    return value ? std::clamp(*value * 10, 100.0, kMaxSide) : fallback;
  };
  const double width = side("treemap.nodeWidth", kDefaultWidth), height = side("treemap.nodeHeight", kDefaultHeight);
  Layout layout(model);
  const std::vector<Node> nodes = layout.run(width, height);

  Ordinal colour(kScale.size()), label_colour(kLabel.size());
  Scene scene;
  std::vector<std::size_t> sections, leaves;
  // Sections breadth-first, leaves depth-first, as d3 hands them out.
  std::vector<std::size_t> queue{0};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    for (std::size_t c : nodes[queue[i]].children) queue.push_back(c);
  }
  for (std::size_t n : queue) {
    if (!nodes[n].children.empty()) sections.push_back(n);
  }
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const std::size_t n = stack.back();
    stack.pop_back();
    // The root is never listed as a leaf.
    if (nodes[n].children.empty() && n != 0) leaves.push_back(n);
    for (auto it = nodes[n].children.rbegin(); it != nodes[n].children.rend(); ++it) stack.push_back(*it);
  }
  const auto name_of = [&](std::size_t n) { return model.items[nodes[n].item].name; };
  // The root keeps parent 0, which is never read, since only leaves use this table.
  std::vector<std::size_t> parent(nodes.size(), 0);
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    for (std::size_t c : nodes[n].children) parent[c] = n;
  }
  // Sections claim their colours before any leaf looks one up, in breadth-first order; the root
  // asks first, so it takes index 0, the transparent entry. Each leaf uses its parent's colour,
  // which is already assigned.
  for (std::size_t n : sections) colour(name_of(n));
  for (std::size_t n : sections) {
    // The root is left out, so the first drawn section takes kLabel[0]; leaves later claim label
    // colours under their own names.
    if (n != 0) label_colour(name_of(n));
  }
  const auto style_of = [&](std::size_t n) {
    const auto found = model.classes.find(model.items[nodes[n].item].style_class);
    // An unknown or absent class gives an empty map, so every style_or falls back to its default.
    return found == model.classes.end() ? StyleMap{} : found->second;
  };
  const FontMetrics header_metrics = font_metrics(12);
  for (std::size_t n : sections) {
    // The root is never drawn as a cell.
    if (n == 0) continue;
    const Node& node = nodes[n];
    const StyleMap style = style_of(n);
    Cell cell;
    cell.section = true;
    cell.box = {node.x0, node.y0 + title_height, node.x1 - node.x0, node.y1 - node.y0};
    cell.fill = style_or(style, "fill", kScale[colour(name_of(n))]);
    cell.stroke = style_or(style, "stroke", kPeer[colour(name_of(n))]);
    cell.fill_opacity = 0.6;
    cell.stroke_width = 2;
    cell.stroke_opacity = 0.4;
    const std::string label_fill(style_or(style, "color", kLabel[label_colour(name_of(n))]));
    // The baseline is set half of ascent minus descent below the header's middle, so the text
    // block centres in the 25-pixel band.
    const double middle = cell.box.y + kHeaderHeight / 2 + (header_metrics.ascent - header_metrics.descent) / 2;
    const bool value_shown = show_values && node.shown > 0;
    // With a value shown, the name leaves 6 on the left and 10 + 30 + 10 on the right for the
    // value; without one, 6 on each side. A 200-wide section thus gives 144 or 188, and never less
    // than 15.
    const double room = value_shown ? cell.box.width - 10 - 30 - 10 - 6 : cell.box.width - 12;
    std::string name = shortened(name_of(n), 12, true, std::max(15.0, room));
    if (!name.empty()) cell.texts.push_back({name, {cell.box.x + 6, middle}, 12, label_fill, true, false, 's'});
    if (value_shown) {
      const double value_middle = cell.box.y + kHeaderHeight / 2 + (font_metrics(10).ascent - font_metrics(10).descent) / 2;
      // The value is right-aligned 10 pixels inside the section's right edge, on its own baseline
      // for the 10-pixel font.
      cell.texts.push_back({format_value(node.shown, format), {cell.box.x + cell.box.width - 10, value_middle}, 10,
                            label_fill, false, true, 'e'});
    }
    scene.cells.push_back(std::move(cell));
  }
  for (std::size_t n : leaves) {
    const Node& node = nodes[n];
    const StyleMap style = style_of(n);
    Cell cell;
    cell.box = {node.x0, node.y0 + title_height, node.x1 - node.x0, node.y1 - node.y0};
    const std::string_view family_colour = kScale[colour(name_of(parent[n]))];
    cell.fill = style_or(style, "fill", family_colour);
    cell.stroke = style_or(style, "stroke", family_colour);
    const std::string label_fill(style_or(style, "color", kLabel[label_colour(name_of(n))]));
    // Leaves keep a 4-pixel margin on every side, and get no labels at all with less than 10×10 of
    // room.
    const double room_x = cell.box.width - 8, room_y = cell.box.height - 8;
    if (room_x >= 10 && room_y >= 10) {
      // Text width grows with its size, so one measurement gives the size that fits.
      const double full = measure_plain(name_of(n), kLeafFont).width;
      // Example: a name 190 wide at size 38 in 95 pixels of room gets floor(38 × 95 / 190) = 19.
      double size = full > room_x ? std::floor(kLeafFont * room_x / full) : kLeafFont;
      size = std::max(size, kMinLeafFont);
      const auto value_size = [](double label) { return std::max(kMinValueFont, std::min(kMaxValueFont, std::round(label * 0.6))); };
      while (size + 2 + value_size(size) > room_y && size > kMinLeafFont) --size;
      // This rechecks both sides, since the size may have been raised to kMinLeafFont or stopped
      // there, and then not fit.
      const bool fits = full * size / kLeafFont <= room_x && size <= room_y;
      if (fits) {
        const FontMetrics metrics = font_metrics(size);
        const Point center{cell.box.center_x(), cell.box.center_y()};
        cell.texts.push_back({name_of(n), {center.x, center.y + (metrics.ascent - metrics.descent) / 2}, size, label_fill});
        const std::string value = show_values && node.shown > 0 ? format_value(node.shown, format) : std::string();
        const double vsize = value_size(size);
        // The value starts 2 pixels under the name's lower half and is kept only if its width fits
        // and it ends 4 pixels above the cell's bottom.
        const double value_top = center.y + size / 2 + 2;
        if (!value.empty() && measure_plain(value, vsize).width <= room_x &&
            value_top + vsize <= cell.box.y + cell.box.height - 4) {
          cell.texts.push_back({value, {center.x, value_top + font_metrics(vsize).ascent}, vsize, label_fill});
        }
      }
    }
    // A leaf is drawn as a box even when neither label fits.
    scene.cells.push_back(std::move(cell));
  }
  // The picture is the drawn boxes and a padding, as Mermaid frames it.
  double left = width, top = height + title_height, right = 0, bottom = 0;
  for (const Cell& cell : scene.cells) {
    left = std::min(left, cell.box.x);
    top = std::min(top, cell.box.y);
    right = std::max(right, cell.box.x + cell.box.width);
    bottom = std::max(bottom, cell.box.y + cell.box.height);
  }
  if (!model.title.empty()) {
    // The title is centred over the full chart width and also pulls the bounds out to the left
    // edge, the top edge and that width.
    scene.title = {model.title, {width / 2, kTitleHeight / 2 + 6}, 16, text_colour};
    top = std::min(top, 0.0);
    left = std::min(left, 0.0);
    right = std::max(right, width);
  }
  if (left > right) left = right = top = bottom = 0;
  // The shift puts the topmost and leftmost drawn edge at kDiagramPadding. Without a title, a
  // top-level section starts at (10, 35), so every item moves by (−2, −27).
  const Point shift{kDiagramPadding - left, kDiagramPadding - top};
  for (Cell& cell : scene.cells) {
    cell.box.x += shift.x;
    cell.box.y += shift.y;
    for (Text& text : cell.texts) text.at = {text.at.x + shift.x, text.at.y + shift.y};
  }
  // The title moves with the cells, so it stays in place relative to them.
  scene.title.at = {scene.title.at.x + shift.x, scene.title.at.y + shift.y};
  scene.width = right - left + 2 * kDiagramPadding;
  scene.height = bottom - top + 2 * kDiagramPadding;
  return scene;
}

}  // namespace quillo::mermaid::treemap
