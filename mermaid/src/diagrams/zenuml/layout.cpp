// ZenUML geometry follows the plugin's: a framed drawing with a title band, participant boxes
// in one row, one row per message, activation bars that nest, fragments as frames wide enough
// for the messages inside them, and each message numbered by its place in the call tree.
#include <algorithm>
#include <cmath>
#include <map>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::zenuml {
namespace {

// Turns a parsed Model into a Scene of positioned shapes. run() first sizes and spaces the
// participant boxes, widening gaps until every message label fits between the lifelines it joins.
// It then walks the statement tree top to bottom with a running y that each arrow, activation bar
// and fragment moves down. While the walk recurses, active_ counts the open activations per
// participant, so arrows attach to the side of the innermost bar and nested bars shift right.
// Finally everything moves right if a step number would fall past the left edge, and the scene's
// size comes from its furthest shapes.
constexpr double kTitleBar = 33;
constexpr double kBoxTop = 62;
constexpr double kBoxHeight = 38;
constexpr double kBoxMinWidth = 76;
constexpr double kBoxPadding = 12;
constexpr double kIconWidth = 26;
constexpr double kFirstLeft = 27;
constexpr double kBoxGap = 20;
constexpr double kLabelMargin = 50;   // between a message's label and the lifelines it joins
constexpr double kRowStep = 30;       // from one arrow to the next
constexpr double kBarWidth = 12;
constexpr double kBarNestShift = 6;   // a nested activation on the same lifeline
constexpr double kBarMinHeight = 22;
constexpr double kBarTail = 17;       // below the last nested message
constexpr double kSelfLoop = 30;      // how far a call to oneself reaches out
constexpr double kFragmentReach = 58; // from the outermost lifeline inside to the frame's side
constexpr double kFragmentNest = 10;
constexpr double kFragmentHeader = 24;
constexpr double kConditionRow = 22;
constexpr double kBottomMargin = 50;
constexpr double kMessageFont = 14;
constexpr double kSmallFont = 11;
constexpr double kFragmentFont = 13;
constexpr double kNameFont = 16;

// Horizontal range grown by add(). It starts inverted, with left huge and right tiny, so the first
// add sets both ends, and empty() stays true until something is added.
struct Extent {
  double left = 1e300;
  double right = -1e300;
  void add(double l, double r) {
    left = std::min(left, l);
    right = std::max(right, r);
  }
  [[nodiscard]] bool empty() const { return left > right; }
};

class Layout {
 public:
  explicit Layout(const Model& model) : model_(model) {}

  Scene run() {
    scene_.title_bar = kTitleBar;
    scene_.title = measure_plain(model_.title, kNameFont, true);
    scene_.title_at = {6 + scene_.title.width / 2, kTitleBar / 2};
    place_participants();
    // The walk starts 12 above the boxes' bottom edge, at 62 + 38 - 12 = 88. The first arrow then
    // drops one row below that, to 118.
    double y = kBoxTop + kBoxHeight - 12;
    walk(model_.statements, "", y);
    double left = 1e300;
    // Step numbers sit to the left of their arrows and frames, so they set the drawing's left
    // edge. A number reaching x = -10 shifts everything right by 14.
    for (const FragmentShape& f : scene_.fragments) left = std::min(left, f.number_at.x - f.number.width / 2);
    for (const ArrowShape& a : scene_.arrows) left = std::min(left, a.number_at.x - a.number.width / 2);
    if (left < 4) shift(4 - left);
    // The width must hold the title, every box and frame, each arrow point, and the right halves
    // of labels and comments, which are centred on their _at points.
    double right = scene_.title.width + 12;
    for (const ParticipantShape& p : scene_.participants) right = std::max(right, p.box.x + p.box.width);
    for (const FragmentShape& f : scene_.fragments) right = std::max(right, f.box.x + f.box.width);
    for (const ArrowShape& a : scene_.arrows) {
      for (const Point& p : a.points) right = std::max(right, p.x);
      right = std::max(right, a.label_at.x + a.label.width / 2);
      right = std::max(right, a.comment_at.x + a.comment.width / 2);
    }
    scene_.width = right + 20;
    scene_.height = y + kBottomMargin;
    // Lifelines run to the bottom only once the height is known.
    for (ParticipantShape& p : scene_.participants) p.lifeline_end = scene_.height - 2;
    return std::move(scene_);
  }

