// Wardley map geometry follows Mermaid's renderer: a 900x600 canvas unless `size` says
// otherwise, 48 pixels of margin round the chart, evolution along x and visibility up y, and
// every mark placed by its coordinates. The picture only grows when text runs past the canvas,
// and then by at most half the canvas each way.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::wardley {
namespace {

// Canvas size in pixels when the model gives no `size`; after 48 pixels of padding on each side,
// the default leaves an 804 by 504 chart.
constexpr double kDefaultWidth = 900;
constexpr double kDefaultHeight = 600;
constexpr double kPadding = 48;
// Radius of a plain component circle. Strategy rings, link insets, trend shortening, pipeline
// boxes and inertia bars are all measured from it.
constexpr double kNodeRadius = 6;
constexpr double kLabelOffset = 8;
constexpr double kAxisFontSize = 12;
constexpr double kLabelFontSize = 10;
// The square is 9.6 pixels wide.
constexpr double kSquare = kNodeRadius * 1.6;  // a pipeline's parent is a square this wide
constexpr std::string_view kBlack = "#000";
constexpr std::string_view kWhite = "#fff";
constexpr std::string_view kEvolution = "#dc3545";
// The map keeps its white paper in every theme, so its text stays dark in every theme too.
constexpr std::string_view kText = "#333333";
// Used by stages() whenever the model lists no stages of its own; four names give four equal
// quarter-width columns.
const std::vector<std::string> kDefaultStages = {"Genesis", "Custom Built", "Product", "Commodity"};

// Middle makes text() move the baseline down by half the font's ascent less descent, so the line
// is centred on the given point; Alphabetic uses the point as the baseline.
enum class Baseline { Alphabetic, Middle };

// Holds one model for one build(). Each drawing method appends shapes to scene_ in the order it is
// called. Every method that reads node pixels needs positions_ filled by place_nodes() first.
class Builder {
 public:
  // The model is held by reference and must outlive the Builder; a missing `size` falls back to
  // 900 by 600.
  explicit Builder(const Model& model)
      : model_(model), width_(model.width.value_or(kDefaultWidth)), height_(model.height.value_or(kDefaultHeight)) {}

  // The calls run in a fixed order, and that order is the order shapes land in scene_.shapes.
  // Later marks such as nodes therefore come after the lines that meet them.
  Scene build() {
    // Must run first: pipelines(), links(), trends() and node() all read positions_, and pipeline
    // parents are moved here.
    place_nodes();
    // The white background rectangle is the first shape, so it sits under every mark.
    scene_.shapes.push_back(RectShape{{0, 0, width_, height_}, 0, std::string(kWhite), "none", 0});
    if (!model_.title.empty()) {
      // The title is centred in the top margin, 24 pixels down at the default padding, slightly
      // larger than the axis text.
      text(model_.title, {width_ / 2, kPadding / 2}, kAxisFontSize * 1.05, true, TextAlign::Middle, Baseline::Middle);
    }
    axes();
    stages();
    pipelines();
    links();
    trends();
    // Nodes are drawn after links and trends so their circles follow the lines that end at them.
    for (std::size_t i = 0; i < model_.nodes.size(); ++i) node(i);
    annotations();
    for (const Note& note : model_.notes) {
      text(note.text, project(note.at), 11, true, TextAlign::Start, Baseline::Alphabetic);
    }
    // Every accelerator is drawn before any deaccelerator; within each pass the model's order is
    // kept.
    for (bool accelerates : {true, false}) {
      for (const Force& force : model_.forces) {
        if (force.accelerates == accelerates) this->force(force);
      }
    }
    // Must come last, because it scans every shape already appended.
    fit();
    return std::move(scene_);
  }

 private:
  // The plotting area inside the padding on both sides, e.g. 900 - 96 = 804 at the default width.
  [[nodiscard]] double chart_width() const { return width_ - 2 * kPadding; }
  [[nodiscard]] double chart_height() const { return height_ - 2 * kPadding; }
  // Maps map percentages to pixels, flipping y so that visibility grows upward. On the default
  // canvas, (50, 50) gives x = 48 + 0.5 × 804 = 450 and y = 600 - 48 - 0.5 × 504 = 300.
  [[nodiscard]] Point project(Point percent) const {
    return {kPadding + percent.x / 100 * chart_width(), height_ - kPadding - percent.y / 100 * chart_height()};
  }

