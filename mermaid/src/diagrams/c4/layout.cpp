// Mermaid's C4 placement, without a graph layout: each boundary fills rows of at most
// `shapes_in_row` elements (fewer when a row would pass the boundary's width limit), its inner
// boundaries follow below in rows of `boundaries_in_row`, and relationship lines run straight
// between the shapes' outlines.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::c4 {
namespace {

// Mermaid's C4 settings.
constexpr double kShapeWidth = 216;
// The smallest height of an element box; taller text makes the box taller.
constexpr double kShapeHeight = 60;
// Gap between shapes in a row (twice this from a row's second shape on) and between rows; it is
// also added to a filled area's right and bottom edges.
constexpr double kShapeMargin = 50;
// Text wraps at kShapeWidth - 2 * kShapePadding = 176, and a box is at least its widest text plus
// this.
constexpr double kShapePadding = 20;
// Sets the page's left margin, the indent of each boundary row inside its parent and the gap
// between boundaries side by side.
constexpr double kDiagramMarginX = 50;
// Sets the page's top margin and the gap above each row of boundaries.
constexpr double kDiagramMarginY = 10;
// Added above everything only when the model or the config gives a title.
constexpr double kTitleSpace = 60;
// The width of the screen Mermaid lays out for; it decides when a row is full.
constexpr double kScreenWidth = 800;

// Smaller than Mermaid's nominal sizes, which its renders draw in a narrower face than ours.
constexpr double kLabelFont = 14;  // bold
// Font of the bracketed "[type]" line under an element's name.
constexpr double kTypeFont = 11;
constexpr double kDescriptionFont = 12;
constexpr double kBoundaryLabelFont = 16;  // bold
constexpr double kBoundaryTypeFont = 14;
constexpr double kBoundaryDescriptionFont = 12;
constexpr double kMessageFont = 12;
constexpr double kTitleFont = 16;

constexpr double kTextTop = 28;      // the name's middle below a shape's top
constexpr double kTextBottom = 25;   // a shape's bottom below its last line's middle

// The default fill and outline of an element kind, used when the element sets no colours of its
// own.
struct Palette {
  std::string_view fill, stroke;
};

// External elements get greys, internal ones blues; the return after the switch covers values
// outside the enum.
Palette palette(ElementKind kind, bool external) {
  switch (kind) {
    case ElementKind::Person: return external ? Palette{"#686868", "#8A8A8A"} : Palette{"#08427B", "#073B6F"};
    case ElementKind::System: return external ? Palette{"#999999", "#8A8A8A"} : Palette{"#1168BD", "#3C7FC0"};
    case ElementKind::Container: return external ? Palette{"#B3B3B3", "#A6A6A6"} : Palette{"#438DD5", "#3C7FC0"};
    case ElementKind::Component: return external ? Palette{"#CCCCCC", "#BFBFBF"} : Palette{"#85BBF0", "#78A8D8"};
  }
  return {"#1168BD", "#3C7FC0"};
}

// The word shown in brackets under an element's name; containers and components add ": technology"
// to it.
std::string_view type_word(ElementKind kind) {
  switch (kind) {
    case ElementKind::Person: return "Person";
    case ElementKind::System: return "Software System";
    case ElementKind::Container: return "Container";
    case ElementKind::Component: return "Component";
  }
  return "";
}

// Text as Mermaid's C4 shapes hold it: `<br>` breaks lines, and lines wrap at `wrap` when above 0.
Label text(std::string_view raw, double font, double wrap, bool bold = false, bool italic = false) {
  // Bold and italic are added to every run and never removed, so runs that are already bold stay
  // bold.
  std::vector<TextLine> lines = parse_label(raw, LabelSyntax::Html);
  for (TextLine& line : lines) {
    for (TextRun& run : line.runs) {
      run.bold = run.bold || bold;
      run.italic = run.italic || italic;
    }
  }
  // With `wrap` at 0 the lines keep their `<br>` breaks and nothing more.
  return measure_label(std::move(lines), wrap, font);
}

// Mermaid's height of a text block: a little over the font size a line.
double block_height(const Label& label) { return double(label.lines.size()) * label.font_size * 1.2; }

// Mermaid's bookkeeping of the area filled so far in one boundary.
struct Bounds {
  // The `empty` flag makes the first include set the corners, instead of taking min and max
  // against zeros.
  struct Area {
    double startx = 0, stopx = 0, starty = 0, stopy = 0;
    bool empty = true;
    void include(double x0, double x1, double y0, double y1) {
      if (empty) {
        startx = x0, stopx = x1, starty = y0, stopy = y1;
        empty = false;
        return;
      }
      startx = std::min(startx, x0), stopx = std::max(stopx, x1);
      starty = std::min(starty, y0), stopy = std::max(stopy, y1);
    }
  };
  // `data` is everything placed since the last set; `next` is the row being filled. `count` is the
  // number of shapes in that row.
  Area data, next;
  int count = 0;
  double width_limit = 0;

