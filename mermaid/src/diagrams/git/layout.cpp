// Git graph geometry follows Mermaid's renderer step by step: lanes 50 pixels apart (90 with
// rotated commit labels), commits 50 apart in the order they were made (or one step after
// their nearest parent with `parallelCommits`), links bent with 20-pixel arcs, or rerouted
// along a free lane with 10-pixel arcs when a commit of the lane they would follow is in the
// way. No graph layout engine is involved.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "../draw/page.hpp"
#include "../draw/svg_writer.hpp"
#include "scene.hpp"

namespace quillo::mermaid::git {
namespace {

// Added to a commit's `pos` to get its centre along the commit axis; outside parallel mode the
// step between commits is this plus kCommitStep, 50 in all.
constexpr double kLayoutOffset = 10;
constexpr double kCommitStep = 40;
constexpr double kPaddingX = 4;
constexpr double kPaddingY = 2;
// The first commit's `pos` in both vertical directions, and where vertical lane lines stop at the
// top.
constexpr double kDefaultPos = 30;
constexpr double kBranchFontSize = 16;
constexpr double kBranchLabelPadding = 18;  // a branch name's box is this much wider than the name
constexpr double kBranchLabelGap = 2;       // at least this between two names side by side, top to bottom
constexpr double kDiagramPadding = 8;
constexpr double kTitleFontSize = 18;
constexpr double kTitleTopMargin = 25;

// The height of one line of text at `font_size`: ascent plus descent, taken from the font metrics.
double text_height(double font_size) {
  const FontMetrics metrics = font_metrics(font_size);
  return metrics.ascent + metrics.descent;
}

// Appends numbers and words to an SVG path as Mermaid spells it.
class PathText {
 public:
  // Separates each item from the one before with a single space, so callers never add their own
  // separators.
  PathText& operator<<(std::string_view word) {
    if (!text_.empty()) text_ += ' ';
    text_ += word;
    return *this;
  }
  PathText& operator<<(double number) {
    if (!text_.empty()) text_ += ' ';
    SvgWriter::append_number(text_, number);
    return *this;
  }
  // Moves the text out; call it once, after the whole path has been written.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Axis-aligned bounds of everything drawn, to size the picture.
struct Bounds {
  // Starts inverted, with min at +infinity and max at -infinity, so `empty()` holds until the
  // first `add`, and that first point sets all four edges.
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  void add(Point p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // Adds the four corners after `turn` is applied, so a rotated box contributes the bounds of its
  // rotated outline.
  void add(const Box& box, const Turn& turn = {}) {
    for (Point corner : {Point{box.x, box.y}, Point{box.x + box.width, box.y}, Point{box.x, box.y + box.height},
                         Point{box.x + box.width, box.y + box.height}}) {
      add(turn.apply(corner));
    }
  }
  void add(const Text& text) {
    const double height = text.label.height;
    // Text is placed by its baseline start, so its box rises 0.8 of the height above the baseline.
    // For example, height 20 at baseline y 100 gives a box from y 84 to y 104.
    add(Box{text.start.x, text.start.y - height * 0.8, text.label.width, height}, text.turn);
  }
  [[nodiscard]] bool empty() const { return min_x > max_x; }
};

class Layout {
 public:
  // Every direction except left to right makes lanes columns and puts commits along y.
  Layout(const Model& model, const DiagramConfig& config) : model_(model), config_(config) {
    vertical_ = model.direction != Direction::LeftToRight;
  }

  // The order of steps matters. Commits read the lane positions. Lanes are drawn after commits are
  // placed because their lines run to `max_pos_`. `draw_lanes` fills `lanes_y_` before
  // `draw_links` searches it for free lanes, and `frame` measures everything drawn before it. With
  // branches hidden, `lanes_y_` holds only rerouted links.
  Scene run() {
    scene_.palette = palette_for(config_);
    place_lanes();
    place_commits();
    if (model_.options.show_branches) draw_lanes();
    draw_links();
    draw_commits();
    frame();
    return std::move(scene_);
  }