 private:
  // Participant `index` (kStarter for the starter) as a column of the scene.
  std::size_t column(int index) const { return std::size_t(index + 1 - (model_.uses_starter ? 0 : 1)); }
  double center(int index) const { return scene_.participants[column(index)].box.center_x(); }

  // Builds one box per column, the starter first when it is used, then spaces them. The boxes must
  // exist before collect_spans runs, because it reads their count and widths.
  void place_participants() {
    std::vector<int> order;
    if (model_.uses_starter) order.push_back(kStarter);
    for (std::size_t i = 0; i < model_.participants.size(); ++i) order.push_back(int(i));
    for (int index : order) {
      ParticipantShape shape;
      double width = kBoxMinWidth;
      if (index == kStarter) {
        shape.icon = Icon::Actor;
      } else {
        const Participant& p = model_.participants[std::size_t(index)];
        shape.name = measure_plain(p.label, kNameFont);
        if (p.annotation == "Actor") shape.icon = Icon::Actor;
        else if (p.annotation == "Database") shape.icon = Icon::Database;
        else if (!p.annotation.empty()) shape.icon = Icon::Other;
        // An icon takes 26 plus 4 beside the name. For example, a 60-wide name with an icon gives
        // max(76, 60 + 30 + 24) = 114.
        const double icon = shape.icon == Icon::None ? 0 : kIconWidth + 4;
        width = std::max(width, shape.name.width + icon + 2 * kBoxPadding);
      }
      shape.box = {0, kBoxTop, width, kBoxHeight};
      scene_.participants.push_back(std::move(shape));
    }
    // Centre distances: boxes apart by a gap, and every message's label between its lifelines.
    const std::size_t n = scene_.participants.size();
    std::vector<double> gap(n, 0);  // gap[i]: distance from column i-1's centre to column i's
    for (std::size_t i = 1; i < n; ++i) {
      gap[i] = scene_.participants[i - 1].box.width / 2 + scene_.participants[i].box.width / 2 + kBoxGap;
    }
    std::vector<std::tuple<std::size_t, std::size_t, double>> spans;
    collect_spans(model_.statements, spans);
    // Spans are settled narrowest first. A wide span then sees the widening its inner spans
    // already caused and adds only what is still missing, always to its rightmost gap.
    std::ranges::sort(spans, [](const auto& a, const auto& b) {
      return std::get<1>(a) - std::get<0>(a) < std::get<1>(b) - std::get<0>(b);
    });
    for (const auto& [from, to, need] : spans) {
      double have = 0;
      for (std::size_t i = from + 1; i <= to; ++i) have += gap[i];
      // For example, two 76-wide boxes start 96 apart. A 100-wide label between them needs 150, so
      // gap[to] grows by 54.
      if (have < need) gap[to] += need - have;
    }
    // gap[0] is 0, so the first box's left edge lands at kFirstLeft = 27.
    double x = kFirstLeft + (n == 0 ? 0 : scene_.participants[0].box.width / 2);
    for (std::size_t i = 0; i < n; ++i) {
      x += gap[i];
      scene_.participants[i].box.x = x - scene_.participants[i].box.width / 2;
    }
  }

  // Gathers (left column, right column, needed centre distance) for every message in the tree,
  // descending into fragment branches and call bodies. Fragments add no span of their own; their
  // frames are sized later from what they contain.
  void collect_spans(const std::vector<Statement>& statements, std::vector<std::tuple<std::size_t, std::size_t, double>>& spans) {
    for (const Statement& s : statements) {
      if (s.kind == StatementKind::Fragment) {
        for (const Branch& b : s.branches) collect_spans(b.body, spans);
        continue;
      }
      const double width = measure_plain(s.text, kMessageFont).width;
      std::size_t a = column(s.from);
      std::size_t b = column(s.to);
      if (a == b) {
        // A call to oneself puts its label to the right of the lifeline.
        if (b + 1 < scene_.participants.size()) spans.emplace_back(a, b + 1, width + kSelfLoop + kLabelMargin);
      } else {
        if (a > b) std::swap(a, b);
        double need = width + kLabelMargin;
        // The arrow to a created participant stops at the box's side, half a box short of its
        // centre, so that half is added.
        if (s.kind == StatementKind::Create) need += scene_.participants[b].box.width / 2;
        spans.emplace_back(a, b, need);
      }
      collect_spans(s.body, spans);
    }
  }

