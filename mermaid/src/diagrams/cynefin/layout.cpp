// Cynefin geometry follows Mermaid's: complex top left, complicated top right, chaotic bottom
// left, clear bottom right, confusion as a dashed ellipse over the centre; each domain shows
// its name, its way of acting and its kind of practice above its items; wavy dashed
// boundaries, the cliff between clear and chaotic, and transitions as curves bent towards the
// centre with their label where they bend.
#include <algorithm>
#include <cmath>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::cynefin {
namespace {

// Every size here is in pixels; the quadrant width and height are minimums, and build() enlarges
// them to fit the items.
constexpr double kMargin = 35;
constexpr double kQuadrantWidth = 353;
constexpr double kQuadrantHeight = 265;
constexpr double kHeadingOffset = 105;  // from a quadrant's top to its name's baseline
// Each item row takes kItemHeight + kItemGap = 26 px of height in a domain's column.
constexpr double kItemHeight = 22;
constexpr double kItemGap = 4;
constexpr double kItemFont = 11;
constexpr double kHeadingFont = 14;
constexpr double kNoteFont = 10;
// These are the smallest radii of the confusion ellipse; build() widens it for wide items and
// makes it taller for each confusion item.
constexpr double kEllipseRx = 105;
constexpr double kEllipseRy = 80;
// This is how far the control point of a transition's quadratic curve sits from the midpoint of
// its chord.
constexpr double kBend = 40;
constexpr std::string_view kText = "#333333";

// The six fields are a domain's heading, its way of acting, its practice line, its quadrant
// background, and the fill and stroke of its item boxes.
struct Look {
  std::string_view name, action, practice, background, item_fill, item_stroke;
};

// kLooks is indexed by Domain's value, so its rows must keep the enum's order: Complex,
// Complicated, Clear, Chaotic, Confusion. Confusion's empty practice makes domain() skip that
// line.
constexpr Look kLooks[kDomainCount] = {
    {"Complex", "Probe \u2192 Sense \u2192 Respond", "Emergent Practices", "#f4f9f1", "#e8f3e2", "#4d6b45"},
    {"Complicated", "Sense \u2192 Analyse \u2192 Respond", "Good Practices", "#f1f6fd", "#e3eefa", "#44607e"},
    {"Clear", "Sense \u2192 Categorise \u2192 Respond", "Best Practices", "#fefbf1", "#fbf3d9", "#6e6330"},
    {"Chaotic", "Act \u2192 Sense \u2192 Respond", "Novel Practices", "#fdf3f2", "#f9e3e0", "#7a4540"},
    {"Confusion", "Disorder", "", "#f1ebf7", "#ede3f5", "#5d4a70"},
};

std::string number(double value) {
  std::string out;
  SvgWriter::append_number(out, value);
  return out;
}

std::string at(Point p) { return number(p.x) + " " + number(p.y); }

// A dashed boundary that wanders a few pixels either side of the straight line from `a` to `b`.
std::string wavy(Point a, Point b, double amplitude) {
  // Each 160 px of length gets one wave, with at least one; a 530 px line gets 3. Each wave is an
  // S-shaped cubic: c1 is pushed `side` along the normal (-uy, ux) and c2 the opposite way, each a
  // third of the way in from its end, and the sign flips on the next wave.
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const int waves = std::max(1, int(length / 160));
  const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
  std::string d = "M " + at(a);
  for (int i = 0; i < waves; ++i) {
    const double t0 = double(i) / waves, t1 = double(i + 1) / waves;
    const Point p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
    const Point p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
    const double step = (t1 - t0) * length / 3;
    const double side = (i % 2 == 0 ? 1 : -1) * amplitude;
    const Point c1{p0.x + ux * step - uy * side, p0.y + uy * step + ux * side};
    const Point c2{p1.x - ux * step + uy * side, p1.y - uy * step - ux * side};
    d += " C " + at(c1) + " " + at(c2) + " " + at(p1);
  }
  return d;
}

class Builder {
 public:
  explicit Builder(const Model& model) : model_(model) {}

