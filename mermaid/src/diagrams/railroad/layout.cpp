// Railroad geometry in the standard notation, as Mermaid draws it: each rule's name on the left,
// a dot where its track starts and ends, terminals as rounded yellow boxes and non-terminals as
// square lavender ones, choices stacked and centred on the track, optionals with a bypass above,
// repetitions with a loop back below, every turn a quarter curve.
#include <algorithm>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::railroad {
namespace {

constexpr double kFontSize = 14;
constexpr double kBoxHeight = 34;
constexpr double kBoxPadding = 12;
constexpr double kMinBoxWidth = 28;
constexpr double kRadius = 10;   // of every turn
constexpr double kGap = 12;      // track between items of a sequence
constexpr double kBranchGap = 10;
// Vertical space between one rule's lowest extent and the next rule's highest.
constexpr double kRowGap = 30;
constexpr double kMargin = 10;
// Radius of the dots at each track's ends.
constexpr double kDot = 4;
constexpr std::string_view kLine = "#333333";

// Width runs along the track. Up and down are extents above and below the track line, so a plain
// box is 17 up and 17 down.
struct Size {
  double width = 0, up = 0, down = 0;  // up and down from the track
};

// Formats coordinates for path data with the SVG writer's number format.
std::string number(double value) {
  std::string out;
  SvgWriter::append_number(out, value);
  return out;
}

std::string at(double x, double y) { return number(x) + " " + number(y); }

// Caches each node's size in sizes_ and measured_, indexed as model.nodes, and draws into
// scene_.drawing. build moves scene_ out, so each Builder serves one layout.
class Builder {
 public:
  explicit Builder(const Model& model) : model_(model), sizes_(model.nodes.size()), measured_(model.nodes.size()) {}

  Scene build() {
    Drawing& d = scene_.drawing;
    d.background = "#ffffff";
    double y = kMargin;
    double right = 0;
    for (const Rule& rule : model_.rules) {
      const Size size = measure(rule.body);
      // The track sits below the row's top by the body's height above the track, at least half a
      // box, plus 6. A plain box body at y = 10 puts the track at 10 + 17 + 6 = 33.
      const double track = y + std::max(size.up, kBoxHeight / 2) + 6;
      const double label_right = kMargin + measure_plain(label(rule), kFontSize, true).width;
      // The rule name's baseline sits 4 pixels above the track, left of the start dot, which is 14
      // pixels past the name's measured width.
      d.text(label(rule), {kMargin, track - 4}, kFontSize, "#333333", Anchor::Start, true);
      const double start = label_right + 14;
      dot(start, track);
      line(start, track, start + kGap, track);
      draw(rule.body, start + kGap, track);
      const double end = start + kGap + size.width;
      line(end, track, end + kGap, track);
      dot(end + kGap, track);
      right = std::max(right, end + kGap + kDot);
      // The next row starts below this one's lower extent, at least half a box, plus kRowGap. For
      // the one-box row above, that is 33 + 17 + 30 = 80.
      y = track + std::max(size.down, kBoxHeight / 2) + kRowGap;
    }
    d.width = right + kMargin;
    // Takes back the last row's gap and adds the margin and 10. A single one-box rule gives 80 -
    // 30 + 10 + 10 = 70.
    d.height = y - kRowGap + kMargin + 10;
    return std::move(scene_);
  }

 private:
  static std::string label(const Rule& rule) { return rule.name + " ="; }

  Paint track() const { return {"none", std::string(kLine), 2}; }

  void line(double x1, double y1, double x2, double y2) {
    // Zero-length segments are skipped, so no empty paths reach the drawing.
    if (x1 == x2 && y1 == y2) return;
    scene_.drawing.path("M " + at(x1, y1) + " L " + at(x2, y2), track());
  }

  void dot(double x, double y) {
    scene_.drawing.ellipse({x - kDot, y - kDot, 2 * kDot, 2 * kDot}, {std::string(kLine), "none"});
  }

  // Two quarter turns from (x, from_y) over to (x + 2r, to_y): onto a branch or back to the track.
  void turn(double x, double from_y, double to_y) {
    // On the same level the two turns flatten into a straight run of 2r, as for a branch centred
    // on the track.
    if (from_y == to_y) return line(x, from_y, x + 2 * kRadius, to_y);
    const double s = to_y > from_y ? 1 : -1;
    // Each quadratic has its control point at the corner, making a quarter curve into the vertical
    // run at x + r and another out of it.
    scene_.drawing.path("M " + at(x, from_y) + " Q " + at(x + kRadius, from_y) + " " + at(x + kRadius, from_y + s * kRadius) +
                            " L " + at(x + kRadius, to_y - s * kRadius) + " Q " + at(x + kRadius, to_y) + " " +
                            at(x + 2 * kRadius, to_y),
                        track());
  }