  void line(Point from, Point to, std::string_view colour, double width = 1, std::string_view dash = {}) {
    scene_.shapes.push_back(LineShape{from, to, std::string(colour), width, std::string(dash)});
  }
  void circle(Point center, double radius, std::string_view fill, double stroke_width = 1) {
    scene_.shapes.push_back(CircleShape{center, radius, std::string(fill), std::string(kBlack), stroke_width});
  }
  // Returns a reference to the shape just appended so callers can set its rotation. The reference
  // is only good until the next push onto scene_.shapes, which may reallocate.
  TextShape& text(std::string_view content, Point at, double size, bool bold, TextAlign align, Baseline baseline,
                  std::string_view colour = {}) {
    TextShape shape;
    const Label measured = measure_plain(content, size, bold);
    // The shape keeps the first run of the measured first line as its text, plus the measured
    // width; an empty measurement gives empty text.
    shape.text = measured.empty() ? std::string() : measured.lines.front().runs.front().text;
    shape.width = measured.width;
    shape.font_size = size;
    shape.bold = bold;
    shape.align = align;
    shape.colour = colour.empty() ? std::string(kText) : std::string(colour);
    shape.at = at;
    // pivot keeps the point as asked, while `at` may be moved below for a centred baseline.
    shape.pivot = at;
    // librsvg ignores dominant-baseline, so a centred line is set on a baseline worked out here.
    if (baseline == Baseline::Middle) {
      const FontMetrics metrics = font_metrics(size);
      // For a Middle baseline only y moves, by half of ascent minus descent at this font size.
      shape.at.y += (metrics.ascent - metrics.descent) / 2;
    }
    scene_.shapes.push_back(std::move(shape));
    return std::get<TextShape>(scene_.shapes.back());
  }

  // Pixel positions of every node; a pipeline's parent sits on top of its box, centred over
  // the box's children.
  void place_nodes() {
    // positions_ shares its indices with model_.nodes, and every later lookup by node index relies
    // on that.
    positions_.reserve(model_.nodes.size());
    for (const Node& node : model_.nodes) positions_.push_back(project(node.at));
    for (const Pipeline& pipeline : model_.pipelines) {
      // An empty pipeline has no children to centre over, so its parent keeps its projected
      // position.
      if (pipeline.components.empty()) continue;
      double min_x = INFINITY, max_x = -INFINITY;
      for (std::size_t child : pipeline.components) {
        min_x = std::min(min_x, positions_[child].x);
        max_x = std::max(max_x, positions_[child].x);
      }
      // The parser gives every child the parent's visibility, so any child's row serves; the last
      // one is used.
      const double y = positions_[pipeline.components.back()].y;
      const double box_top = y - kNodeRadius * 2;
      // For example, children at y = 300 with x from 200 to 400 give a box top at 288, and the
      // parent goes to (300, 286.4) with 1.6 pixels of clearance.
      positions_[pipeline.parent] = {(min_x + max_x) / 2, box_top - kSquare / 6};
    }
  }

  // The x axis runs along the bottom of the chart and the y axis up its left side, both inside the
  // padding.
  void axes() {
    const double bottom = height_ - kPadding;
    line({kPadding, bottom}, {width_ - kPadding, bottom}, kBlack);
    line({kPadding, kPadding}, {kPadding, bottom}, kBlack);
    text("Evolution", {kPadding + chart_width() / 2, height_ - kPadding / 4}, kAxisFontSize, true, TextAlign::Middle,
         Baseline::Alphabetic);
    // Drawn unrotated at x = 16 and then turned a quarter turn, so it reads bottom to top beside
    // the y axis.
    TextShape& visibility = text("Visibility", {kPadding / 3, kPadding + chart_height() / 2}, kAxisFontSize, true,
                                 TextAlign::Middle, Baseline::Alphabetic);
    visibility.rotation = -90;
  }

  void stages() {
    const std::vector<std::string>& names = model_.stages.empty() ? kDefaultStages : model_.stages;
    // Custom boundaries are used only when there is exactly one per stage name; otherwise the
    // stages share the width equally.
    const bool custom = model_.stage_boundaries.size() == names.size();
    double start = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Each end is a fraction of the chart width. With the four defaults the ends are 0.25, 0.5,
      // 0.75 and 1, so the dividers fall at x = 249, 450 and 651.
      const double end = custom ? model_.stage_boundaries[i] : double(i + 1) / double(names.size());
      const double start_x = kPadding + start * chart_width();
      const double end_x = kPadding + end * chart_width();
      // A dashed divider marks the left edge of every stage except the first, whose edge is the y
      // axis.
      if (i > 0) {
        LineShape divider{{start_x, kPadding}, {start_x, height_ - kPadding}, std::string(kBlack), 1, "5 5", 0.8};
        scene_.shapes.push_back(std::move(divider));
      }
      // Each stage name is centred in its column, 32 pixels above the bottom edge at the default
      // padding.
      text(names[i], {(start_x + end_x) / 2, height_ - kPadding / 1.5}, kAxisFontSize - 2, false, TextAlign::Middle,
           Baseline::Alphabetic);
      start = end;
    }
  }