  // Level 1 centres the bar on the lifeline, and each deeper level moves it 6 to the right. For
  // example, level 2 spans from center to center + 12.
  double bar_left(int index, int level) const { return center(index) - kBarWidth / 2 + kBarNestShift * (level - 1); }

  // The x where an arrow leaves or reaches `index`'s lifeline, on the side facing `toward_x`.
  double edge(int index, double toward_x) const {
    const int level = active_level(index);
    if (level == 0) return center(index);
    const double left = bar_left(index, level);
    // A toward_x of 1e300 always picks the bar's right side, which is what self-loops pass.
    return toward_x < left ? left : left + kBarWidth;
  }

  int active_level(int index) const {
    const auto it = active_.find(index);
    return it == active_.end() ? 0 : it->second;
  }

  // Measures an arrow's texts and moves y past the row, including any comment's height. y ends on
  // the arrow's line, with the comment above it. The caller and finish_arrow set the points and
  // positions.
  ArrowShape arrow(const Statement& s, const std::string& number, double& y) {
    ArrowShape a;
    a.dashed = s.kind == StatementKind::Return || s.kind == StatementKind::Create;
    a.label = measure_plain(s.text, kMessageFont);
    a.number = measure_plain(number, kSmallFont);
    if (!s.comment.empty()) a.comment = measure_label(parse_label(s.comment, LabelSyntax::Markdown), 0, kSmallFont + 2);
    y += kRowStep + a.comment.height;
    return a;
  }

  // `left_end` is the participant at the arrow's left end, whose activation bar the number
  // must clear.
  void finish_arrow(ArrowShape& a, double y, int left_end) {
    const double left = std::min(a.points.front().x, a.points.back().x);
    const double right = std::max(a.points.front().x, a.points.back().x);
    const bool self = a.points.size() > 2;
    // A left end more than half a unit off the lifeline's centre lies on a bar's side, so the
    // number moves a bar's width further left.
    const double bar = std::abs(left - center(left_end)) > 0.5 ? kBarWidth : 0;
    // A self-loop's label sits right of the loop; any other label is centred between the ends, 9
    // above the line.
    a.label_at = self ? Point{right + 4 + a.label.width / 2, y - 9} : Point{(left + right) / 2, y - 9};
    a.number_at = {left - bar - 4 - a.number.width / 2, y - 7};
    a.comment_at = {left + 4 + a.comment.width / 2, y - 18 - a.comment.height / 2};
  }

  // Numbers each statement by its place in the tree, so the children of call 2 become 2.1, 2.2 and
  // so on. A fragment passes one shared counter to all its branches, so numbering carries on
  // across them. For example, fragment 3 with two statements per branch gives 3.1 and 3.2, then
  // 3.3 and 3.4 in the next branch.
  void walk(const std::vector<Statement>& statements, const std::string& prefix, double& y, int* counter = nullptr) {
    int local = 0;
    int& count = counter != nullptr ? *counter : local;
    for (const Statement& s : statements) {
      const std::string number = (prefix.empty() ? "" : prefix + ".") + std::to_string(++count);
      switch (s.kind) {
        case StatementKind::Fragment: fragment(s, number, y); break;
        case StatementKind::Create: create(s, number, y); break;
        case StatementKind::Call: call(s, number, y); break;
        case StatementKind::Async:
        case StatementKind::Return: {
          ArrowShape a = arrow(s, number, y);
          const double to_x = center(s.to);
          const double from_x = edge(s.from, to_x);
          // A message to oneself loops 30 out from the right side of the lifeline or bar and comes
          // back 12 lower, so y moves on by those 12.
          if (s.from == s.to) {
            const double x = edge(s.from, 1e300);
            a.points = {{x, y}, {x + kSelfLoop, y}, {x + kSelfLoop, y + 12}, {x, y + 12}};
            y += 12;
          } else {
            a.points = {{from_x, y}, {edge(s.to, from_x), y}};
          }
          finish_arrow(a, a.points.front().y, a.points.front().x <= a.points.back().x ? s.from : s.to);
          scene_.arrows.push_back(std::move(a));
          break;
        }
      }
    }
  }