  // Depth is bounded by the parser's nesting limit; shared subtrees (ABNF copies) are measured once.
  Size measure(std::size_t index) {
    // A shared subtree is measured once, however many parents point to it.
    if (measured_[index]) return sizes_[index];
    const Node& n = model_.nodes[index];
    Size size;
    switch (n.kind) {
      case NodeKind::Terminal:
      case NodeKind::NonTerminal:
      case NodeKind::Special:
        // Boxes are the text's width plus 12 pixels on each side, at least 28: text 40 wide gives
        // 64.
        size = {std::max(kMinBoxWidth, measure_plain(n.text, kFontSize).width + 2 * kBoxPadding), kBoxHeight / 2,
                kBoxHeight / 2};
        break;
      case NodeKind::Skip:
        // An empty alternative is a bare stretch of track kGap long.
        size = {kGap, 0, 0};
        break;
      case NodeKind::Sequence:
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          const Size child = measure(n.children[i]);
          size.width += child.width + (i > 0 ? kGap : 0);
          size.up = std::max(size.up, child.up);
          size.down = std::max(size.down, child.down);
        }
        break;
      case NodeKind::Choice: {
        double total = 0, widest = 0;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          const Size child = measure(n.children[i]);
          // Branches are stacked with kBranchGap between them, and the total is split evenly so
          // the stack is centred on the track. Two boxes give 34 + 34 + 10 = 78, so 39 up and 39
          // down.
          total += child.up + child.down + (i > 0 ? kBranchGap : 0);
          widest = std::max(widest, child.width);
        }
        // The width adds two turns (2r) on each side and kGap, around the widest branch.
        size = {widest + 4 * kRadius + 2 * kGap, total / 2, total / 2};
        break;
      }
      case NodeKind::Optional:
      case NodeKind::ZeroOrMore:
      case NodeKind::OneOrMore: {
        const Size child = measure(n.children[0]);
        size.width = child.width + 4 * kRadius;
        // Optional reserves a bypass above, OneOrMore a loop below, and ZeroOrMore both, each
        // taking kBranchGap + kRadius. The width adds 2r on each side for the turns.
        size.up = n.kind == NodeKind::OneOrMore ? child.up : child.up + kBranchGap + kRadius;
        size.down = n.kind == NodeKind::Optional ? child.down : child.down + kBranchGap + kRadius;
        size.up = std::max(size.up, kRadius);
        size.down = std::max(size.down, kRadius);
        break;
      }
    }
    measured_[index] = true;
    sizes_[index] = size;
    return size;
  }

  // Draws node `index` with its track entering at (x, y).
  void draw(std::size_t index, double x, double y) {
    const Node& n = model_.nodes[index];
    const Size size = measure(index);
    Drawing& d = scene_.drawing;
    switch (n.kind) {
      case NodeKind::Terminal:
      case NodeKind::NonTerminal:
      case NodeKind::Special: {
        const Box box{x, y - kBoxHeight / 2, size.width, kBoxHeight};
        if (n.kind == NodeKind::Terminal) {
          d.rect(box, {"#ffffde", "#d6d68f", 1.5}, kBoxHeight / 3);
        } else if (n.kind == NodeKind::NonTerminal) {
          d.rect(box, {"#ececff", "#b8b8e8", 1.5});
        } else {
          d.rect(box, {"#f1fbe9", "#a6d38b", 1.5, true});
        }
        d.text(n.text, {x + size.width / 2, y + kFontSize * 0.35}, kFontSize, "#333333", Anchor::Middle);
        break;
      }
      case NodeKind::Skip:
        line(x, y, x + size.width, y);
        break;
      case NodeKind::Sequence: {
        double cursor = x;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          if (i > 0) {
            line(cursor, y, cursor + kGap, y);
            cursor += kGap;
          }
          draw(n.children[i], cursor, y);
          cursor += measure(n.children[i]).width;
        }
        break;
      }
      case NodeKind::Choice: {
        // Branches are laid from the top of the stack down. Each branch's track lies its own up
        // extent below `top`, and the branch is centred between the turns.
        double top = y - size.up;
        const double inner_left = x + 2 * kRadius, inner_right = x + size.width - 2 * kRadius;
        for (std::size_t child_index : n.children) {
          const Size child = measure(child_index);
          const double child_y = top + child.up;
          const double child_x = inner_left + (inner_right - inner_left - child.width) / 2;
          turn(x, y, child_y);
          line(inner_left, child_y, child_x, child_y);
          draw(child_index, child_x, child_y);
          line(child_x + child.width, child_y, inner_right, child_y);
          turn(inner_right, child_y, y);
          // Moves past this branch and the gap, mirroring the sum in measure.
          top += child.up + child.down + kBranchGap;
        }
        break;
      }
      case NodeKind::Optional:
      case NodeKind::ZeroOrMore:
      case NodeKind::OneOrMore: {
        const std::size_t child_index = n.children[0];
        const Size child = measure(child_index);
        const double left = x + 2 * kRadius, right = left + child.width;
        line(x, y, left, y);
        draw(child_index, left, y);
        line(right, y, x + size.width, y);
        if (n.kind != NodeKind::OneOrMore) {
          // ZeroOrMore and Optional draw a bypass kBranchGap above the child's top, joined by
          // turns at both ends.
          const double bypass = y - child.up - kBranchGap;
          turn(x, y, bypass);
          line(left, bypass, right, bypass);
          turn(right, bypass, y);
        }
        if (n.kind != NodeKind::Optional) {
          const double loop = y + child.down + kBranchGap;
          // The loop is one path from the child's right end, down and back left below the child,
          // then up into its left end. It takes four quarter curves and stays within the 2r
          // margins on both sides.
          d.path("M " + at(right, y) + " Q " + at(right + kRadius, y) + " " + at(right + kRadius, y + kRadius) + " L " +
                     at(right + kRadius, loop - kRadius) + " Q " + at(right + kRadius, loop) + " " + at(right, loop) +
                     " L " + at(left, loop) + " Q " + at(left - kRadius, loop) + " " + at(left - kRadius, loop - kRadius) +
                     " L " + at(left - kRadius, y + kRadius) + " Q " + at(left - kRadius, y) + " " + at(left, y),
                 track());
        }
        break;
      }
    }
  }

  const Model& model_;
  Scene scene_;
  std::vector<Size> sizes_;
  std::vector<bool> measured_;
};

}  // namespace

// The config is unused and the layout never fails.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  return Builder(model).build();
}

}  // namespace quillo::mermaid::railroad
