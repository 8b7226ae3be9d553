// Mind map layout: a tidy two-sided tree. The root sits in the middle; its branches are split
// between the right and the left so both sides hold about the same height, and every subtree
// keeps a band of its own, so no two nodes can overlap. Mermaid places nodes with a force
// simulation; a tidy tree reads the same way (branches fanning out from the root) and is
// deterministic and linear in the number of nodes. Sizes follow Mermaid's shapes: text wrapped
// at 200 pixels plus each shape's padding.
#include <algorithm>
#include <cmath>

#include "../draw/page.hpp"
#include "../draw/section_colours.hpp"
#include "../draw/word_wrap.hpp"
#include "scene.hpp"

namespace quillo::mermaid::mindmap {
namespace {

constexpr double kFontSize = 16;
constexpr double kWrap = 200;  // Mermaid's `mindmap.maxNodeWidth`, unless the diagram sets it
constexpr double kIconSize = 20;
constexpr double kIconGap = 6;
constexpr double kRootGap = 70;     // from the root to its children
constexpr double kLevelGap = 44;    // from a node to its children
constexpr double kSiblingGap = 14;  // between the bands of siblings
constexpr double kMargin = 10;
// Mermaid's branch colours skip the first scale colour, which the root's underline uses.
constexpr std::size_t kBranchColours = 11;

// Mermaid's stroke widths by depth: 11 from the root, 3 fewer each level, then its edge default.
double branch_width(int parent_depth) { return parent_depth <= 3 ? 11.0 - 3.0 * parent_depth : 3.0; }

NodeShape size_node(const Node& node, double wrap) {
  NodeShape shape;
  shape.shape = node.shape;
  shape.classes = node.classes;
  shape.label = measure_wrapped(node.text, node.markdown ? LabelSyntax::Markdown : LabelSyntax::Html, kFontSize, wrap);
  shape.has_icon = !node.icon.empty();
  const double text_width = shape.label.width + (shape.has_icon ? kIconSize + kIconGap : 0);
  const double text_height = std::max({shape.label.height, shape.has_icon ? kIconSize : 0.0, theme::kLineHeight});
  double width = 0, height = 0;
  switch (node.shape) {
    case Shape::Default: width = text_width + 40, height = text_height + 10; break;
    case Shape::Rect:
    case Shape::Rounded: width = text_width + 40, height = text_height + 26; break;
    case Shape::Hexagon: width = text_width + 60, height = text_height + 17; break;
    case Shape::Circle: width = height = std::max(text_width, text_height) + 20; break;
    case Shape::Cloud: width = text_width + 50, height = text_height + 40; break;
    case Shape::Bang: width = text_width + 76, height = text_height + 50; break;
  }
  shape.box = {0, 0, width, height};
  return shape;
}

class Builder {
 public:
  Builder(const Model& model, const DiagramConfig& config) : model_(model), config_(config) {}

  Scene run() {
    if (model_.nodes.empty()) {
      scene_.width = scene_.height = 2 * kMargin;
      return std::move(scene_);
    }
    const double wrap = number_setting(config_, "mindmap.maxNodeWidth", kWrap, 20, 2000);
    for (const Node& node : model_.nodes) scene_.nodes.push_back(size_node(node, wrap));
    measure_bands();
    colour();
    place_root();
    for (std::size_t i = 0; i < model_.nodes.size(); ++i) place_children(i);
    route_branches();
    fit_page();
    return std::move(scene_);
  }

 private:
  double children_span(const Node& node) const {
    double span = 0;
    for (int child : node.children) span += band_[std::size_t(child)];
    if (!node.children.empty()) span += kSiblingGap * double(node.children.size() - 1);
    return span;
  }

  // Children always come after their parent, so one backward pass sizes every subtree.
  void measure_bands() {
    band_.assign(model_.nodes.size(), 0);
    for (std::size_t i = model_.nodes.size(); i-- > 0;) {
      band_[i] = std::max(scene_.nodes[i].box.height, children_span(model_.nodes[i]));
    }
  }

  void colour() {
    side_.assign(model_.nodes.size(), 1);
    branch_.assign(model_.nodes.size(), 0);
    ConfiguredSectionColours root = root_colours(config_);
    NodeShape& root_shape = scene_.nodes.front();
    root_shape.fill = std::move(root.fill);
    root_shape.text_colour = std::move(root.label);
    root_shape.underline = std::move(root.inverse);
    for (std::size_t i = 1; i < model_.nodes.size(); ++i) {
      const Node& node = model_.nodes[i];
      const std::size_t parent = std::size_t(node.parent);
      if (parent == 0) {
        const auto& siblings = model_.nodes[0].children;
        branch_[i] = std::size_t(std::find(siblings.begin(), siblings.end(), int(i)) - siblings.begin()) % kBranchColours;
      } else {
        branch_[i] = branch_[parent];
      }
      ConfiguredSectionColours colours = section_colours(config_, branch_[i] + 1);
      scene_.nodes[i].fill = std::move(colours.fill);
      scene_.nodes[i].text_colour = std::move(colours.label);
      scene_.nodes[i].underline = std::move(colours.inverse);
    }
  }