 private:
  struct LanePlace {
    double pos = 0;
    std::size_t index = 0;  // place in drawing order, which picks the colour
    Label name;
  };

  void place_lanes() {
    lane_order_.resize(model_.branches.size());
    for (std::size_t i = 0; i < lane_order_.size(); ++i) lane_order_[i] = i;
    // A stable sort keeps creation order among branches whose `order` is equal.
    std::stable_sort(lane_order_.begin(), lane_order_.end(), [&](std::size_t a, std::size_t b) {
      return model_.branches[a].order < model_.branches[b].order;
    });
    lanes_.resize(model_.branches.size());
    for (std::size_t index = 0; index < lane_order_.size(); ++index) {
      // Names are measured before any position is set, because the vertical step depends on name
      // width.
      lanes_[lane_order_[index]].name = measure_plain(model_.branches[lane_order_[index]].name, kBranchFontSize);
    }
    double pos = 0;
    for (std::size_t index = 0; index < lane_order_.size(); ++index) {
      LanePlace& lane = lanes_[lane_order_[index]];
      lane.pos = pos;
      lane.index = index;
      // The step is 50, plus 40 with rotated commit labels, plus half the name width in vertical
      // directions. For example, vertical, unrotated, with a name 60 wide, the next lane goes 80
      // further.
      pos += 50 + (model_.options.rotate_commit_label ? 40 : 0) + (vertical_ ? lane.name.width / 2 : 0);
      // Top to bottom, the names stand side by side above their lanes; where Mermaid's step
      // would let a long name cover its neighbour's, the next lane moves over so both show.
      if (vertical_ && model_.options.show_branches && index + 1 < lane_order_.size()) {
        const double next_width = lanes_[lane_order_[index + 1]].name.width;
        // For example, with names 60 and 100 wide, the step gives 80, but (60 + 100) / 2 + 18 + 2
        // = 100, so the next lane moves to 100.
        pos = std::max(pos, lane.pos + (lane.name.width + next_width) / 2 + kBranchLabelPadding + kBranchLabelGap);
      }
    }
  }

  // The nearest parent already placed: the furthest along the commit axis.
  std::optional<std::size_t> closest_parent(const Commit& commit) const {
    // Bottom to top looks for the smallest y, starting from +infinity; other directions look for
    // the largest coordinate, starting from 0. Ties go to the later parent in the list. Unplaced
    // parents are skipped, and if none is placed the result is empty.
    std::optional<std::size_t> closest;
    const bool upwards = model_.direction == Direction::BottomToTop;
    double target = upwards ? std::numeric_limits<double>::infinity() : 0;
    for (std::size_t parent : commit.parents) {
      if (!placed_[parent]) continue;
      const double at = vertical_ ? where_[parent].y : where_[parent].x;
      if (upwards ? at <= target : at >= target) {
        closest = parent;
        target = at;
      }
    }
    return closest;
  }

  // Gives the parallel-mode `pos`, before the layout offset. It is one step past the closest
  // parent's centre, so parent and child centres end up 50 apart.
  double parallel_position(std::size_t index) const {
    const Commit& commit = model_.commits[index];
    const Point own = placed_[index] ? where_[index] : Point{};
    if (!commit.parents.empty()) {
      const auto closest = closest_parent(commit);
      // A commit whose parents are all still unplaced starts over at `pos` 0.
      if (!closest) return 0;
      if (model_.direction == Direction::TopToBottom) return where_[*closest].y + kCommitStep;
      // Bottom to top, this moves one step up from the centre that `place_parallel_upwards`
      // already gave the commit. `place_commits` then uses that value without adding the offset.
      if (model_.direction == Direction::BottomToTop) return own.y - kCommitStep;
      return where_[*closest].x + kCommitStep;
    }
    // A root starts at kDefaultPos top to bottom and at 0 left to right.
    if (model_.direction == Direction::TopToBottom) return kDefaultPos;
    if (model_.direction == Direction::BottomToTop) return own.y - kCommitStep;
    return 0;
  }