  // The order matters: sizes first, then backgrounds, boundaries, cliff and ellipse, then
  // domain(), which fills anchors_, and only then the transitions, which read anchors_, rx_ and
  // ry_.
  Scene build() {
    top_ = kMargin;
    std::size_t rows_top = std::max(model_.items[0].size(), model_.items[1].size());
    std::size_t rows_bottom = std::max(model_.items[2].size(), model_.items[3].size());
    // Below the heading, 45 px goes to the two note lines, then come the item rows and 30 px of
    // padding. For example, 5 rows give 105 + 45 + 130 + 30 = 310, which beats 265; each half fits
    // the fuller of its two domains.
    top_height_ = std::max(kQuadrantHeight, kHeadingOffset + 45 + double(rows_top) * (kItemHeight + kItemGap) + 30);
    bottom_height_ = std::max(kQuadrantHeight, kHeadingOffset + 45 + double(rows_bottom) * (kItemHeight + kItemGap) + 30);
    // The confusion ellipse sits on the centre; both halves make room for it.
    const double ry = std::max(kEllipseRy, 40 + double(model_.items[4].size()) * (kItemHeight + kItemGap));
    // Both halves must be at least ry + 20 tall, so that the ellipse, which is centred on their
    // shared edge, stays inside the drawing.
    top_height_ = std::max(top_height_, ry + 20);
    bottom_height_ = std::max(bottom_height_, ry + 20);
    widest_item_ = 0;
    for (const auto& items : model_.items) {
      for (const std::string& item : items) widest_item_ = std::max(widest_item_, measure_plain(item, kItemFont).width + 20);
    }
    // Both columns share one width, taken from the widest item in any domain plus 40, so centre_.x
    // is exactly the vertical boundary.
    quadrant_width_ = std::max(kQuadrantWidth, widest_item_ + 40);
    centre_ = {kMargin + quadrant_width_, top_ + top_height_};
    const double right = kMargin + 2 * quadrant_width_;
    const double bottom = top_ + top_height_ + bottom_height_;
    Drawing& d = scene_.drawing;
    d.width = right + kMargin;
    d.height = bottom + kMargin;
    d.background = "#ffffff";
    // The title sits in the top margin, centred horizontally.
    if (!model_.title.empty()) d.text(model_.title, {d.width / 2, 22}, 16, "#111111", Anchor::Middle, true);

    d.rect({kMargin, top_, quadrant_width_, top_height_}, {std::string(kLooks[0].background)});
    d.rect({centre_.x, top_, quadrant_width_, top_height_}, {std::string(kLooks[1].background)});
    // The bottom row is swapped against enum order: Chaotic (kLooks[3]) goes bottom left and Clear
    // (kLooks[2]) goes bottom right.
    d.rect({kMargin, centre_.y, quadrant_width_, bottom_height_}, {std::string(kLooks[3].background)});
    d.rect({centre_.x, centre_.y, quadrant_width_, bottom_height_}, {std::string(kLooks[2].background)});
    const Paint boundary{"none", "#333333", 1.2, true};
    d.path(wavy({centre_.x, top_}, {centre_.x, bottom}, 6), boundary);
    d.path(wavy({kMargin, centre_.y}, {right, centre_.y}, 8), boundary);
    // The cliff: complacency in the clear domain drops into chaos.
    d.path("M " + at(centre_) + " C " + at({centre_.x - 6, centre_.y + 60}) + " " + at({centre_.x - 8, centre_.y + 140}) +
               " " + at({centre_.x + 10, centre_.y + bottom_height_ * 0.75}) + " S " +
               at({centre_.x - 10, bottom - 40}) + " " + at({centre_.x, bottom}),
           {"none", "#8b0000", 3});

    double confusion_widest = 0;
    for (const std::string& item : model_.items[4]) confusion_widest = std::max(confusion_widest, measure_plain(item, kItemFont).width + 20);
    const double rx = std::max(kEllipseRx, confusion_widest / 2 + 40);
    rx_ = rx;
    ry_ = ry;
    d.ellipse({centre_.x - rx, centre_.y - ry, 2 * rx, 2 * ry}, {"#f1ebf7", "#333333", 1, true});
    // The fill is replaced with a translucent one so the boundaries show through. This relies on
    // the ellipse being the shape just added.
    d.shapes.back().paint.fill = "rgba(235, 225, 245, 0.85)";

    domain(Domain::Complex, {kMargin + quadrant_width_ / 2, top_ + kHeadingOffset});
    domain(Domain::Complicated, {centre_.x + quadrant_width_ / 2, top_ + kHeadingOffset});
    domain(Domain::Chaotic, {kMargin + quadrant_width_ / 2, centre_.y + kHeadingOffset});
    domain(Domain::Clear, {centre_.x + quadrant_width_ / 2, centre_.y + kHeadingOffset});
    // Confusion's heading sits 8 px above the centre, so its text stays inside the ellipse.
    domain(Domain::Confusion, {centre_.x, centre_.y - 8});
    for (const Transition& t : model_.transitions) transition(t);
    return std::move(scene_);
  }

