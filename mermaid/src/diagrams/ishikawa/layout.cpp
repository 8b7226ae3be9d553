// Fishbone geometry follows Mermaid's: the head at the right end of a horizontal spine, main
// causes alternating above and below on bones at 82 degrees, each pair of bones left of the
// previous pair's text, and nested causes alternating horizontal and diagonal sub-bones spread
// evenly along their parent bone.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/text_util.hpp"
#include "scene.hpp"

namespace quillo::mermaid::ishikawa {
namespace {

constexpr double kFontSize = 16;
constexpr double kHeadFontSize = 14;
// 16 × 1.05 gives a line height of 16.8 pixels, used for every text block, including the head's
// smaller font.
constexpr double kLineHeight = kFontSize * 1.05;
constexpr double kSpineBase = 250;
constexpr double kBoneStub = 30;
constexpr double kBoneBase = 60;
constexpr double kBonePerChild = 5;
constexpr double kPadding = 20;
// 82 degrees in radians. Its cosine is about 0.139 and its sine about 0.990, so a 250-pixel bone
// leans about 35 pixels left while rising or falling about 248.
const double kAngle = 82 * std::numbers::pi / 180;
const double kCos = std::cos(kAngle);
const double kSin = std::sin(kAngle);

enum class Baseline { Alphabetic, Middle, Hanging };

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx; a two-byte
// é counts once.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Greedy word wrap at `max_chars`, then Mermaid's `<br>` breaks.
std::vector<std::string> wrap(std::string_view text, std::size_t max_chars) {
  std::vector<std::string> words_wrapped;
  // Text that fits is kept whole, with its blanks. Longer text is split into words, dropping runs
  // of blanks, and a word longer than max_chars stands alone unbroken. With max 15, 'Poor training
  // of new staff' gives 'Poor training' (13), because adding 'of' would make 16, and then 'of new
  // staff' (12).
  if (code_points(text) <= max_chars) {
    words_wrapped.emplace_back(text);
  } else {
    std::size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && is_blank(text[at])) ++at;
      std::size_t end = at;
      while (end < text.size() && !is_blank(text[end])) ++end;
      if (end == at) break;
      const std::string_view word = text.substr(at, end - at);
      if (!words_wrapped.empty() && code_points(words_wrapped.back()) + 1 + code_points(word) <= max_chars) {
        words_wrapped.back() += ' ';
        words_wrapped.back() += word;
      } else {
        words_wrapped.emplace_back(word);
      }
      at = end;
    }
  }
  // Each wrapped line is cut at the earliest of the three break spellings. Every piece is
  // entity-decoded and stripped of control characters, so a trailing break yields an empty last
  // line.
  std::vector<std::string> lines;
  for (const std::string& line : words_wrapped) {
    std::string_view rest = line;
    while (true) {
      std::size_t br = std::string_view::npos, length = 0;
      for (std::string_view form : {"<br>", "<br/>", "<br />"}) {
        const std::size_t found = rest.find(form);
        // npos is the largest size_t, so a spelling that is not found never wins this comparison.
        if (found < br) {
          br = found;
          length = form.size();
        }
      }
      lines.push_back(drop_control_characters(decode_entities(rest.substr(0, br))));
      if (br == std::string_view::npos) break;
      rest = rest.substr(br + length);
    }
  }
  return lines;
}

struct Bounds {
  // The sides start inverted at infinity, so the first point taken sets all four of them.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void take(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  void take(const Box& b) {
    take(b.x, b.y);
    take(b.x + b.width, b.y + b.height);
  }
};

struct Entry {
  std::size_t cause;
  std::size_t depth;
  std::ptrdiff_t parent;  // index into the entries, -1 for the main bone
};

// child_count and children_drawn let the diagonal children of a bone take evenly spaced starting
// points along it, one after another.
struct BoneEnds {
  Point from, to;
  std::size_t child_count = 0;
  std::size_t children_drawn = 0;
};