  // Marking a commit placed lets `closest_parent` consider it for commits handled later.
  void set(std::size_t index, Point at) {
    where_[index] = at;
    placed_[index] = true;
  }

  // Bottom-to-top parallel commits are first stacked downwards from their parents, then
  // mirrored upwards from the lowest.
  void place_parallel_upwards() {
    // The first pass stacks each commit 50 below its highest placed parent, only to find how deep
    // the chains reach. Roots then go 30 below that depth. The second pass, in creation order,
    // puts each other commit 50 above its highest parent, using the parent's current centre. For
    // example, root A and child B: the first pass puts B at 90 with depth 80; A goes to 110; B is
    // then reset to 60.
    double cur = kDefaultPos;
    double max_position = kDefaultPos;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < model_.commits.size(); ++i) {
      const Commit& commit = model_.commits[i];
      if (!commit.parents.empty()) {
        std::optional<std::size_t> closest;
        double target = std::numeric_limits<double>::infinity();
        for (std::size_t parent : commit.parents) {
          if (placed_[parent] && where_[parent].y <= target) {
            closest = parent;
            target = where_[parent].y;
          }
        }
        // A commit none of whose parents is placed yet restarts from 0, landing at 50.
        cur = (closest ? where_[*closest].y : 0) + kCommitStep;
        max_position = std::max(cur, max_position);
      } else {
        roots.push_back(i);
      }
      set(i, {lanes_[commit.branch].pos, cur + kLayoutOffset});
    }
    cur = max_position;
    // Every root ends at the same height on its own lane, below all other commits.
    for (std::size_t root : roots) set(root, {lanes_[model_.commits[root].branch].pos, cur + kDefaultPos});
    for (std::size_t i = 0; i < model_.commits.size(); ++i) {
      const Commit& commit = model_.commits[i];
      if (commit.parents.empty()) continue;
      std::optional<std::size_t> closest;
      double target = std::numeric_limits<double>::infinity();
      for (std::size_t parent : commit.parents) {
        if (where_[parent].y <= target) {
          closest = parent;
          target = where_[parent].y;
        }
      }
      cur = where_[*closest].y - kCommitStep;
      max_position = std::min(max_position, cur);
      set(i, {lanes_[commit.branch].pos, cur - kLayoutOffset});
    }
  }

  // Outside parallel mode, `pos` advances 50 per commit. The n-th commit handled gets its centre
  // at 10 + 50n left to right and at 40 + 50n vertically.
  void place_commits() {
    const std::size_t count = model_.commits.size();
    where_.assign(count, {});
    placed_.assign(count, false);
    label_pos_.assign(count, 0);
    const bool parallel = model_.options.parallel_commits;
    const bool upwards = model_.direction == Direction::BottomToTop;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    if (upwards) {
      if (parallel) place_parallel_upwards();
      // Reversed so the newest commit is handled first and lands at the top, with the first commit
      // at the bottom.
      std::reverse(order.begin(), order.end());
    }
    double pos = vertical_ ? kDefaultPos : 0;
    for (std::size_t index : order) {
      // In parallel mode `pos` is recomputed for each commit, so the step added below only feeds
      // `max_pos_`.
      if (parallel) pos = parallel_position(index);
      const double along = upwards && parallel ? pos : pos + kLayoutOffset;
      const double lane = lanes_[model_.commits[index].branch].pos;
      set(index, vertical_ ? Point{lane, along} : Point{along, lane - 2});
      label_pos_[index] = pos;
      pos += upwards && parallel ? kCommitStep : kCommitStep + kLayoutOffset;
      // `max_pos_` ends one step past the furthest commit and sets how far lane lines run.
      max_pos_ = std::max(max_pos_, pos);
    }
  }