  void set(double x, double y) {
    // Both areas shrink to a point at (x, y) that is not empty, so later includes stretch them
    // from that corner.
    data = next = Area{x, x, y, y, false};
  }

  // Places a `width` x `height` shape after the last one, or at the start of a new row.
  Point insert(double width, double height, int shapes_in_row) {
    ++count;
    // The first shape after set starts one margin in; later ones start two margins after the row's
    // right edge. From set(50, 10), 216-wide shapes go at x=100 (ending at 316) and then x=416
    // (ending at 632).
    double x0 = next.startx == next.stopx ? next.stopx + kShapeMargin : next.stopx + 2 * kShapeMargin;
    double x1 = x0 + width;
    double y0 = next.starty + 2 * kShapeMargin;
    double y1 = y0 + height;
    // A shape wraps when it would reach the width limit or the row already has `shapes_in_row`
    // shapes. The third shape above would end at 948, past 800, so it moves to x=100, one row
    // lower.
    if (x0 >= width_limit || x1 >= width_limit || count > shapes_in_row) {
      x0 = next.startx + kShapeMargin;
      y0 = next.stopy + 2 * kShapeMargin;
      next.stopx = x1 = x0 + width;
      // The new row's top is the old row's bottom, and `count` starts again at this shape.
      next.starty = next.stopy;
      next.stopy = y1 = y0 + height;
      count = 1;
    }
    // Both areas grow, so `data` ends up holding every row and `next` the current one.
    data.include(x0, x1, y0, y1);
    next.include(x0, x1, y0, y1);
    return {x0, y0};
  }
};

// Places the whole diagram: it indexes boundaries and elements by their parent's slot, then
// recurses from the undrawn global boundary. Elements are written into the scene at their model
// index, and boundary frames are appended as each one finishes.
class Placer {
 public:
  Placer(const Model& model, Scene& scene) : model_(model), scene_(scene) {
    children_.resize(model.boundaries.size() + 1);
    elements_in_.resize(model.boundaries.size() + 1);
    // Children keep their model order, which is the order they are placed in.
    for (std::size_t i = 0; i < model.boundaries.size(); ++i) children_[slot(model.boundaries[i].parent)].push_back(int(i));
    for (std::size_t i = 0; i < model.elements.size(); ++i) elements_in_[slot(model.elements[i].boundary)].push_back(int(i));
    // Sized in advance so place_element can write each shape at its model index.
    scene_.elements.resize(model.elements.size());
  }

  void run() {
    Bounds screen;
    // The screen's area starts at the diagram margins, and its 800 width limit decides where the
    // global boundary's rows break.
    screen.set(kDiagramMarginX, kDiagramMarginY);
    screen.width_limit = kScreenWidth;
    max_x_ = kDiagramMarginX;
    max_y_ = kDiagramMarginY;
    place_boundaries(screen, {kGlobal});
  }

  double max_x() const { return max_x_; }
  double max_y() const { return max_y_; }

 private:
  static constexpr int kGlobal = -1;  // the diagram itself, a boundary that is not drawn
  // Moves boundary -1, the global one, to slot 0, and boundary i to slot i + 1.
  static std::size_t slot(int boundary) { return std::size_t(boundary + 1); }