class Builder {
 public:
  explicit Builder(const Model& model) : model_(model) {
    const FontMetrics metrics = font_metrics(kFontSize);
    ascent_ = metrics.ascent;
    descent_ = metrics.descent;
  }

  // Each side's bone length is its share of all descendants, scaled to twice 250, with a floor of
  // 75 and of 32 pixels per descendant on that side's busiest cause. Six descendants above and two
  // below give 375 and 125. The spine sits at the upper length, or at least 250, which leaves room
  // above it for the upper bones.
  Scene build() {
    const std::vector<std::size_t>& causes = model_.causes;
    double spine_x = 0;
    double spine_y = kSpineBase;
    double upper_length = kSpineBase, lower_length = kSpineBase;
    if (!causes.empty()) {
      spine_x = -20;
      const auto [upper_total, upper_max] = side_stats(0);
      const auto [lower_total, lower_max] = side_stats(1);
      // The total is zero when no main cause has children; both sides then start from 250 and only
      // the per-descendant floor can change them.
      const double total = double(upper_total + lower_total);
      if (total > 0) {
        upper_length = std::max(kSpineBase * 0.3, 2 * kSpineBase * double(upper_total) / total);
        lower_length = std::max(kSpineBase * 0.3, 2 * kSpineBase * double(lower_total) / total);
      }
      upper_length = std::max(upper_length, double(upper_max) * kFontSize * 2);
      lower_length = std::max(lower_length, double(lower_max) * kFontSize * 2);
      spine_y = std::max(upper_length, kSpineBase);
    }
    // The spine is pushed first, with zero length; its left end is set after every pair has been
    // placed.
    scene_.bones.push_back({{0, spine_y}, {0, spine_y}, 2, false});
    head(spine_y);
    // Causes go in pairs: even indices above (direction -1, so y decreases) and odd indices below.
    // pair_left_ is reset for each pair and collects the leftmost text edge, so the next pair's
    // bones start left of this pair's labels.
    for (std::size_t pair = 0; pair * 2 < causes.size(); ++pair) {
      pair_left_ = INFINITY;
      branch(causes[pair * 2], {spine_x, spine_y}, -1, upper_length);
      if (pair * 2 + 1 < causes.size()) branch(causes[pair * 2 + 1], {spine_x, spine_y}, 1, lower_length);
      spine_x = pair_left_;
    }
    scene_.bones.front().to.x = spine_x;
    bounds_.take(spine_x, spine_y);
    // The origin shifts the bounding box so that its top-left corner lands 20 pixels in from the
    // picture's corner.
    scene_.origin = {kPadding - bounds_.left, kPadding - bounds_.top};
    scene_.width = bounds_.right - bounds_.left + 2 * kPadding;
    scene_.height = bounds_.bottom - bounds_.top + 2 * kPadding;
    return std::move(scene_);
  }

 private:
  // Total and largest count of descendants of the main causes on one side (0 above, 1 below).
  std::pair<std::size_t, std::size_t> side_stats(std::size_t side) const {
    std::size_t total = 0, largest = 0;
    // Side 0 takes causes 0, 2, 4 and side 1 takes 1, 3, 5, matching the pairing in build.
    // Descendants are counted with an explicit stack instead of recursion.
    for (std::size_t i = side; i < model_.causes.size(); i += 2) {
      std::size_t count = 0;
      std::vector<std::size_t> pending = model_.all[model_.causes[i]].children;
      while (!pending.empty()) {
        const std::size_t cause = pending.back();
        pending.pop_back();
        ++count;
        for (std::size_t child : model_.all[cause].children) pending.push_back(child);
      }
      total += count;
      largest = std::max(largest, count);
    }
    return {total, largest};
  }