  void draw_lanes() {
    const bool rotate = model_.options.rotate_commit_label;
    for (std::size_t index = 0; index < lane_order_.size(); ++index) {
      const LanePlace& place = lanes_[lane_order_[index]];
      Lane lane;
      // Lanes are drawn in `lane_order_`, so this colour equals `lanes_[].index` modulo the
      // palette, the same colour that links and commits take.
      lane.colour = index % kLaneColours;
      const double width = place.name.width;
      const double height = text_height(kBranchFontSize);
      lane.name.label = place.name;
      if (model_.direction == Direction::LeftToRight) {
        const double spine = place.pos - 2;
        lane.line_from = {0, spine};
        lane.line_to = {max_pos_, spine};
        // The name box ends left of x = 0 and moves a further 30 left when commit labels are
        // rotated, leaving them room.
        lane.box = {-width - 4 - (rotate ? 30 : 0) - 19, spine - 12 - height / 2 + 10, width + 18, height + 4};
        lane.name.start = {-width - 14 - (rotate ? 30 : 0), spine - height / 2 - 2 + kBranchFontSize};
        // Records each lane's cross-axis coordinate so that `find_lane` keeps rerouted links from
        // running along a lane.
        lanes_y_.push_back(spine);
      } else {
        const bool top = model_.direction == Direction::TopToBottom;
        // Bottom to top, the line runs from `max_pos_` up to kDefaultPos, and the name box sits at
        // `max_pos_`, below the commits.
        lane.line_from = {place.pos, top ? kDefaultPos : max_pos_};
        lane.line_to = {place.pos, top ? max_pos_ : kDefaultPos};
        const double box_top = top ? 0 : max_pos_;
        lane.box = {place.pos - width / 2 - 10, box_top, width + 18, height + 4};
        lane.name.start = {place.pos - width / 2 - 5, box_top + kBranchFontSize};
        lanes_y_.push_back(place.pos);
      }
      scene_.lanes.push_back(std::move(lane));
    }
  }

  // Any commit on `branch` made strictly between commits `after` and `before`.
  bool commit_between(std::size_t branch, std::size_t after, std::size_t before) const {
    // `by_branch_` lists hold ascending commit indexes, so `upper_bound` finds the first commit
    // after `after`. The test compares creation indexes, not positions. For example, with branch
    // commits {2, 5, 9}, `after` 3 and `before` 7, it finds 5, and 5 < 7 gives true.
    const std::vector<std::size_t>& on = by_branch_[branch];
    const auto next = std::upper_bound(on.begin(), on.end(), after);
    return next != on.end() && *next < before;
  }

  // Callers pass the smaller coordinate first. This tries the midpoint; if it is within 10 px of a
  // taken coordinate, the far end is pulled in by a fifth and the search retries. For example,
  // from 0 to 100 tries 50, then 40, then 32. A free candidate is recorded so later links avoid
  // it. After six checks the seventh candidate is returned unchecked and unrecorded.
  double find_lane(double from, double to, int depth = 0) {
    const double candidate = from + std::abs(from - to) / 2;
    if (depth > 5) return candidate;
    const bool free = std::all_of(lanes_y_.begin(), lanes_y_.end(),
                                  [&](double lane) { return std::abs(lane - candidate) >= 10; });
    if (free) {
      lanes_y_.push_back(candidate);
      return candidate;
    }
    const double diff = std::abs(from - to);
    return find_lane(from, to - diff / 5, depth + 1);
  }