  void pipelines() {
    std::vector<Shape> boxes;
    for (const Pipeline& pipeline : model_.pipelines) {
      if (pipeline.components.empty()) continue;
      // Children are sorted by evolution so the dotted lines join neighbours left to right. The
      // stable sort keeps the written order when two children share an evolution.
      std::vector<std::size_t> by_evolution = pipeline.components;
      std::stable_sort(by_evolution.begin(), by_evolution.end(),
                       [&](std::size_t a, std::size_t b) { return model_.nodes[a].at.x < model_.nodes[b].at.x; });
      // The box's horizontal extent is the children's pixel span, independent of the sort.
      double min_x = INFINITY, max_x = -INFINITY;
      for (std::size_t child : pipeline.components) {
        min_x = std::min(min_x, positions_[child].x);
        max_x = std::max(max_x, positions_[child].x);
      }
      const double y = positions_[pipeline.components.back()].y;
      constexpr double kBoxPadding = 15;
      // The box reaches 15 pixels past the outermost children and 12 pixels above and below their
      // row, making it 24 pixels tall with corners rounded by 4.
      boxes.push_back(RectShape{{min_x - kBoxPadding, y - kNodeRadius * 2, max_x - min_x + 2 * kBoxPadding,
                                 kNodeRadius * 4},
                                4, "none", std::string(kBlack), 1.5});
      // n children give n - 1 dotted segments, centre to centre; a single child gives none.
      for (std::size_t i = 0; i + 1 < by_evolution.size(); ++i) {
        pipeline_links_.push_back(
            LineShape{positions_[by_evolution[i]], positions_[by_evolution[i + 1]], std::string(kBlack), 1, "4 4"});
      }
    }
    // Mermaid draws every box, then every dotted line between the children.
    for (Shape& box : boxes) scene_.shapes.push_back(std::move(box));
    // The segments are moved out of pipeline_links_, so the member holds only moved-from shapes
    // afterwards.
    for (LineShape& dotted : pipeline_links_) scene_.shapes.push_back(std::move(dotted));
  }

  // Links stop at a node's rim. A pipeline parent's square uses its half-diagonal, 9.6 / √2 ≈
  // 6.79, so the line clears its corners.
  [[nodiscard]] double edge_radius(std::size_t node) const {
    return model_.nodes[node].pipeline_parent ? kSquare / std::numbers::sqrt2 : kNodeRadius;
  }