  void place_root() {
    const Node& root = model_.nodes.front();
    center(0, {0, 0});
    // The first branches go right and the rest left, split where both sides hold about the
    // same height; the left ones in reverse, so the branches read clockwise from the top right.
    double total = 0;
    for (int child : root.children) total += band_[std::size_t(child)];
    std::size_t right_count = root.children.empty() ? 0 : 1;
    double right_height = root.children.empty() ? 0 : band_[std::size_t(root.children[0])];
    while (right_count < root.children.size()) {
      const double next = band_[std::size_t(root.children[right_count])];
      if (std::abs(total - 2 * (right_height + next)) >= std::abs(total - 2 * right_height)) break;
      right_height += next;
      ++right_count;
    }
    std::vector<int> right(root.children.begin(), root.children.begin() + long(right_count));
    std::vector<int> left(root.children.begin() + long(right_count), root.children.end());
    std::reverse(left.begin(), left.end());
    stack(0, right, 1, kRootGap);
    stack(0, left, -1, kRootGap);
  }

  void place_children(std::size_t index) {
    if (index == 0) return;
    stack(index, model_.nodes[index].children, side_[index], kLevelGap);
  }

  // Stacks `children` beside `parent` on `side` (+1 right, -1 left), centred on it.
  void stack(std::size_t parent, const std::vector<int>& children, int side, double gap) {
    if (children.empty()) return;
    const Box& p = scene_.nodes[parent].box;
    double span = 0;
    for (int child : children) span += band_[std::size_t(child)];
    span += kSiblingGap * double(children.size() - 1);
    double y = p.center_y() - span / 2;
    for (int child : children) {
      const auto c = std::size_t(child);
      side_[c] = side;
      const double width = scene_.nodes[c].box.width;
      const double x = p.center_x() + side * (p.width / 2 + gap + width / 2);
      center(c, {x, y + band_[c] / 2});
      y += band_[c] + kSiblingGap;
    }
  }

  void center(std::size_t index, Point at) {
    NodeShape& node = scene_.nodes[index];
    node.box.x = at.x - node.box.width / 2;
    node.box.y = at.y - node.box.height / 2;
  }

  void route_branches() {
    for (std::size_t i = 1; i < model_.nodes.size(); ++i) {
      const Node& node = model_.nodes[i];
      const Box& from = scene_.nodes[std::size_t(node.parent)].box;
      const Box& to = scene_.nodes[i].box;
      const Point a{from.center_x(), from.center_y()}, b{to.center_x(), to.center_y()};
      const double middle = (a.x + b.x) / 2;
      scene_.branches.push_back({{a, {middle, a.y}, {middle, b.y}, b},
                                 branch_width(model_.nodes[std::size_t(node.parent)].depth),
                                 scene_.nodes[i].fill});
    }
  }

  void fit_page() {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const NodeShape& n : scene_.nodes) {
      left = std::min(left, n.box.x);
      top = std::min(top, n.box.y);
      right = std::max(right, n.box.x + n.box.width);
      bottom = std::max(bottom, n.box.y + n.box.height);
    }
    const double dx = kMargin - left, dy = kMargin - top;
    for (NodeShape& n : scene_.nodes) {
      n.box.x += dx;
      n.box.y += dy;
      const double icon_room = n.has_icon ? kIconSize + kIconGap : 0;
      n.label_at = {n.box.center_x() + icon_room / 2, n.box.center_y()};
      n.icon_at = {n.box.center_x() - (n.label.width + icon_room) / 2 + kIconSize / 2, n.box.center_y()};
    }
    for (Branch& b : scene_.branches) {
      for (Point& p : b.path) p = {p.x + dx, p.y + dy};
    }
    scene_.width = right - left + 2 * kMargin;
    scene_.height = bottom - top + 2 * kMargin;
  }

  const Model& model_;
  const DiagramConfig& config_;
  std::vector<double> band_;        // height of each node's subtree band
  std::vector<int> side_;           // +1 right of the root, -1 left
  std::vector<std::size_t> branch_; // which of the root's branches a node belongs to
  Scene scene_;
};

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  return Builder(model, config).run();
}

}  // namespace quillo::mermaid::mindmap