  void draw_link(std::size_t from_index, std::size_t to_index) {
    const Commit& a = model_.commits[from_index];
    const Commit& b = model_.commits[to_index];
    const Point p1 = where_[from_index];
    const Point p2 = where_[to_index];
    // This is true when `p2` lies further across the lanes, right when vertical and lower when
    // horizontal. Blocking commits are then sought on `b`'s branch, otherwise on `a`'s.
    const bool b_furthest = vertical_ ? p1.x < p2.x : p1.y < p2.y;
    const bool reroute = commit_between(b_furthest ? b.branch : a.branch, from_index, to_index);
    // This is the link into a merge from any parent but its first, that is, from the branch being
    // merged. Such a link takes the source branch's colour.
    const bool merged_in = b.kind == CommitKind::Merge && from_index != b.parents.front();
    std::size_t colour = lanes_[merged_in ? a.branch : b.branch].index;
    PathText d;
    d << "M" << p1.x << p1.y;
    const Direction dir = model_.direction;
    if (reroute) {
      const std::string_view arc = "A 10 10, 0, 0, 0,";
      const std::string_view arc2 = "A 10 10, 0, 0, 1,";
      const double r = 10;
      // Both searches run, and each may add to `lanes_y_`; vertical directions use `line_x` and
      // left to right uses `line_y`.
      const double line_y = p1.y < p2.y ? find_lane(p1.y, p2.y) : find_lane(p2.y, p1.y);
      const double line_x = p1.x < p2.x ? find_lane(p1.x, p2.x) : find_lane(p2.x, p1.x);
      if (dir == Direction::TopToBottom) {
        if (p1.x < p2.x) {
          // The path runs along `p1`'s row to r short of the free column, arcs onto it, runs down
          // to r before `p2`'s row, arcs off and ends at `p2`.
          d << "L" << line_x - r << p1.y << arc2 << line_x << p1.y + r << "L" << line_x << p2.y - r << arc
            << line_x + r << p2.y << "L" << p2.x << p2.y;
        } else {
          // A link rerouted back across the lanes takes the colour of `a`'s branch.
          colour = lanes_[a.branch].index;
          d << "L" << line_x + r << p1.y << arc << line_x << p1.y + r << "L" << line_x << p2.y - r << arc2
            << line_x - r << p2.y << "L" << p2.x << p2.y;
        }
      } else if (dir == Direction::BottomToTop) {
        if (p1.x < p2.x) {
          d << "L" << line_x - r << p1.y << arc << line_x << p1.y - r << "L" << line_x << p2.y + r << arc2
            << line_x + r << p2.y << "L" << p2.x << p2.y;
        } else {
          colour = lanes_[a.branch].index;
          d << "L" << line_x + r << p1.y << arc2 << line_x << p1.y - r << "L" << line_x << p2.y + r << arc
            << line_x - r << p2.y << "L" << p2.x << p2.y;
        }
      } else if (p1.y < p2.y) {
        d << "L" << p1.x << line_y - r << arc << p1.x + r << line_y << "L" << p2.x - r << line_y << arc2 << p2.x
          << line_y + r << "L" << p2.x << p2.y;
      } else {
        colour = lanes_[a.branch].index;
        d << "L" << p1.x << line_y + r << arc2 << p1.x + r << line_y << "L" << p2.x - r << line_y << arc << p2.x
          << line_y - r << "L" << p2.x << p2.y;
      }
    } else {
      const std::string_view arc = "A 20 20, 0, 0, 0,";
      const std::string_view arc2 = "A 20 20, 0, 0, 1,";
      // An unrerouted link bends once, with a single 20 px arc at the corner.
      const double r = 20;
      if (dir == Direction::TopToBottom || dir == Direction::BottomToTop) {
        const bool down = dir == Direction::TopToBottom;
        // Flipping `s` lets one set of paths serve both vertical directions; bottom to top,
        // onwards is toward smaller y.
        const double s = down ? 1 : -1;  // the sign of "onwards" along the commit axis
        if (p1.x < p2.x) {
          // A merged-in link leaves along its own lane and turns into `p2` at the end. Any other
          // link turns first and then runs along `p2`'s lane. The same rule holds left to right
          // below.
          if (merged_in) {
            d << "L" << p1.x << p2.y - s * r << (down ? arc : arc2) << p1.x + r << p2.y << "L" << p2.x << p2.y;
          } else {
            d << "L" << p2.x - r << p1.y << (down ? arc2 : arc) << p2.x << p1.y + s * r << "L" << p2.x << p2.y;
          }
        } else if (p1.x > p2.x) {
          if (merged_in) {
            d << "L" << p1.x << p2.y - s * r << (down ? arc2 : arc) << p1.x - r << p2.y << "L" << p2.x << p2.y;
          } else {
            d << "L" << p2.x + r << p1.y << (down ? arc : arc2) << p2.x << p1.y + s * r << "L" << p2.x << p2.y;
          }
        } else {
          // Both ends are on the same lane, so the link is a straight line.
          d << "L" << p2.x << p2.y;
        }
      } else if (p1.y < p2.y) {
        if (merged_in) {
          d << "L" << p2.x - r << p1.y << arc2 << p2.x << p1.y + r << "L" << p2.x << p2.y;
        } else {
          d << "L" << p1.x << p2.y - r << arc << p1.x + r << p2.y << "L" << p2.x << p2.y;
        }
      } else if (p1.y > p2.y) {
        if (merged_in) {
          d << "L" << p2.x - r << p1.y << arc << p2.x << p1.y - r << "L" << p2.x << p2.y;
        } else {
          d << "L" << p1.x << p2.y + r << arc2 << p1.x + r << p2.y << "L" << p2.x << p2.y;
        }
      } else {
        d << "L" << p2.x << p2.y;
      }
    }
    scene_.links.push_back({d.take(), colour % kLaneColours});
    // Both ends are kept so that `frame` can count an 8 × 8 box around each.
    link_ends_.push_back(p1);
    link_ends_.push_back(p2);
  }