  void links() {
    // Maps each pipeline parent's node index to its pipeline so shown() can test membership.
    std::unordered_map<std::size_t, const Pipeline*> pipeline_of_parent;
    for (const Pipeline& pipeline : model_.pipelines) pipeline_of_parent[pipeline.parent] = &pipeline;
    // A link is hidden only when it runs from a child to its own pipeline's parent. Links to that
    // parent from other nodes, and links in the other direction, are still drawn.
    const auto shown = [&](const Link& link) {
      // A child's link to its own pipeline's parent is what the box already shows.
      const auto pipeline = pipeline_of_parent.find(link.to);
      return pipeline == pipeline_of_parent.end() ||
             std::find(pipeline->second->components.begin(), pipeline->second->components.end(), link.from) ==
                 pipeline->second->components.end();
    };
    for (const Link& link : model_.links) {
      if (!shown(link)) continue;
      const Point a = positions_[link.from];
      const Point b = positions_[link.to];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double distance = std::hypot(dx, dy);
      // Two nodes on one spot have no direction between them; the line stays a point.
      const double ux = distance > 0 ? dx / distance : 0, uy = distance > 0 ? dy / distance : 0;
      // Both ends are pulled in along the unit direction by each end's rim radius, so a link
      // between two plain nodes 100 pixels apart is 88 pixels long.
      LineShape shape{{a.x + ux * edge_radius(link.from), a.y + uy * edge_radius(link.from)},
                      {b.x - ux * edge_radius(link.to), b.y - uy * edge_radius(link.to)},
                      std::string(kBlack),
                      1,
                      link.dashed ? "6 6" : ""};
      // Forward puts the arrowhead at the `to` end and Backward at the `from` end; Both sets both
      // ends.
      if (link.flow == Flow::Forward || link.flow == Flow::Both) shape.end = LineEnd::FlowArrow;
      if (link.flow == Flow::Backward || link.flow == Flow::Both) shape.start = LineEnd::FlowArrow;
      scene_.shapes.push_back(std::move(shape));
      // Labelled links are remembered for a second pass. The pointers stay valid because model_ is
      // not changed while building.
      if (!link.label.empty()) labelled_.push_back(&link);
    }
    // Labels are set after every link line has been appended, so no later line is drawn over a
    // label.
    for (const Link* link : labelled_) {
      const Point a = positions_[link->from];
      const Point b = positions_[link->to];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double distance = std::hypot(dx, dy);
      constexpr double kAbove = 8;
      // The label sits 8 pixels from the midpoint, at right angles to the link. For a link drawn
      // left to right, dx > 0 and dy = 0 give (midpoint x, midpoint y - 8), just above the line.
      const Point at = distance > 0 ? Point{(a.x + b.x) / 2 + dy / distance * kAbove, (a.y + b.y) / 2 - dx / distance * kAbove}
                                    : Point{a.x, a.y - kAbove};
      // The angle follows the screen's downward y. A link pointing straight left gives 180, which
      // becomes 360; one at -135 becomes 45.
      double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
      // Text never reads upside down.
      if (angle > 90 || angle < -90) angle += 180;
      text(link->label, at, kLabelFontSize, false, TextAlign::Middle, Baseline::Middle).rotation = angle;
    }
  }

  void trends() {
    for (const Trend& trend : model_.trends) {
      // The trend starts at the node's pixel centre, which for a pipeline parent is the place set
      // by place_nodes().
      const Point origin = positions_[trend.node];
      // The target keeps the node's written visibility and takes only the new evolution.
      const Point target = project({trend.target_x, model_.nodes[trend.node].at.y});
      const double dx = target.x - origin.x, dy = target.y - origin.y;
      const double distance = std::hypot(dx, dy);
      constexpr double kShorten = kNodeRadius + 2;
      // The end is pulled back 8 pixels so the arrowhead stops short of the target. A trend 8
      // pixels long or shorter ends exactly at the target.
      const Point end = distance > kShorten ? Point{target.x - dx / distance * kShorten, target.y - dy / distance * kShorten}
                                            : target;
      LineShape shape{origin, end, std::string(kEvolution), 1, "4 4"};
      shape.end = LineEnd::TrendArrow;
      scene_.shapes.push_back(std::move(shape));
    }
  }