  // A text block of `lines` anchored at `x`, centred on `y` line by line; returns its box.
  Box text(std::vector<std::string> lines, Point at, TextAlign align, Baseline baseline, double size = kFontSize,
           bool bold = false) {
    TextBlock block;
    block.line_height = kLineHeight;
    block.font_size = size;
    block.bold = bold;
    block.align = align;
    const double scale = size / kFontSize;
    // Middle lowers the baseline by half of (ascent − descent), and Hanging by 0.8 of the ascent,
    // both scaled to the font size. The lines are centred on y: three lines at y 100 put the first
    // at 100 − 16.8 = 83.2 before this shift.
    const double shift = baseline == Baseline::Middle    ? (ascent_ - descent_) * scale / 2
                         : baseline == Baseline::Hanging ? ascent_ * scale * 0.8
                                                         : 0;
    const double first = at.y - double(lines.size() - 1) * kLineHeight / 2;
    block.at = {at.x, first + shift};
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, measure_plain(line, size, bold).width);
    block.lines = std::move(lines);
    // The box's left edge follows the anchor: the anchor itself for Start, half the widest line to
    // its left for Middle, and the whole width to its left for End. Every box widens the bounds
    // and can pull pair_left_ further left.
    const double left = align == TextAlign::Start ? at.x : align == TextAlign::Middle ? at.x - widest / 2 : at.x - widest;
    const double top = block.at.y - ascent_ * scale;
    const double bottom = block.at.y + double(block.lines.size() - 1) * kLineHeight + descent_ * scale;
    const Box box{left, top, widest, bottom - top};
    bounds_.take(box);
    pair_left_ = std::min(pair_left_, box.x);
    scene_.texts.push_back(std::move(block));
    return box;
  }

  void head(double spine_y) {
    // 110 / 9.6 ≈ 11.46 truncates to 11, so the head wraps at 11 code points; the floor of 6
    // applies only if the constants change.
    const std::size_t max_chars = std::max<std::size_t>(6, std::size_t(110 / (kFontSize * 0.6)));
    const std::vector<std::string> lines = wrap(model_.event, max_chars);
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, measure_plain(line, kHeadFontSize, true).width);
    // The height uses the head font's scaled ascent and descent for one line plus 16.8 for each
    // further line. The head is at least 40 high, twice the text height plus 40, and at least 60
    // wide.
    const double text_height = double(lines.size() - 1) * kLineHeight + (ascent_ + descent_) * kHeadFontSize / kFontSize;
    const double width = std::max(60.0, widest + 6);
    const double height = std::max(40.0, text_height * 2 + 40);
    scene_.head_at = {0, spine_y};
    scene_.head_width = width;
    scene_.head_height = height;
    // The curve's farthest point is at 1.2 times the width (a quadratic with its control at 2.4).
    bounds_.take(0, spine_y - height / 2);
    bounds_.take(width * 1.2, spine_y + height / 2);
    const double saved_left = pair_left_;
    text(lines, {width / 2 + 3, spine_y}, TextAlign::Middle, Baseline::Middle, kHeadFontSize, true);
    pair_left_ = saved_left;
  }

  void branch(std::size_t cause_index, Point start, double direction, double length) {
    const Cause& cause = model_.all[cause_index];
    // A childless main cause gets a bone one fifth of its side's length. Its label sits 11 pixels
    // beyond the bone's end in the bone's direction and is framed 20 pixels wider on each side and
    // 2 taller above and below.
    const double line_length = length * (cause.children.empty() ? 0.2 : 1);
    const double dy = kSin * line_length * direction;
    const Point end{start.x - kCos * line_length, start.y + dy};
    scene_.bones.push_back({start, end, 2, true});
    bounds_.take(start.x, start.y);
    bounds_.take(end.x, end.y);
    const Box label = text(wrap(cause.text, SIZE_MAX), {end.x, end.y + 11 * direction}, TextAlign::Middle, Baseline::Middle);
    const Box frame{label.x - 20, label.y - 2, label.width + 40, label.height + 4};
    scene_.cause_boxes.push_back(frame);
    bounds_.take(frame);
    if (cause.children.empty()) return;

    // Even depths take their places before their children (near the spine), odd depths after
    // them, which keeps diagonal bones inside their parent's wedge.
    std::vector<Entry> entries;
    std::vector<std::size_t> order;
    flatten(cause.children, -1, 2, direction, entries, order);
    // Slots spread the sub-bones evenly over the main bone's vertical extent: with three entries
    // they sit at 1/4, 2/4 and 3/4 of dy from the spine.
    std::vector<double> ys(entries.size());
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
      ys[order[slot]] = start.y + dy * (double(slot + 1) / double(entries.size() + 1));
    }
    std::vector<BoneEnds> bones(entries.size());
    BoneEnds main{start, end, cause.children.size(), 0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      const Cause& node = model_.all[entry.cause];
      const double y = ys[i];
      // flatten pushes a parent before recursing into its children, so a parent's BoneEnds are
      // always filled in before any child reads them.
      BoneEnds& parent = entry.parent < 0 ? main : bones[std::size_t(entry.parent)];
      Point from, to;
      const std::vector<std::string> lines = wrap(node.text, 15);
      // An even depth gives a horizontal bone that starts where the parent crosses this height; a
      // horizontal parent is met at its midpoint. The bone is 30 long for a leaf, otherwise 60
      // plus 5 per child.
      if (entry.depth % 2 == 0) {
        const double parent_dy = parent.to.y - parent.from.y;
        const double t = parent_dy != 0 ? (y - parent.from.y) / parent_dy : 0.5;
        from = {parent.from.x + (parent.to.x - parent.from.x) * t, y};
        to = {from.x - (node.children.empty() ? kBoneStub : kBoneBase + double(node.children.size()) * kBonePerChild), y};
        text(lines, to, TextAlign::End, Baseline::Middle);
      } else {
        // An odd depth gives a diagonal bone starting on its horizontal parent at fractions
        // counted from the far end: with two children, the first starts 2/3 and the second 1/3 of
        // the way along. It runs at 82 degrees until it reaches its slot's height, with its text
        // above the end on the upper side and hanging below it on the lower side.
        const std::size_t k = parent.children_drawn++;
        const double t = double(parent.child_count - k) / double(parent.child_count + 1);
        from = {parent.from.x + (parent.to.x - parent.from.x) * t, parent.from.y};
        to = {from.x - kCos * ((y - from.y) / (kSin * direction)), y};
        text(lines, to, TextAlign::End, direction < 0 ? Baseline::Alphabetic : Baseline::Hanging);
      }
      scene_.bones.push_back({from, to, 1, true});
      bounds_.take(from.x, from.y);
      bounds_.take(to.x, to.y);
      bones[i] = {from, to, node.children.size(), 0};
    }
  }

  // Entries in drawing order; `order` lists them by their place along the bone.
  void flatten(const std::vector<std::size_t>& children, std::ptrdiff_t parent, std::size_t depth, double direction,
               std::vector<Entry>& entries, std::vector<std::size_t>& order) const {
    // Reversing on the upper side makes each list of children read top to bottom on both sides:
    // the first child above the spine gets the farthest slot, which is the highest, and the first
    // child below gets the nearest slot, which is also the highest.
    std::vector<std::size_t> ordered = children;
    if (direction < 0) std::reverse(ordered.begin(), ordered.end());
    for (std::size_t child : ordered) {
      const std::size_t index = entries.size();
      entries.push_back({child, depth, parent});
      const auto& grandchildren = model_.all[child].children;
      if (depth % 2 == 0) order.push_back(index);
      // Depth is bounded by the parser's nesting limit.
      if (!grandchildren.empty()) flatten(grandchildren, std::ptrdiff_t(index), depth + 1, direction, entries, order);
      if (depth % 2 == 1) order.push_back(index);
    }
  }

  const Model& model_;
  Scene scene_;
  Bounds bounds_;
  // Leftmost text edge of the current pair, reset to infinity at the start of each pair.
  double pair_left_ = INFINITY;
  double ascent_ = 0, descent_ = 0;
};

}  // namespace

// Layout cannot fail, and the configuration plays no part in it; each call builds a fresh scene
// with a new Builder.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  return Builder(model).build();
}

}  // namespace quillo::mermaid::ishikawa