  void draw_links() {
    // Filled in commit order, so each branch's list is ascending, as `commit_between` needs.
    by_branch_.assign(model_.branches.size(), {});
    for (std::size_t i = 0; i < model_.commits.size(); ++i) by_branch_[model_.commits[i].branch].push_back(i);
    for (std::size_t i = 0; i < model_.commits.size(); ++i) {
      // One link per parent, drawn in commit order and then parent order; that order decides which
      // free lanes `find_lane` hands out first.
      for (std::size_t parent : model_.commits[i].parents) draw_link(parent, i);
    }
  }

  void draw_label(const Commit& commit, CommitShape& shape, double pos) {
    const Palette& palette = scene_.palette;
    const double font = palette.commit_label_font_size;
    shape.labelled = true;
    shape.label.label = measure_plain(commit.id, font);
    const double width = shape.label.label.width;
    const double height = text_height(font);
    const Point c = shape.center;
    const double along = vertical_ ? c.y : c.x;  // Mermaid's posWithOffset
    if (vertical_) {
      // Vertical labels sit left of the commit, starting 12 px above its centre.
      shape.label_box = {c.x - (width + 4 * kPaddingX + 5), c.y - 12, width + 2 * kPaddingY, height + 2 * kPaddingY};
      shape.label.start = {c.x - (width + 4 * kPaddingX), c.y + height - 12};
      if (model_.options.rotate_commit_label) {
        // Vertical labels turn -45 degrees about the commit centre, with no shift.
        shape.label_turn = {0, 0, -45, c.x, c.y};
        // The turn is stored both on the text and on the shape, where `frame` uses it to bound the
        // label box.
        shape.label.turn = shape.label_turn;
      }
      return;
    }
    shape.label_box = {along - width / 2 - kPaddingY, c.y + 13.5, width + 2 * kPaddingY, height + 2 * kPaddingY};
    shape.label.start = {along - width / 2, c.y + 25};
    if (model_.options.rotate_commit_label) {
      // The shift grows with label width, and the pivot is `pos` rather than the centre. For
      // example, width 40 gives a shift of -7.5 - 2 × 9.5 = -26.5 across and 10 + 1.6 × 8.5 = 23.6
      // down.
      const double shift_x = -7.5 - ((width + 10) / 25) * 9.5;
      const double shift_y = 10 + (width / 25) * 8.5;
      shape.label_turn = {shift_x, shift_y, -45, pos, c.y};
      shape.label.turn = shape.label_turn;
    }
  }