  // Marks are layered outward from the centre: strategy ring, inner circle or market symbol,
  // parent square, inertia bar, then label.
  void node(std::size_t index) {
    const Node& node = model_.nodes[index];
    const Point at = positions_[index];
    switch (node.strategy) {
      // A strategy is shown as a filled ring of radius 12, darkest for outsource; the plain
      // circle, when drawn, goes on top.
      case Strategy::Outsource: circle(at, kNodeRadius * 2, "#666"); break;
      case Strategy::Buy: circle(at, kNodeRadius * 2, "#ccc"); break;
      case Strategy::Build: circle(at, kNodeRadius * 2, "#eee"); break;
      case Strategy::Market: circle(at, kNodeRadius * 2, "white"); break;
      case Strategy::None: break;
    }
    // Pipeline parents get a square instead, market nodes get the triangle symbol, and anchors are
    // text only.
    if (!node.pipeline_parent && node.strategy != Strategy::Market && node.kind != NodeKind::Anchor) {
      circle(at, kNodeRadius, kWhite);
    }
    if (node.strategy == Strategy::Market) {
      // Three small circles on a triangle: the market symbol.
      constexpr double kCorner = kNodeRadius * 1.2;
      // The corners lie 7.2 pixels from the centre: one straight up, two below at 30 degrees
      // either side, giving an equilateral triangle.
      const std::array<Point, 3> corners = {Point{at.x, at.y - kCorner},
                                            Point{at.x - kCorner * std::cos(std::numbers::pi / 6), at.y + kCorner / 2},
                                            Point{at.x + kCorner * std::cos(std::numbers::pi / 6), at.y + kCorner / 2}};
      for (std::size_t i = 0; i < corners.size(); ++i) line(corners[i], corners[(i + 1) % corners.size()], kBlack);
      // The corner circles follow the edges so they cover the line ends.
      for (const Point& corner : corners) circle(corner, kNodeRadius * 0.7, "white", 2);
    }
    if (node.pipeline_parent) {
      // The square is centred on the parent's position, which place_nodes() has lifted above its
      // pipeline box.
      scene_.shapes.push_back(RectShape{{at.x - kSquare / 2, at.y - kSquare / 2, kSquare, kSquare},
                                        0,
                                        std::string(kWhite),
                                        std::string(kBlack),
                                        1});
    }
    if (node.inertia) {
      // The bar's distance clears the mark it stands beside: 21 pixels for a plain circle, 19.8
      // for a square, and 16 more when a strategy ring is drawn.
      double offset = node.pipeline_parent ? kSquare / 2 + 15 : kNodeRadius + 15;
      if (node.strategy != Strategy::None) offset += kNodeRadius + 10;
      // The bar is 6 pixels thick and as tall as the mark beside it: 12 pixels for a circle, 9.6
      // for a square.
      const double half = (node.pipeline_parent ? kSquare : kNodeRadius * 2) / 2;
      line({at.x + offset, at.y - half}, {at.x + offset, at.y + half}, kBlack, 6);
    }
    if (node.kind == NodeKind::Anchor) {
      // Anchor labels are bold, black and centred on the anchor, 3 pixels up unless `label [dx,
      // dy]` moves them.
      text(node.label, {at.x + node.label_dx.value_or(0), at.y + node.label_dy.value_or(-3)}, kLabelFontSize, true,
           TextAlign::Middle, Baseline::Middle, kBlack);
      return;
    }
    const double extra = node.strategy != Strategy::None ? 10 : 0;
    // Component labels start 8 pixels right of the centre and 8 up, or 18 and 18 when a strategy
    // ring would cover them. A given offset replaces the default on its own axis.
    text(node.label,
         {at.x + node.label_dx.value_or(kLabelOffset + extra), at.y + node.label_dy.value_or(-kLabelOffset - extra)},
         kLabelFontSize, false, TextAlign::Start, Baseline::Alphabetic);
  }