  // Mermaid measures the whole diagram's frame as well, under the name "global".
  BoundaryShape frame_of(int boundary, double width_limit, double& height) {
    BoundaryShape frame;
    const bool global = boundary == kGlobal;
    const Boundary* b = global ? nullptr : &model_.boundaries[std::size_t(boundary)];
    TextBlock name{text(global ? "global" : b->label, kBoundaryLabelFont, width_limit, true), 0, 8, kBoundaryLabelFont * 1.2};
    // `y` is the bottom of the text so far, taken before the nudge below, so the nudge does not
    // move the following lines.
    double y = name.first_y + block_height(name.label);
    // The name sits a little lower than Mermaid's numbers say, clear of the frame's top edge.
    name.first_y += 4;
    frame.texts.push_back(std::move(name));
    const std::string type = global ? "global" : b->type;
    if (!type.empty()) {
      // The type line goes 5 below the name; a description goes 20 below whatever precedes it.
      TextBlock block{text("[" + type + "]", kBoundaryTypeFont, width_limit), 0, y + 5, kBoundaryTypeFont * 1.2};
      y = block.first_y + block_height(block.label);
      frame.texts.push_back(std::move(block));
    }
    if (!global && !b->description.empty()) {
      TextBlock block{text(b->description, kBoundaryDescriptionFont, width_limit), 0, y + 20, kBoundaryDescriptionFont * 1.2};
      y = block.first_y + block_height(block.label);
      frame.texts.push_back(std::move(block));
    }
    // The stack's height goes back through `height` so the caller can start the boundary's
    // contents below its text.
    height = y;
    if (!global) {
      frame.solid = b->deployment_node;
      // With no colours set, a frame has no fill and a #444444 outline; the global frame gets no
      // paint and is never added to the scene.
      frame.fill = b->colours.background.empty() ? "none" : b->colours.background;
      frame.stroke = b->colours.border.empty() ? "#444444" : b->colours.border;
    }
    return frame;
  }

  void place_boundaries(Bounds& parent, const std::vector<int>& boundaries) {
    Bounds current;
    // Siblings share the parent's width limit, one part per boundary in a row, but never more
    // parts than there are siblings: a limit of 800 with 2 a row gives 400 for three siblings and
    // 800 for one. The list is never empty, and parsing keeps boundaries_in_row at 1 or more.
    current.width_limit = parent.width_limit / double(std::min<std::size_t>(std::size_t(model_.boundaries_in_row), boundaries.size()));
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
      const int boundary = boundaries[i];
      double text_height = 0;
      BoundaryShape frame = frame_of(boundary, current.width_limit, text_height);
      // Every `boundaries_in_row`-th boundary starts a new row at the parent's left, below all the
      // parent has filled and below this boundary's text; the others start beside the previous
      // one, at its top.
      if (i % std::size_t(model_.boundaries_in_row) == 0) {
        current.set(parent.data.startx + kDiagramMarginX, parent.data.stopy + kDiagramMarginY + text_height);
      } else {
        // When the previous boundary has a width, the next starts one margin to its right;
        // otherwise at the same x.
        const double x = current.data.stopx != current.data.startx ? current.data.stopx + kDiagramMarginX : current.data.startx;
        current.set(x, current.data.starty);
      }
      const std::vector<int>& elements = elements_in_[slot(boundary)];
      for (int e : elements) place_element(current, e);
      // A margin on the right and the bottom separates the elements from what follows.
      if (!elements.empty()) {
        current.data.stopx += kShapeMargin;
        current.data.stopy += kShapeMargin;
      }
      // The inner boundaries are placed inside `current`, and each of them stretches
      // `current.data`, so this frame grows to hold them.
      if (!children_[slot(boundary)].empty()) place_boundaries(current, children_[slot(boundary)]);
      if (boundary != kGlobal) {
        // The frame is the area filled, once its elements and inner boundaries are all in. Its
        // texts, measured from the top, now move to the frame's centre and top.
        frame.box = {current.data.startx, current.data.starty, current.data.stopx - current.data.startx,
                     current.data.stopy - current.data.starty};
        for (TextBlock& t : frame.texts) {
          t.center_x = frame.box.center_x();
          t.first_y += frame.box.y;
        }
        // Inner boundaries are pushed before the frame that holds them, so in scene.boundaries
        // children come first.
        scene_.boundaries.push_back(std::move(frame));
      }
      // The parent's area grows to hold this boundary plus a margin, and the page's extent grows
      // with it.
      parent.data.stopy = std::max(current.data.stopy + kShapeMargin, parent.data.stopy);
      parent.data.stopx = std::max(current.data.stopx + kShapeMargin, parent.data.stopx);
      max_x_ = std::max(max_x_, parent.data.stopx);
      max_y_ = std::max(max_y_, parent.data.stopy);
    }
  }