  // Every tag outline is as wide as the widest tag, so a commit's tags line up. Each tag stands 20
  // px further from the commit than the one before.
  void draw_tags(const Commit& commit, CommitShape& shape, double pos) {
    const Palette& palette = scene_.palette;
    const double font = palette.tag_label_font_size;
    const Point c = shape.center;
    const double along = vertical_ ? c.y : c.x;
    double widest = 0;
    const double height = text_height(font);
    std::vector<Label> labels;
    // Taken in reverse, so the last tag listed sits nearest the commit, at offset 0.
    for (auto tag = commit.tags.rbegin(); tag != commit.tags.rend(); ++tag) {
      labels.push_back(measure_plain(*tag, font));
      widest = std::max(widest, labels.back().width);
    }
    const double h2 = height / 2;
    double offset = 0;
    for (Label& label : labels) {
      Tag tag;
      const double label_width = label.width;
      tag.text.label = std::move(label);
      if (vertical_) {
        // Vertical tags hang right of the commit. Each whole tag, and separately its text, is
        // turned 45 degrees about (`c.x`, `pos`), with shifts of 12 and 14.
        const double origin = pos + offset;
        tag.outline = {{c.x, origin + 2},
                       {c.x, origin - 2},
                       {c.x + kLayoutOffset, origin - h2 - 2},
                       {c.x + kLayoutOffset + widest + 4, origin - h2 - 2},
                       {c.x + kLayoutOffset + widest + 4, origin + h2 + 2},
                       {c.x + kLayoutOffset, origin + h2 + 2}};
        tag.hole = {c.x + kPaddingX / 2, origin};
        tag.turn = {12, 12, 45, c.x, pos};
        tag.text.start = {c.x + 5, origin + 3};
        tag.text.turn = {14, 14, 45, c.x, pos};
      } else {
        // Horizontal tags stack upwards from 19.2 px above the centre. The pointed end uses `pos`
        // while the body uses the centre, which outside bottom-to-top parallel layouts lies 10
        // further on. The point then sits 8 px left of the body.
        const double ly = c.y - 19.2 - offset;
        tag.outline = {{pos - widest / 2 - kPaddingX / 2, ly + kPaddingY},
                       {pos - widest / 2 - kPaddingX / 2, ly - kPaddingY},
                       {along - widest / 2 - kPaddingX, ly - h2 - kPaddingY},
                       {along + widest / 2 + kPaddingX, ly - h2 - kPaddingY},
                       {along + widest / 2 + kPaddingX, ly + h2 + kPaddingY},
                       {along - widest / 2 - kPaddingX, ly + h2 + kPaddingY}};
        tag.hole = {pos - widest / 2 + kPaddingX / 2, ly};
        tag.text.start = {along - label_width / 2, c.y - 16 - offset};
      }
      shape.tags.push_back(std::move(tag));
      offset += 20;
    }
  }

  void draw_commits() {
    for (std::size_t i = 0; i < model_.commits.size(); ++i) {
      const Commit& commit = model_.commits[i];
      CommitShape shape;
      // One shape per commit in creation order, so `scene_.commits` shares the model's indexes.
      shape.center = where_[i];
      shape.glyph = commit.glyph;
      shape.colour = lanes_[commit.branch].index % kLaneColours;
      // Mermaid's `pos` is the commit's place before the layout offset.
      const double pos = label_pos_[i];
      const bool merge_without_id = commit.kind == CommitKind::Merge && !commit.custom_id;
      // Cherry-picks never get a label, and merges only get one when their id was given.
      if (commit.kind != CommitKind::CherryPick && !merge_without_id && model_.options.show_commit_label) {
        draw_label(commit, shape, pos);
      }
      if (!commit.tags.empty()) draw_tags(commit, shape, pos);
      scene_.commits.push_back(std::move(shape));
    }
  }