  // Draws the call's arrow, opens a new bar on the target, lays out the body inside it, then
  // closes the bar. The arrow reaches the new bar's near side rather than the lifeline, because
  // active_ does not yet count that bar.
  void call(const Statement& s, const std::string& number, double& y) {
    ArrowShape a = arrow(s, number, y);
    const double top = y;
    const int level = active_level(s.to) + 1;
    const double left = bar_left(s.to, level);
    if (s.from == s.to) {
      const double x = edge(s.from, 1e300);
      a.points = {{x, y}, {x + kSelfLoop, y}, {x + kSelfLoop, y + 12}, {left + kBarWidth, y + 12}};
    } else {
      const double from_x = edge(s.from, center(s.to));
      a.points = {{from_x, y}, {from_x < left ? left : left + kBarWidth, y}};
    }
    finish_arrow(a, top, a.points.front().x <= a.points.back().x ? s.from : s.to);
    scene_.arrows.push_back(std::move(a));
    // Raising the level before the body makes nested arrows attach to this bar and stacks nested
    // calls to the same target one level further right. The decrement must come after the body.
    ++active_[s.to];
    double inner = y + (s.from == s.to ? 12 : 0);
    walk(s.body, number, inner);
    --active_[s.to];
    // The bar is at least 22 tall, and otherwise ends 17 below the body's last row. For example, a
    // call at top 118 with no body ends at 140, and y moves there. A self-call's bar starts 12
    // lower, where the loop comes back.
    const double bottom = std::max(top + kBarMinHeight + (s.from == s.to ? 12 : 0), s.body.empty() ? 0 : inner + kBarTail);
    scene_.activations.push_back({left, s.from == s.to ? top + 12 : top, kBarWidth, bottom - (s.from == s.to ? top + 12 : top)});
    y = bottom;
  }

  // Moves the created participant's box down so its middle is on the arrow's row, and ends the
  // arrow at the box's near side. The new bar starts under the box.
  void create(const Statement& s, const std::string& number, double& y) {
    ArrowShape a = arrow(s, number, y);
    ParticipantShape& box = scene_.participants[column(s.to)];
    box.box.y = y - kBoxHeight / 2;
    const double from_x = edge(s.from, box.box.center_x());
    const double to_x = from_x < box.box.x ? box.box.x : box.box.x + box.box.width;
    a.points = {{from_x, y}, {to_x, y}};
    finish_arrow(a, y, a.points.front().x <= a.points.back().x ? s.from : s.to);
    scene_.arrows.push_back(std::move(a));
    const double top = y + kBoxHeight / 2;
    ++active_[s.to];
    double inner = top;
    walk(s.body, number, inner);
    --active_[s.to];
    const double bottom = std::max(top + kBarMinHeight, s.body.empty() ? 0 : inner + kBarTail);
    // After the decrement, active_level + 1 is again the level this bar held while its body was
    // laid out.
    scene_.activations.push_back({bar_left(s.to, active_level(s.to) + 1), top, kBarWidth, bottom - top});
    // An extra 6 below the bar separates it from the next row.
    y = bottom + 6;
  }