  // Measures an element's text, sizes its box from that text and places the box in `bounds`; the
  // text offsets stay relative to the box's top until the box has a place.
  void place_element(Bounds& bounds, int index) {
    const Element& e = model_.elements[std::size_t(index)];
    ElementShape& shape = scene_.elements[std::size_t(index)];
    shape.kind = e.kind;
    shape.variant = e.variant;
    const Palette colours = palette(e.kind, e.external);
    shape.fill = e.colours.background.empty() ? std::string(colours.fill) : e.colours.background;
    shape.stroke = e.colours.border.empty() ? std::string(colours.stroke) : e.colours.border;
    shape.text_colour = e.colours.text.empty() ? "#FFFFFF" : e.colours.text;
    const double wrap = kShapeWidth - 2 * kShapePadding;
    // A person's text starts below kPersonBodyTop, clear of the head drawn above the body.
    const double top = e.kind == ElementKind::Person ? kPersonBodyTop : 0;
    TextBlock name{text(e.label, kLabelFont, wrap, true), 0, top + kTextTop, kLabelFont + 2};
    double last = name.last_y();
    double width = name.label.width;
    shape.texts.push_back(std::move(name));
    std::string type(type_word(e.kind));
    // The technology shows only for containers and components.
    if (!e.technology.empty() && e.kind != ElementKind::Person && e.kind != ElementKind::System) type += ": " + e.technology;
    TextBlock kind_line{text("[" + type + "]", kTypeFont, wrap), 0, last + 16, kTypeFont + 2};
    last = kind_line.last_y();
    width = std::max(width, kind_line.label.width);
    shape.texts.push_back(std::move(kind_line));
    if (!e.description.empty()) {
      TextBlock description{text(e.description, kDescriptionFont, wrap), 0, last + 15, kDescriptionFont + 1.5};
      last = description.last_y();
      width = std::max(width, description.label.width);
      shape.texts.push_back(std::move(description));
    }
    // A box is at least 216 by 60. Text 250 wide makes it 270 wide, and its bottom sits 25 below
    // the middle of its last line.
    shape.box.width = std::max(kShapeWidth, width + kShapePadding);
    shape.box.height = std::max(kShapeHeight, last + kTextBottom);
    const Point at = bounds.insert(shape.box.width, shape.box.height, model_.shapes_in_row);
    shape.box.x = at.x;
    shape.box.y = at.y;
    // The texts are centred on the box and moved down to it, now that it has a place.
    for (TextBlock& t : shape.texts) {
      t.center_x = shape.box.center_x();
      t.first_y += at.y;
    }
  }

  const Model& model_;
  Scene& scene_;
  std::vector<std::vector<int>> children_;     // per boundary slot: its inner boundaries
  std::vector<std::vector<int>> elements_in_;  // per boundary slot: its elements
  double max_x_ = 0, max_y_ = 0;
};

// Where the line from `box`'s centre towards `toward` leaves the box.
Point outline_point(const Box& box, Point toward) {
  // Scales the direction so it meets the nearer side first. For a 200 x 100 box centred at (0, 0)
  // and a target at (400, 100), sx = 0.25 and sy = 0.5, giving (100, 25) on the right edge. A
  // target at the centre gives the centre.
  const Point c{box.center_x(), box.center_y()};
  const double dx = toward.x - c.x, dy = toward.y - c.y;
  if (std::abs(dx) < 1e-9 && std::abs(dy) < 1e-9) return c;
  const double sx = std::abs(dx) > 1e-9 ? box.width / 2 / std::abs(dx) : INFINITY;
  const double sy = std::abs(dy) > 1e-9 ? box.height / 2 / std::abs(dy) : INFINITY;
  const double s = std::min(sx, sy);
  return {c.x + dx * s, c.y + dy * s};
}

// The outline relationships meet: a person's body, for its head stands above the box
// Mermaid aims at.
Box outline_box(const ElementShape& shape) {
  // Only people differ: the box loses the top kPersonBodyTop, so lines meet the body rather than
  // the space around the head.
  if (shape.kind != ElementKind::Person) return shape.box;
  Box body = shape.box;
  body.y += kPersonBodyTop;
  body.height -= kPersonBodyTop;
  return body;
}

}  // namespace

