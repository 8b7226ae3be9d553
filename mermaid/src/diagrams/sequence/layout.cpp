// Sequence geometry, computed directly: participants become columns whose spacing grows to fit
// the messages and notes between them, and statements become rows from top to bottom.
#include <algorithm>
#include <limits>

#include "../common/markers.hpp"
#include "../common/page.hpp"
#include "../common/text_util.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sequence {
namespace {

constexpr double kActorWidth = 150;
constexpr double kActorHeight = 65;
constexpr double kActorGap = 50;
constexpr double kMarginX = 50;
constexpr double kMarginY = 10;
constexpr double kRowGap = 10;
constexpr double kMessageFont = 16;
constexpr double kActorFont = 16;
constexpr double kNoteFont = 14;
constexpr double kFrameFont = 14;
constexpr double kNoteMinWidth = 150;
constexpr double kNotePadding = 10;
constexpr double kNoteOffset = 25;  // from a lifeline to a note beside it
constexpr double kSelfLoopWidth = 60;
constexpr double kSelfLoopHeight = 20;
constexpr double kActivationWidth = 10;
constexpr double kFramePadding = 10;
constexpr double kFrameTitleHeight = 20;
constexpr double kTextGap = 6;  // between a message's text and its arrow

// Minimum distance between the centres of columns `left` < `right`.
struct Spacing {
  // Index of the left column; the right column is given by which bucket of `spacing_` holds the
  // entry.
  int left;
  double distance;
};

// Filled per statement by `measure`, then moved out by `place_statement`, so each entry is used
// once.
struct Measured {
  Label text;   // message text, note text or block condition
  Label title;  // block keyword
};

// A block still open while rows are placed. `index` points into `scene_.rects` or `scene_.frames`,
// chosen by `is_rect`. `min_x`/`max_x` start as an empty range (infinity above minus infinity) and
// are widened by `extent`.
struct OpenFrame {
  bool is_rect = false;
  std::size_t index = 0;
  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
};

std::string_view block_word(BlockKind kind) {
  switch (kind) {
    case BlockKind::Loop: return "loop";
    case BlockKind::Alt: return "alt";
    case BlockKind::Opt: return "opt";
    case BlockKind::Par: return "par";
    case BlockKind::Critical: return "critical";
    case BlockKind::Break: return "break";
    // A rect block has no keyword, so it falls through to the empty string.
    case BlockKind::Rect: break;
  }
  return "";
}

// Yields an empty Label, and so no height, when the text is blank. Otherwise it brackets the text,
// so `x > 1` becomes `[x > 1]`.
Label condition_label(std::string_view text) {
  text = trim(text);
  return text.empty() ? Label{} : measure_text("[" + std::string(text) + "]", kFrameFont);
}

// How far the line stops short of its tip so the head fills the gap; open heads and no head draw
// the line right to the tip.
double head_length(Head head) {
  switch (head) {
    case Head::Filled: return arrow_length(ArrowHead::Point);
    case Head::Cross: return arrow_length(ArrowHead::Cross);
    case Head::Open:
    case Head::None: break;
  }
  return 0;
}

// Only x moves, because `finish` shifts the scene horizontally.
void shift(Box& box, double dx) { box.x += dx; }
void shift(Point& point, double dx) { point.x += dx; }

class Layout {
 public:
  explicit Layout(const Model& model) : model_(model), count_(model.participants.size()) {}

  // Order is fixed: columns need the spacing demands from `measure`, rows need the column centres,
  // and `finish` needs everything placed.
  Scene run() {
    measure();
    place_columns();
    place_rows();
    finish();
    return std::move(scene_);
  }

 private:
  void need(int left, int right, double distance) {
    // Drops demands outside the participants or not running left to right. For example, a note
    // left of the first participant asks from column -1 and is ignored.
    if (left < 0 || right >= int(count_) || left >= right) return;
    spacing_[std::size_t(right)].push_back({left, distance});
  }