  // Reserves the fragment's slot before walking the branches, so an outer frame comes before its
  // nested frames. It is filled by index rather than reference, because nested emplace_back calls
  // may move the vector's storage.
  void fragment(const Statement& s, const std::string& number, double& y) {
    const std::size_t at = scene_.fragments.size();
    scene_.fragments.emplace_back();
    FragmentShape f;
    f.title = measure_plain(s.fragment == "Alt" ? "<> Alt" : s.fragment, kFragmentFont, true);
    f.number = measure_plain(number, kSmallFont);
    // The frame starts 14 below the last row, and its header band takes 24 more before the first
    // branch.
    const double top = y + 14;
    y = top + kFragmentHeader;
    const std::size_t arrows_before = scene_.arrows.size();
    const std::size_t fragments_before = scene_.fragments.size();
    int count = 0;
    for (std::size_t i = 0; i < s.branches.size(); ++i) {
      const Branch& b = s.branches[i];
      // Every branch after the first starts 14 lower, with a divider at that height.
      if (i > 0) {
        y += 14;
        f.dividers.push_back(y);
      }
      std::string text;
      // else, finally and catch are bracketed tightly and other conditions with spaces, as in
      // [else] and [ x > 0 ].
      if (!b.condition.empty()) text = b.condition == "else" || b.condition == "finally" || b.condition.starts_with("catch")
                                           ? "[" + b.condition + "]"
                                           : "[ " + b.condition + " ]";
      // A label and a position are pushed even for an empty condition, so both lists stay
      // index-aligned with the branches. Only written conditions take a row.
      f.conditions.push_back(measure_plain(text, kFragmentFont));
      f.conditions_at.push_back({0, y + 12});
      if (!text.empty()) y += kConditionRow;
      walk(b.body, number, y, &count);
    }
    y += 22;
    Extent inside;
    // The frame spans every arrow point drawn inside it with 58 to spare on each side, and every
    // nested frame with 10. For example, one arrow from x 65 to 215 gives a frame from 7 to 273.
    for (std::size_t i = arrows_before; i < scene_.arrows.size(); ++i) {
      for (const Point& p : scene_.arrows[i].points) inside.add(p.x - kFragmentReach, p.x + kFragmentReach);
    }
    for (std::size_t i = fragments_before; i < scene_.fragments.size(); ++i) {
      const Box& b = scene_.fragments[i].box;
      inside.add(b.x - kFragmentNest, b.x + b.width + kFragmentNest);
    }
    // A fragment with no arrows inside is centred on its source's lifeline and is 116 wide.
    if (inside.empty()) {
      const double x = center(s.from);
      inside.add(x - kFragmentReach, x + kFragmentReach);
    }
    double width = inside.right - inside.left;
    // The frame also widens to fit each condition plus 16 and the title plus 24. It grows only to
    // the right, since its left side stays put.
    for (const Label& c : f.conditions) width = std::max(width, c.width + 16);
    width = std::max(width, f.title.width + 24);
    f.box = {inside.left, top, width, y - top};
    f.title_at = {f.box.x + 8 + f.title.width / 2, top + kFragmentHeader / 2};
    // The number hangs just left of the frame, where run's left-edge check finds it.
    f.number_at = {f.box.x - 2 - f.number.width / 2, top + 8};
    for (std::size_t i = 0; i < f.conditions.size(); ++i) f.conditions_at[i].x = f.box.x + 2 + f.conditions[i].width / 2;
    scene_.fragments[at] = std::move(f);
  }

  // Moves every x position of boxes, bars, arrows with their texts, and frames with their texts by
  // dx.
  void shift(double dx) {
    const auto move = [dx](Point& p) { p.x += dx; };
    for (ParticipantShape& p : scene_.participants) p.box.x += dx;
    for (Box& b : scene_.activations) b.x += dx;
    for (ArrowShape& a : scene_.arrows) {
      for (Point& p : a.points) move(p);
      move(a.label_at);
      move(a.number_at);
      move(a.comment_at);
    }
    for (FragmentShape& f : scene_.fragments) {
      f.box.x += dx;
      move(f.title_at);
      move(f.number_at);
      for (Point& p : f.conditions_at) move(p);
    }
  }

  const Model& model_;
  Scene scene_;
  std::map<int, int> active_;  // participant -> how many of its activations are open
};

}  // namespace

// The configuration is not read, and layout never returns an error.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  return Layout(model).run();
}

}  // namespace quillo::mermaid::zenuml