  void annotations() {
    // This returns early only when there are no annotations at all; an annotations box with no
    // annotations to list is never drawn.
    if (model_.annotations.empty()) return;
    for (const Annotation& annotation : model_.annotations) {
      const Point at = project(annotation.at);
      // Each annotation is drawn as a numbered circle of radius 10 at its own place, whether or
      // not it has text.
      scene_.shapes.push_back(CircleShape{at, 10, "white", std::string(kBlack), 1.5});
      text(std::to_string(annotation.number), at, 10, true, TextAlign::Middle, Baseline::Middle);
    }
    // The list box needs a position from `annotations [v, e]`, and only annotations with text are
    // listed.
    if (!model_.annotations_box) return;
    std::vector<const Annotation*> listed;
    for (const Annotation& annotation : model_.annotations) {
      if (!annotation.text.empty()) listed.push_back(&annotation);
    }
    if (listed.empty()) return;
    // Rows are ordered by number. The stable sort keeps written order among equal numbers.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Annotation* a, const Annotation* b) { return a->number < b->number; });
    constexpr double kBoxPadding = 10;
    constexpr double kRow = 16;
    constexpr double kFontSize = 11;
    std::vector<std::string> rows;
    double widest = 0;
    for (const Annotation* annotation : listed) {
      rows.push_back(std::to_string(annotation->number) + ". " + annotation->text);
      widest = std::max(widest, measure_plain(rows.back(), kFontSize).width);
    }
    // Mermaid adds a generous 105 pixels to the measured text.
    const double box_width = widest + 2 * kBoxPadding + 105;
    // Height is 16 pixels a row plus padding, plus half of 1.15 times the font size; three rows
    // give 48 + 20 + 6.325 = 74.325.
    const double box_height = double(rows.size()) * kRow + 2 * kBoxPadding + kFontSize * 1.15 / 2;
    Point corner = project(*model_.annotations_box);
    // The box is clamped to stay inside the padding. The outer max comes last, so a box wider than
    // the chart keeps its left edge at the padding and runs past the right one.
    corner.x = std::max(kPadding, std::min(corner.x, width_ - kPadding - box_width));
    corner.y = std::max(kPadding, std::min(corner.y, height_ - kPadding - box_height));
    scene_.shapes.push_back(RectShape{{corner.x, corner.y, box_width, box_height}, 4, "white", std::string(kBlack), 1.5});
    // Row i is centred at corner.y + 10 + 16(i + 1), so the first row sits 26 pixels below the
    // box's top.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      text(rows[i], {corner.x + kBoxPadding, corner.y + kBoxPadding + double(i + 1) * kRow}, kFontSize, false,
           TextAlign::Start, Baseline::Middle);
    }
  }

  void force(const Force& force) {
    const Point at = project(force.at);
    // An arrow 60 pixels long with a 30-pixel-thick body, a 20-pixel head and barbs 8 pixels wider
    // than the body on each side.
    constexpr double kLength = 60, kThickness = 30, kHead = 20, kBarb = 8;
    const double top = at.y - kThickness / 2, bottom = at.y + kThickness / 2;
    std::vector<Point> outline;
    // An accelerator starts at the given point and points right, with its tip at x + 60. A
    // deaccelerator spans the same 60 pixels but has its tip at the given point, pointing left.
    if (force.accelerates) {
      outline = {{at.x, top}, {at.x + kLength - kHead, top}, {at.x + kLength - kHead, top - kBarb},
                 {at.x + kLength, at.y}, {at.x + kLength - kHead, bottom + kBarb}, {at.x + kLength - kHead, bottom},
                 {at.x, bottom}};
    } else {
      outline = {{at.x + kLength, top}, {at.x + kHead, top}, {at.x + kHead, top - kBarb}, {at.x, at.y},
                 {at.x + kHead, bottom + kBarb}, {at.x + kHead, bottom}, {at.x + kLength, bottom}};
    }
    scene_.shapes.push_back(PolygonShape{std::move(outline), "white", std::string(kBlack)});
    // The name is centred under the arrow's body, 15 pixels below it.
    text(force.name, {at.x + kLength / 2, bottom + 15}, kLabelFontSize, true, TextAlign::Middle, Baseline::Alphabetic);
  }

  // The picture is the canvas, widened where text or marks run past its edges so nothing is cut.
  void fit() {
    // The bounds start as the canvas itself, so the picture is never smaller than the canvas and
    // grows only where marks spill over.
    double left = 0, top = 0, right = width_, bottom = height_;
    const auto take = [&](double x, double y) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    };
    for (const Shape& shape : scene_.shapes) {
      if (const auto* t = std::get_if<TextShape>(&shape)) {
        // Lines and rectangles are not scanned; only text, circles and polygons widen the bounds.
        if (t->rotation != 0) continue;  // rotated labels lie along lines already on the map
        // Text bounds are estimated from the measured width, one font size above the baseline and
        // 0.3 of it below.
        const double from = t->align == TextAlign::Start ? t->at.x : t->at.x - t->width / 2;
        take(from, t->at.y - t->font_size);
        take(from + t->width, t->at.y + t->font_size * 0.3);
      } else if (const auto* c = std::get_if<CircleShape>(&shape)) {
        take(c->center.x - c->radius, c->center.y - c->radius);
        take(c->center.x + c->radius, c->center.y + c->radius);
      } else if (const auto* p = std::get_if<PolygonShape>(&shape)) {
        for (const Point& point : p->points) take(point.x, point.y);
      }
    }
    // The 4-pixel margin is added only on a side that actually grew.
    constexpr double kMargin = 4;
    if (left < 0) left -= kMargin;
    if (top < 0) top -= kMargin;
    if (right > width_) right += kMargin;
    if (bottom > height_) bottom += kMargin;
    // Far-flung text (a label moved thousands of pixels, a note of thousands of characters)
    // is cut rather than stretching the picture without bound.
    left = std::max(left, -width_ / 2);
    top = std::max(top, -height_ / 2);
    right = std::min(right, width_ * 1.5);
    bottom = std::min(bottom, height_ * 1.5);
    // The origin moves the canvas right and down by however far the bounds run past its left and
    // top. Text reaching x = -30 gives left = -34, origin x = 34 and width 934.
    scene_.origin = {-left, -top};
    scene_.width = right - left;
    scene_.height = bottom - top;
  }

  // Held by reference; the Link pointers in labelled_ point into it.
  const Model& model_;
  double width_, height_;
  std::vector<Point> positions_;
  std::vector<LineShape> pipeline_links_;
  std::vector<const Link*> labelled_;
  Scene scene_;
};

}  // namespace

// The configuration is not read, and building always succeeds, so the result always holds a Scene.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& /*config*/) {
  return Builder(model).build();
}

}  // namespace quillo::mermaid::wardley