// The shapes are placed first, because the relationship lines run between their outlines. Then
// everything moves down by the top margin and the title space, and the page is sized from the
// placer's extent.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  Scene scene;
  Placer placer(model, scene);
  placer.run();
  std::unordered_map<std::string_view, int> by_alias;
  // emplace keeps the first index for an alias that repeats.
  for (std::size_t i = 0; i < model.elements.size(); ++i) by_alias.emplace(model.elements[i].alias, int(i));
  int number = 0;
  for (const Rel& r : model.rels) {
    const auto from = by_alias.find(r.from);
    const auto to = by_alias.find(r.to);
    // Mermaid draws relationships between elements only.
    if (from == by_alias.end() || to == by_alias.end() || from->second == to->second) continue;
    // Only relationships that are drawn are counted, so a dynamic diagram numbers its labels "1:
    // ...", "2: ..." without gaps.
    ++number;
    RelShape shape;
    const Box a = outline_box(scene.elements[std::size_t(from->second)]);
    const Box b = outline_box(scene.elements[std::size_t(to->second)]);
    shape.start = outline_point(a, {b.center_x(), b.center_y()});
    shape.end = outline_point(b, {a.center_x(), a.center_y()});
    // Only the first relationship drawn is marked straight.
    shape.straight = scene.rels.empty();
    // Back has its arrow only at the start, BiRel at both ends, and every other kind only at the
    // end.
    shape.arrow_at_end = r.kind != RelKind::Back;
    shape.arrow_at_start = r.kind == RelKind::Back || r.kind == RelKind::BiRel;
    shape.colour = r.line_colour.empty() ? "#444444" : r.line_colour;
    shape.text_colour = r.text_colour.empty() ? "#444444" : r.text_colour;
    const std::string label = model.level == Level::Dynamic ? std::to_string(number) + ": " + r.label : r.label;
    // The midpoint of the line, plus the offsets set by UpdateRelStyle.
    const double x = std::min(shape.start.x, shape.end.x) + std::abs(shape.end.x - shape.start.x) / 2 + r.offset_x;
    const double y = std::min(shape.start.y, shape.end.y) + std::abs(shape.end.y - shape.start.y) / 2 + r.offset_y;
    Label label_text = text(label, kMessageFont, 0);
    const double pitch = kMessageFont;
    // A block of lines is centred on its point, as Mermaid centres it.
    const double first = y - pitch * double(label_text.lines.empty() ? 0 : label_text.lines.size() - 1) / 2;
    shape.texts.push_back({std::move(label_text), x, first, pitch});
    // The technology goes, in italics, 17 below the midpoint, wherever the label's last line ends.
    if (!r.technology.empty()) shape.texts.push_back({text("[" + r.technology + "]", kMessageFont, 0, false, true), x, y + kMessageFont + 5, pitch});
    scene.rels.push_back(std::move(shape));
  }
  // The title takes 60 when either the diagram or the config names one.
  const double title_space = model.title.empty() && config.title.empty() ? 0 : kTitleSpace;
  const double shift_y = kDiagramMarginY + title_space;
  // Placement worked from a top at 0, so every shape, frame, line end and text moves down by the
  // same amount.
  const auto shift = [&](TextBlock& t) { t.first_y += shift_y; };
  for (ElementShape& e : scene.elements) {
    e.box.y += shift_y;
    for (TextBlock& t : e.texts) shift(t);
  }
  for (BoundaryShape& b : scene.boundaries) {
    b.box.y += shift_y;
    for (TextBlock& t : b.texts) shift(t);
  }
  for (RelShape& r : scene.rels) {
    r.start.y += shift_y;
    r.end.y += shift_y;
    for (TextBlock& t : r.texts) shift(t);
  }
  // The extents include the margin on the left and the top, which is subtracted here and then
  // added back on both sides.
  const double box_width = placer.max_x() - kDiagramMarginX;
  const double box_height = placer.max_y() - kDiagramMarginY;
  scene.width = box_width + 2 * kDiagramMarginX;
  scene.height = box_height + 2 * kDiagramMarginY + title_space;
  if (title_space > 0) {
    // Mermaid starts its title left of the middle, at a fixed distance.
    Label title = text(model.title.empty() ? config.title : model.title, kTitleFont, 0);
    // The title starts 200 left of the middle, but at 8 or more: a box 600 wide puts it at 100.
    const double left = std::max(box_width / 2 - 4 * kDiagramMarginX, 8.0);
    scene.title = {std::move(title), 0, 2 * kDiagramMarginY + shift_y - kTitleFont / 3, kTitleFont};
    scene.title.center_x = left + scene.title.label.width / 2;
    // The page widens when a long title would run past its right edge.
    scene.width = std::max(scene.width, left + scene.title.label.width + kDiagramMarginX);
  }
  return scene;
}

}  // namespace quillo::mermaid::c4