  void measure() {
    labels_.resize(count_);
    widths_.resize(count_);
    spacing_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      labels_[i] = measure_text(model_.participants[i].label, kActorFont);
      // Each head is at least 150 wide, or its label width plus 20.
      widths_[i] = std::max(kActorWidth, labels_[i].width + 20);
      // Every head is as tall as the tallest, so lifelines start on one row; labels of several
      // lines make it taller rather than spill out.
      const double needed = is_figure(model_.participants[i].kind) ? kFigureHeight + labels_[i].height : labels_[i].height + 20;
      actor_height_ = std::max(actor_height_, needed);
    }
    measured_.resize(model_.statements.size());
    for (std::size_t k = 0; k < model_.statements.size(); ++k) {
      Measured& out = measured_[k];
      const Statement& statement = model_.statements[k];
      if (const auto* m = std::get_if<Message>(&statement)) {
        out.text = measure_text(m->text, kMessageFont);
        if (m->from == m->to) {
          // A self-message needs room up to the next column for its loop or its text, whichever is
          // wider.
          need(m->from, m->from + 1, std::max(out.text.width + 20, kSelfLoopWidth + 10) + kActivationWidth);
        } else {
          // Only the two end columns get a demand, whatever the arrow's direction; columns in
          // between keep their usual spacing.
          need(std::min(m->from, m->to), std::max(m->from, m->to), out.text.width + 2 * kActivationWidth + 20);
        }
      } else if (const auto* n = std::get_if<Note>(&statement)) {
        out.text = measure_text(n->text, kNoteFont);
        const double width = note_width(out.text);
        switch (n->placement) {
          case NotePlacement::RightOf: need(n->first, n->first + 1, kNoteOffset + width + 10); break;
          case NotePlacement::LeftOf: need(n->first - 1, n->first, kNoteOffset + width + 10); break;
          case NotePlacement::Over:
            if (n->first == n->last) {
              need(n->first - 1, n->first, width / 2 + 10);
              need(n->first, n->first + 1, width / 2 + 10);
            } else {
              // A note over several columns overhangs each end lifeline by `kNoteOffset`, so the
              // lifelines need the note's width less both overhangs; a 150-wide note needs 100.
              need(std::min(n->first, n->last), std::max(n->first, n->last), width - 2 * kNoteOffset);
            }
            break;
        }
      } else if (const auto* b = std::get_if<BlockStart>(&statement)) {
        if (b->kind != BlockKind::Rect) {
          out.title = measure_text(block_word(b->kind), kFrameFont);
          out.text = condition_label(b->label);
        }
      } else if (const auto* s = std::get_if<BlockSection>(&statement)) {
        out.text = condition_label(s->label);
      }
    }
  }

  // Example: text 200 wide gives 220, and anything under 130 gives the 150 minimum.
  static double note_width(const Label& text) { return std::max(kNoteMinWidth, text.width + 2 * kNotePadding); }