  // Sizes the picture to what is drawn, with Mermaid's padding, and puts the title above.
  void frame() {
    Bounds bounds;
    for (const Lane& lane : scene_.lanes) {
      bounds.add(lane.line_from);
      bounds.add(lane.line_to);
      bounds.add(lane.box);
    }
    for (Point end : link_ends_) bounds.add(Box{end.x - 4, end.y - 4, 8, 8});
    for (const CommitShape& commit : scene_.commits) {
      // Each commit counts as a 20 × 20 box around its centre.
      bounds.add(Box{commit.center.x - 10, commit.center.y - 10, 20, 20});
      if (commit.labelled) bounds.add(commit.label_box, commit.label_turn);
      for (const Tag& tag : commit.tags) {
        for (Point p : tag.outline) bounds.add(tag.turn.apply(p));
        bounds.add(tag.text);
      }
    }
    // With nothing drawn the bounds shrink to the origin, giving a 16 × 16 picture.
    if (bounds.empty()) bounds.add(Point{0, 0});
    if (!trim_title().empty()) {
      scene_.title = measure_plain(trim_title(), kTitleFontSize);
      // Mermaid's baseline, unless something reaches above it (bottom-to-top parallel
      // commits can): then just clear of the topmost shape.
      const double baseline = std::min(-kTitleTopMargin, bounds.min_y - kTitleFontSize * 0.4);
      scene_.title_at = {(bounds.min_x + bounds.max_x) / 2, baseline};
      bounds.add(Box{scene_.title_at.x - scene_.title.width / 2, baseline - kTitleFontSize, scene_.title.width,
                     kTitleFontSize * 1.2});
    }
    // Shifting by this puts the bounds' top-left corner 8 px in from the picture's edge.
    scene_.offset = {kDiagramPadding - bounds.min_x, kDiagramPadding - bounds.min_y};
    scene_.width = bounds.max_x - bounds.min_x + 2 * kDiagramPadding;
    scene_.height = bounds.max_y - bounds.min_y + 2 * kDiagramPadding;
  }

  // Trims only spaces and tabs at both ends, so a title of blanks alone draws nothing. The view
  // points into `model_.title`.
  std::string_view trim_title() const {
    std::string_view title = model_.title;
    while (!title.empty() && (title.front() == ' ' || title.front() == '\t')) title.remove_prefix(1);
    while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.remove_suffix(1);
    return title;
  }

  // Held by reference, so the Layout must not outlive the model or config it was given.
  const Model& model_;
  const DiagramConfig& config_;
  bool vertical_ = false;
  Scene scene_;
  std::vector<std::size_t> lane_order_;  // branch indexes in drawing order
  std::vector<LanePlace> lanes_;         // by branch index
  std::vector<Point> where_;             // commit centres, by commit index
  // Which commits have a centre yet; `closest_parent` skips the others.
  std::vector<bool> placed_;
  std::vector<double> label_pos_;        // Mermaid's `pos` of each commit, where its labels hang
  // Commit indexes per branch, in ascending order.
  std::vector<std::vector<std::size_t>> by_branch_;
  std::vector<double> lanes_y_;  // lane and link positions taken, for rerouted links
  // Two entries per link: its start and its end.
  std::vector<Point> link_ends_;
  // The commit axis length, one step past the furthest commit.
  double max_pos_ = 0;
};

}  // namespace

// Rotates `p` by `angle` degrees about (`cx`, `cy`), then shifts it by (`dx`, `dy`). With SVG's y
// axis pointing down, a positive angle turns clockwise on screen.
Point Turn::apply(Point p) const {
  if (angle != 0) {
    const double radians = angle * std::numbers::pi / 180;
    const double x = p.x - cx;
    const double y = p.y - cy;
    p = {cx + x * std::cos(radians) - y * std::sin(radians), cy + x * std::sin(radians) + y * std::cos(radians)};
  }
  return {p.x + dx, p.y + dy};
}

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  // This path has no failure case; it always returns the laid-out scene.
  return Layout(model, config).run();
}

}  // namespace quillo::mermaid::git