 private:
  // The heading's baseline is `heading`; the action and practice lines follow 17 px and 14 px
  // below it, and the item boxes start 15 px after the last line. Transitions attach 30 px below
  // the heading, except for confusion, which attaches at centre_.
  void domain(Domain which, Point heading) {
    const Look& look = kLooks[std::size_t(which)];
    Drawing& d = scene_.drawing;
    anchors_[std::size_t(which)] = {heading.x, heading.y + 30};
    d.text(std::string(look.name), heading, kHeadingFont, "#111111", Anchor::Middle, true);
    double y = heading.y + 17;
    d.text(std::string(look.action), {heading.x, y}, kNoteFont, std::string(kText), Anchor::Middle, false, true);
    if (!look.practice.empty()) {
      y += 14;
      d.text(std::string(look.practice), {heading.x, y}, kNoteFont, std::string(kText), Anchor::Middle, false, true);
    }
    y += 15;
    for (const std::string& item : model_.items[std::size_t(which)]) {
      const double width = measure_plain(item, kItemFont).width + 20;
      d.rect({heading.x - width / 2, y, width, kItemHeight},
             {std::string(look.item_fill), std::string(look.item_stroke), 1}, 3);
      // Adding 0.35 of the font size to the box's middle puts the baseline where the text looks
      // vertically centred.
      d.text(item, {heading.x, y + kItemHeight / 2 + kItemFont * 0.35}, kItemFont, std::string(kText), Anchor::Middle);
      y += kItemHeight + kItemGap;
    }
    if (which == Domain::Confusion) anchors_[std::size_t(which)] = centre_;
  }

  void transition(const Transition& t) {
    Point from = anchors_[std::size_t(t.from)];
    Point to = anchors_[std::size_t(t.to)];
    // Curves to or from confusion meet its ellipse rather than cross its name.
    if (t.to == Domain::Confusion && t.from != Domain::Confusion) to = on_ellipse(from);
    if (t.from == Domain::Confusion && t.to != Domain::Confusion) from = on_ellipse(to);
    // A domain linked to itself gets its end moved 60 px to the right; otherwise the chord would
    // have zero length.
    if (t.from == t.to) to = {to.x + 60, to.y};
    const Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    double nx = centre_.x - mid.x, ny = centre_.y - mid.y;
    double length = std::hypot(nx, ny);
    const double chord = std::hypot(to.x - from.x, to.y - from.y);
    // The cross product is below 0.3 · chord · length when the sine of the angle between the chord
    // and the direction to the centre is under 0.3, that is, when the chord nearly points at the
    // centre. A Complex-to-Clear diagonal is one such case.
    const bool towards_centre = chord > 0 && std::abs((to.x - from.x) * ny - (to.y - from.y) * nx) < 0.3 * chord * length;
    if (length < 1 || towards_centre) {
      // A curve along a line through the centre bends sideways instead, or it would lie on
      // its own label.
      nx = -(to.y - from.y);
      ny = to.x - from.x;
      length = std::hypot(nx, ny);
    }
    nx /= length;
    ny /= length;
    const Point control{mid.x + nx * kBend, mid.y + ny * kBend};
    Drawing& d = scene_.drawing;
    d.path("M " + at(from) + " Q " + at(control) + " " + at(to), {"none", "#333333", 1.5}, true);
    if (t.label.empty()) return;
    // The curve's point at t = 0.5 is (from + 2·control + to) / 4. The label goes 18 px further
    // along the same normal and is lowered by 0.35 of the font size.
    const Point on_curve{(from.x + 2 * control.x + to.x) / 4, (from.y + 2 * control.y + to.y) / 4};
    const Point label{on_curve.x + nx * 18, on_curve.y + ny * 18 + kNoteFont * 0.35};
    d.text(t.label, label, kNoteFont, std::string(kText), Anchor::Middle);
  }

  // Where the line from the centre towards `p` leaves the confusion ellipse.
  Point on_ellipse(Point p) const {
    const double dx = p.x - centre_.x, dy = p.y - centre_.y;
    const double scale = std::hypot(dx / rx_, dy / ry_);
    if (scale == 0) return centre_;
    return {centre_.x + dx / scale, centre_.y + dy / scale};
  }

  const Model& model_;
  Scene scene_;
  // These defaults are overwritten in build() before any transition reads them.
  double rx_ = kEllipseRx, ry_ = kEllipseRy;
  double top_ = 0, top_height_ = 0, bottom_height_ = 0, quadrant_width_ = 0, widest_item_ = 0;
  Point centre_;
  // These are the start and end points of transitions, indexed by Domain, and domain() fills them.
  Point anchors_[kDomainCount];
};

}  // namespace

// The config is not read, and the layout never returns an error.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  return Builder(model).build();
}

}  // namespace quillo::mermaid::cynefin