  // Each column sits as close to its left neighbour as its width and every spacing demand
  // ending at it allow; demands are bucketed by their right column, so this is one pass.
  void place_columns() {
    centers_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      // By default a column sits one gap past its neighbour: two 150-wide heads give centres 75
      // and 275. A demand of 300 from column 0 then moves column 1 to 375. Left columns are
      // already final, because every demand's left is below its right.
      centers_[i] = i == 0 ? widths_[0] / 2 : centers_[i - 1] + widths_[i - 1] / 2 + kActorGap + widths_[i] / 2;
      for (const Spacing& s : spacing_[i]) centers_[i] = std::max(centers_[i], centers_[std::size_t(s.left)] + s.distance);
    }
  }

  // Where an arrow meets participant `p`: its lifeline, or the outer side of its top activation
  // bar. Each nested bar sits half a bar width further right. Example: centre 100 at level 1 gives
  // 105 to the right and 95 to the left; at level 2 it gives 110 and 100. `extra` counts a bar
  // that is about to open.
  double edge(int p, bool towards_right, int extra) const {
    const std::size_t level = active_[std::size_t(p)].size() + std::size_t(extra);
    const double center = centers_[std::size_t(p)];
    if (level == 0) return center;
    const double shifted = center + double(level - 1) * kActivationWidth / 2;
    return shifted + (towards_right ? kActivationWidth / 2 : -kActivationWidth / 2);
  }

  // Only the innermost open block widens; an outer block takes in the inner one when `close_frame`
  // calls `extent` for it.
  void extent(double lo, double hi) {
    if (open_.empty()) return;
    open_.back().min_x = std::min(open_.back().min_x, lo);
    open_.back().max_x = std::max(open_.back().max_x, hi);
  }

  // Stacks from the top: title, a row for group labels, actor heads, then the statements, with
  // `y_` as the running cursor.
  void place_rows() {
    double top = kMarginY;
    scene_.title = measure_text(model_.title, 18);
    if (!scene_.title.empty()) top += scene_.title.height + kRowGap;
    groups_top_ = top;
    double group_label_height = 0;
    for (const Group& group : model_.groups) {
      group_label_height = std::max(group_label_height, measure_text(group.label, kActorFont).height);
    }
    if (!model_.groups.empty()) top += group_label_height + kRowGap;
    scene_.actors.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      ActorShape& actor = scene_.actors[i];
      actor.kind = model_.participants[i].kind;
      actor.label = labels_[i];
      actor.top = {centers_[i] - widths_[i] / 2, top, widths_[i], actor_height_};
      actor.lifeline_top = top + actor_height_;
    }
    y_ = top + actor_height_;
    active_.resize(count_);
    for (std::size_t k = 0; k < model_.statements.size(); ++k) place_statement(k);
    y_ += 2 * kRowGap;
    for (std::size_t p = 0; p < count_; ++p) {
      // Activations still open at the end are closed at the final cursor.
      for (std::size_t level = 0; level < active_[p].size(); ++level) close_activation(p, level, active_[p][level]);
      ActorShape& actor = scene_.actors[p];
      // A destroyed actor keeps the lifeline end set when it was destroyed and gets no bottom
      // head.
      if (!actor.destroyed) {
        if (model_.mirror_actors) actor.bottom = Box{actor.top.x, y_, actor.top.width, actor_height_};
        actor.lifeline_bottom = y_;
      }
    }
    // `bottom_` includes the mirrored heads when they are drawn.
    bottom_ = model_.mirror_actors ? y_ + actor_height_ : y_;
    place_groups();
  }

  void place_statement(std::size_t k) {
    const Statement& statement = model_.statements[k];
    Measured& measured = measured_[k];
    if (const auto* m = std::get_if<Message>(&statement)) {
      bool activated_next = false;
      if (k + 1 < model_.statements.size()) {
        const auto* next = std::get_if<Activation>(&model_.statements[k + 1]);
        // A message followed at once by an activation of its target is laid out as if it activated
        // the target, so the arrow meets the bar about to open.
        activated_next = next != nullptr && next->on && next->participant == m->to;
      }
      return place_message(*m, std::move(measured.text), m->activate_target || activated_next);
    }
    if (const auto* n = std::get_if<Note>(&statement)) return place_note(*n, std::move(measured.text));
    if (const auto* b = std::get_if<BlockStart>(&statement)) {
      y_ += kRowGap;
      // A rect's x, width and height stay zero until `close_frame` sets them.
      if (b->kind == BlockKind::Rect) {
        open_.push_back({true, scene_.rects.size()});
        scene_.rects.push_back({Box{0, y_, 0, 0}, b->label});
        return;
      }
      open_.push_back({false, scene_.frames.size()});
      FrameShape frame{b->kind, Box{0, y_, 0, 0}, std::move(measured.title), {}};
      // The header is as tall as the title row or the condition, whichever is taller, and the
      // first section starts with the frame.
      const double header = std::max(kFrameTitleHeight, measured.text.height);
      frame.sections.push_back({y_, std::move(measured.text)});
      scene_.frames.push_back(std::move(frame));
      y_ += header + kRowGap / 2;
      return;
    }
    if (std::holds_alternative<BlockSection>(statement)) {
      y_ += kRowGap;
      // A section is recorded only inside a keyword frame; otherwise it only adds a gap.
      if (!open_.empty() && !open_.back().is_rect) {
        const double height = measured.text.height;
        scene_.frames[open_.back().index].sections.push_back({y_, std::move(measured.text)});
        y_ += height + kRowGap / 2;
      }
      return;
    }
    if (std::holds_alternative<BlockEnd>(statement)) return close_frame();
    // Whatever is left must be an Activation; `std::get` would throw for any other alternative.
    const auto& activation = std::get<Activation>(statement);
    auto& stack = active_[std::size_t(activation.participant)];
    if (activation.on) {
      stack.push_back(y_);
    } else if (!stack.empty()) {
      close_activation(std::size_t(activation.participant), stack.size() - 1, stack.back());
      stack.pop_back();
    }
  }

  void close_activation(std::size_t p, std::size_t level, double start) {
    // Uses the same half-width offset per level as `edge`: centre 100 gives x 95 at level 0 and
    // 100 at level 1. The height is at least `kRowGap`, so a bar closed at once is still visible.
    const double x = centers_[p] - kActivationWidth / 2 + double(level) * kActivationWidth / 2;
    scene_.activations.push_back({x, start, kActivationWidth, std::max(y_ - start, kRowGap)});
    extent(x, x + kActivationWidth);
  }

  void place_message(const Message& m, Label text, bool target_activated) {
    y_ += kRowGap;
    const double text_top = y_;
    // The arrow goes below the text with a gap; with no text it sits at the cursor.
    double arrow_y = y_ + (text.empty() ? 0 : text.height + kTextGap);
    // A creating message sits at least halfway down a head, since the new head is centred on the
    // arrow.
    if (m.creates_target) arrow_y = std::max(arrow_y, y_ + actor_height_ / 2);
    MessageShape shape;
    shape.line = m.line;
    shape.head = m.head;
    shape.both_ends = m.both_ends;
    shape.number = m.number;
    const double length = head_length(m.head);
    const auto from = std::size_t(m.from), to = std::size_t(m.to);
    if (m.from == m.to) {
      const double x = edge(m.from, true, 0);
      const double bottom = arrow_y + kSelfLoopHeight;
      shape.start = shape.start_tip = {x, arrow_y};
      shape.tip = {x, bottom};
      // Goes right 60, down 20, and back to where the head begins, `length` short of the tip.
      shape.path = {{x, arrow_y}, {x + kSelfLoopWidth, arrow_y}, {x + kSelfLoopWidth, bottom}, {x + length, bottom}};
      shape.text_center = {x + 10 + text.width / 2, text_top + text.height / 2};
      extent(x, x + std::max(kSelfLoopWidth, 10 + text.width));
      y_ = bottom;
    } else {
      const bool rightwards = centers_[to] > centers_[from];
      const double direction = rightwards ? 1 : -1;
      double start_x = edge(m.from, rightwards, 0);
      // A created target is met at the near side of its new head's box, not at its lifeline.
      double tip_x = m.creates_target ? centers_[to] - direction * widths_[to] / 2
                                      : edge(m.to, !rightwards, target_activated ? 1 : 0);
      // A central connection meets a dot on the lifeline itself, not the activation bar.
      if (m.central_from) {
        shape.central_dots.push_back({centers_[from], arrow_y});
        start_x = centers_[from] + direction * kCentralDotRadius;
      }
      if (m.central_to) {
        shape.central_dots.push_back({centers_[to], arrow_y});
        tip_x = centers_[to] - direction * kCentralDotRadius;
      }
      shape.start = shape.start_tip = {start_x, arrow_y};
      shape.tip = {tip_x, arrow_y};
      // The line stops short by the head length at each end that has a head, and the points are
      // doubled to keep the four-point form of the self-loop path.
      const Point begin{start_x + (m.both_ends ? direction * length : 0), arrow_y};
      const Point end{tip_x - direction * length, arrow_y};
      shape.path = {begin, begin, end, end};
      shape.text_center = {(start_x + tip_x) / 2, text_top + text.height / 2};
      // Padded by a bar width on each side for the frame around it.
      extent(std::min({start_x, tip_x, shape.text_center.x - text.width / 2}) - kActivationWidth,
             std::max({start_x, tip_x, shape.text_center.x + text.width / 2}) + kActivationWidth);
      y_ = arrow_y;
    }
    shape.text = std::move(text);
    if (m.creates_target) {
      ActorShape& actor = scene_.actors[to];
      // The created head moves down to be centred on the arrow, its lifeline starts below it, and
      // the cursor moves past it.
      actor.top.y = arrow_y - actor_height_ / 2;
      actor.lifeline_top = arrow_y + actor_height_ / 2;
      y_ = std::max(y_, actor.lifeline_top);
    }
    if (m.destroys_participant) {
      ActorShape& actor = scene_.actors[std::size_t(m.destroyed)];
      actor.destroyed = true;
      actor.lifeline_bottom = arrow_y;
      y_ += kRowGap;
    }
    // The bar opens at the arrow's height.
    if (m.activate_target) active_[to].push_back(arrow_y);
    // Closes the source's top bar at the current cursor.
    if (m.deactivate_source && !active_[from].empty()) {
      close_activation(from, active_[from].size() - 1, active_[from].back());
      active_[from].pop_back();
    }
    scene_.messages.push_back(std::move(shape));
  }

  void place_note(const Note& n, Label text) {
    y_ += kRowGap;
    double width = note_width(text);
    const double first = centers_[std::size_t(n.first)], last = centers_[std::size_t(n.last)];
    double x = 0;
    switch (n.placement) {
      case NotePlacement::RightOf: x = first + kNoteOffset; break;
      case NotePlacement::LeftOf: x = first - kNoteOffset - width; break;
      case NotePlacement::Over: {
        // Over two columns the note overhangs each lifeline by `kNoteOffset`: centres 100 and 300
        // give 75 to 325, so at least 250 wide. Over one column it is centred on the lifeline.
        const double lo = std::min(first, last) - (n.first == n.last ? 0 : kNoteOffset);
        const double hi = std::max(first, last) + (n.first == n.last ? 0 : kNoteOffset);
        width = std::max(width, hi - lo);
        x = (lo + hi) / 2 - width / 2;
        break;
      }
    }
    const Box box{x, y_, width, text.height + 2 * kNotePadding};
    extent(box.x, box.x + box.width);
    y_ += box.height;
    scene_.notes.push_back({box, std::move(text)});
  }

  void close_frame() {
    y_ += kRowGap;
    if (open_.empty()) return;
    OpenFrame open = open_.back();
    open_.pop_back();
    // A block with nothing drawn inside still has an empty range, and falls back to the first
    // column's head width.
    if (open.min_x > open.max_x && count_ > 0) {
      open.min_x = centers_[0] - widths_[0] / 2;
      open.max_x = centers_[0] + widths_[0] / 2;
    }
    Box& box = open.is_rect ? scene_.rects[open.index].box : scene_.frames[open.index].box;
    box.x = open.min_x - kFramePadding;
    box.width = open.max_x - open.min_x + 2 * kFramePadding;
    if (!open.is_rect) {
      const FrameShape& frame = scene_.frames[open.index];
      double needed = frame.title.width + 30;
      // Each condition needs room for the title tab on both sides. With a title 30 wide, a
      // condition 100 wide needs 100 + 2 × 60 = 220. The widened box stays centred.
      for (const Section& section : frame.sections) needed = std::max(needed, section.condition.width + 2 * (frame.title.width + 30));
      if (box.width < needed) {
        box.x -= (needed - box.width) / 2;
        box.width = needed;
      }
    }
    // Runs from the block's first row to the cursor after its closing gap.
    box.height = y_ - box.y;
    extent(box.x, box.x + box.width);
  }

  void place_groups() {
    for (std::size_t g = 0; g < model_.groups.size(); ++g) {
      // A group spans the heads of its participants and is skipped when it has none (the range
      // stays empty).
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (std::size_t p = 0; p < count_; ++p) {
        if (model_.participants[p].group != int(g)) continue;
        lo = std::min(lo, centers_[p] - widths_[p] / 2);
        hi = std::max(hi, centers_[p] + widths_[p] / 2);
      }
      if (lo > hi) continue;
      GroupShape shape;
      shape.colour = model_.groups[g].colour;
      shape.label = measure_text(model_.groups[g].label, kActorFont);
      // Reaches from the group label row down to padding below the diagram's bottom.
      shape.box = {lo - kFramePadding, groups_top_, hi - lo + 2 * kFramePadding, bottom_ + kFramePadding - groups_top_};
      scene_.groups.push_back(std::move(shape));
    }
    if (!scene_.groups.empty()) bottom_ += kFramePadding;
  }

  // Notes and frames may reach left of the first column: move everything so the leftmost
  // drawing starts at the margin, and size the canvas to the rightmost.
  void finish() {
    // Measures actors, notes, frames, groups and each message's text and path points. Rects and
    // activation bars are moved below but not measured.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto include = [&](double a, double b) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    };
    for (const ActorShape& actor : scene_.actors) include(actor.top.x, actor.top.x + actor.top.width);
    for (const NoteShape& note : scene_.notes) include(note.box.x, note.box.x + note.box.width);
    for (const FrameShape& frame : scene_.frames) include(frame.box.x, frame.box.x + frame.box.width);
    for (const GroupShape& group : scene_.groups) include(group.box.x, group.box.x + group.box.width);
    for (const MessageShape& m : scene_.messages) {
      include(m.text_center.x - m.text.width / 2, m.text_center.x + m.text.width / 2);
      for (const Point& p : m.path) include(p.x, p.x);
    }
    // With nothing drawn, both ends are 0 and the shift is just the margin.
    if (lo > hi) lo = hi = 0;
    // Example: a note starting at x -40 gives a shift of 90, so it starts at the 50 margin.
    const double dx = kMarginX - lo;
    for (ActorShape& actor : scene_.actors) {
      shift(actor.top, dx);
      if (actor.bottom) shift(*actor.bottom, dx);
    }
    for (NoteShape& note : scene_.notes) shift(note.box, dx);
    for (FrameShape& frame : scene_.frames) shift(frame.box, dx);
    for (FilledRect& rect : scene_.rects) shift(rect.box, dx);
    for (GroupShape& group : scene_.groups) shift(group.box, dx);
    for (Box& box : scene_.activations) shift(box, dx);
    for (MessageShape& m : scene_.messages) {
      for (Point& p : m.path) shift(p, dx);
      for (Point* p : {&m.start, &m.tip, &m.start_tip, &m.text_center}) shift(*p, dx);
      for (Point& p : m.central_dots) shift(p, dx);
    }
    scene_.width = hi - lo + 2 * kMarginX;
    // The canvas is also wide enough for the title.
    scene_.width = std::max(scene_.width, scene_.title.width + 2 * kMarginX);
    scene_.height = bottom_ + kMarginY;
    scene_.title_center = {scene_.width / 2, kMarginY + scene_.title.height / 2};
  }

  const Model& model_;
  const std::size_t count_;
  Scene scene_;
  std::vector<Label> labels_;
  std::vector<double> widths_;
  std::vector<double> centers_;
  std::vector<std::vector<Spacing>> spacing_;
  std::vector<Measured> measured_;
  std::vector<std::vector<double>> active_;  // per participant: start of each open activation
  std::vector<OpenFrame> open_;
  // Starts at the default height and only grows to fit the tallest head.
  double actor_height_ = kActorHeight;
  // Running vertical cursor while rows are placed.
  double y_ = 0;
  // Top of the group boxes, just under the title.
  double groups_top_ = 0;
  // Lowest drawn y, including mirrored heads and group padding.
  double bottom_ = 0;
};

}  // namespace

Scene lay_out(const Model& model) { return Layout(model).run(); }

}  // namespace quillo::mermaid::sequence
