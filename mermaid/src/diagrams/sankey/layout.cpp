// Sankey geometry as d3-sankey computes it for Mermaid: nodes justified into columns by their
// depth, stacked in proportion to their value, then relaxed six times towards the flows'
// ideal heights with collisions pushed apart.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/numbers.hpp"
#include "../source/settings.hpp"
#include "scene.hpp"

namespace quillo::mermaid::sankey {
namespace {

// d3's Tableau10 scheme, handed out to nodes in order of appearance.
constexpr std::array<std::string_view, 10> kPalette = {"#4e79a7", "#f28e2c", "#e15759", "#76b7b2", "#59a14f",
                                                       "#edc949", "#af7aa1", "#ff9da7", "#9c755f", "#bab0ab"};
// Computes sankey geometry from the model's nodes and flows. Layout scales the flow values and
// gives each node a value, a depth and a height. It places nodes in columns, stacks them in
// proportion to their value, relaxes their vertical positions over kIterations rounds, and finally
// places each flow's two ends on its nodes. run must be called once before nodes() and links() are
// read. lay_out reads the sankey settings, runs a Layout, and builds labels and colours. It then
// shifts everything so that labels reaching past the chart edges still fit, and grows the scene to
// match.
constexpr int kIterations = 6;
constexpr double kLabelGap = 6;
constexpr double kFontSize = 14;
// These bounds clamp the configured width and height in lay_out.
constexpr double kMinSide = 100;
constexpr double kMaxSide = 5000;

// value is the larger of the node's inflow and outflow sums. layer is its column number. The
// coordinates are pixels before lay_out's final shift.
struct Node {
  double value = 0;
  std::size_t depth = 0, height = 0, layer = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // Both lists hold indices into links_, and sort_links orders each one by the top of the node at
  // the far end.
  std::vector<std::size_t> sources;  // outgoing flows
  std::vector<std::size_t> targets;  // incoming flows
};

struct Link {
  std::size_t source = 0, target = 0;
  // width is value times the vertical scale ky. y0 and y1 are the centre of the band at its source
  // and at its target.
  double value = 0, width = 0, y0 = 0, y1 = 0;
};

class Layout {
 public:
  Layout(const Model& model, double width, double height, double node_width, double padding)
      : width_(width), height_(height), node_width_(node_width), padding_(padding), nodes_(model.nodes.size()) {
    // Values are scaled so the largest is 1: sums of values near the largest double stay finite,
    // and the drawing does not depend on the scale.
    double largest = 0;
    // If every value is zero or negative, largest stays 0 and every link value becomes 0.
    for (const Flow& flow : model.flows) largest = std::max(largest, flow.value);
    for (const Flow& flow : model.flows) {
      links_.push_back({flow.source, flow.target, largest > 0 ? flow.value / largest : 0});
      // A link's index is its position in links_, which matches the order of model.flows.
      nodes_[flow.source].sources.push_back(links_.size() - 1);
      nodes_[flow.target].targets.push_back(links_.size() - 1);
    }
  }

  void run() {
    for (Node& node : nodes_) {
      double out = 0, in = 0;
      for (std::size_t l : node.sources) out += links_[l].value;
      for (std::size_t l : node.targets) in += links_[l].value;
      // For example, inflows summing to 3 and outflows summing to 5 give the node a value of 5, so
      // the node is tall enough for both sides.
      node.value = std::max(out, in);
    }
    depths();
    auto columns = layers();
    std::size_t tallest = 0;
    for (const auto& column : columns) tallest = std::max(tallest, column.size());
    // Caps the padding so the gaps in the tallest column fit the height. For example, height 400
    // with 50 nodes in one column caps padding at 400/49, about 8.16.
    if (tallest > 1) padding_ = std::min(padding_, height_ / double(tallest - 1));
    initialize(columns);
    for (int i = 0; i < kIterations; ++i) {
      // alpha runs 1, 0.99, 0.9801 and so on. beta runs from 1/6 on the first round to 1 on the
      // sixth, so collisions are pushed apart harder each round.
      const double alpha = std::pow(0.99, i);
      const double beta = std::max(1 - alpha, double(i + 1) / kIterations);
      relax_right_to_left(columns, alpha, beta);
      relax_left_to_right(columns, alpha, beta);
    }
    // This must follow the last relaxation, because band positions depend on the final node tops
    // and link order.
    link_breadths();
  }

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Link>& links() const { return links_; }

 private:
  // Depth: steps from a node without inflows; height: steps to one without outflows. The
  // parser refused cycles, so both passes end within as many rounds as there are nodes.
  void depths() {
    // Works in rounds, with every node in round 0. A node reached again in a later round has its
    // step overwritten, so it ends with the length of the longest path leading to it. seen is
    // cleared each round, which lets a node appear once per round. The step bound stops the loop
    // after as many rounds as there are nodes.
    const auto walk = [&](auto next_of, auto set) {
      std::vector<std::size_t> current(nodes_.size());
      std::iota(current.begin(), current.end(), 0);
      std::vector<char> seen(nodes_.size());
      for (std::size_t step = 0; !current.empty() && step <= nodes_.size(); ++step) {
        std::vector<std::size_t> next;
        std::fill(seen.begin(), seen.end(), 0);
        for (std::size_t n : current) {
          set(nodes_[n], step);
          for (std::size_t m : next_of(n)) {
            if (!seen[m]) {
              seen[m] = 1;
              next.push_back(m);
            }
          }
        }
        current = std::move(next);
      }
    };
    // Depth follows outgoing links to their targets; height follows incoming links back to their
    // sources.
    walk([&](std::size_t n) { std::vector<std::size_t> t; for (std::size_t l : nodes_[n].sources) t.push_back(links_[l].target); return t; },
         [](Node& node, std::size_t step) { node.depth = step; });
    walk([&](std::size_t n) { std::vector<std::size_t> s; for (std::size_t l : nodes_[n].targets) s.push_back(links_[l].source); return s; },
         [](Node& node, std::size_t step) { node.height = step; });
  }

  std::vector<std::vector<std::size_t>> layers() {
    std::size_t count = 0;
    for (const Node& node : nodes_) count = std::max(count, node.depth + 1);
    // For example, width 600, node width 10 and 4 columns give a step of 590/3, about 196.67, so
    // the last column's x1 equals the width.
    const double step = count > 1 ? (width_ - node_width_) / double(count - 1) : 0;
    std::vector<std::vector<std::size_t>> columns(count);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      Node& node = nodes_[i];
      // Justified: a node without outflows goes to the last column.
      node.layer = node.sources.empty() ? count - 1 : node.depth;
      // x0 is set from layer, so when layers() then drops empty columns, x positions keep the
      // original spacing.
      node.x0 = double(node.layer) * step;
      node.x1 = node.x0 + node_width_;
      columns[node.layer].push_back(i);
    }
    // A column can end up empty when all its nodes lack outflows and moved to the last column.
    // Empty columns are dropped, so later steps never meet an empty column. Column positions no
    // longer match layer numbers after this.
    std::erase_if(columns, [](const auto& column) { return column.empty(); });
    return columns;
  }

  void initialize(std::vector<std::vector<std::size_t>>& columns) {
    // ky is pixels per unit of value. It is the smallest, over all columns, of the height left
    // after the gaps divided by the column's total. For example, height 400, padding 12 and 3
    // nodes summing to 2 give (400-24)/2 = 188.
    double ky = std::numeric_limits<double>::infinity();
    for (const auto& column : columns) {
      double sum = 0;
      for (std::size_t n : column) sum += nodes_[n].value;
      if (sum > 0) ky = std::min(ky, (height_ - double(column.size() - 1) * padding_) / sum);
    }
    // ky stays infinite when no column has a positive total, and turns negative when the gaps
    // exceed the height. In both cases it becomes 0, and every node gets zero height.
    if (!std::isfinite(ky) || ky < 0) ky = 0;
    for (auto& column : columns) {
      double y = 0;
      for (std::size_t n : column) {
        Node& node = nodes_[n];
        node.y0 = y;
        node.y1 = y + node.value * ky;
        y = node.y1 + padding_;
        for (std::size_t l : node.sources) links_[l].width = links_[l].value * ky;
      }
      // After the loop, y holds one padding too many, which +padding_ removes. The free height is
      // split into size()+1 equal gaps, and node i moves down by i+1 of them, so the column is
      // centred with equal space above and below.
      const double spread = (height_ - y + padding_) / double(column.size() + 1);
      for (std::size_t i = 0; i < column.size(); ++i) {
        nodes_[column[i]].y0 += spread * double(i + 1);
        nodes_[column[i]].y1 += spread * double(i + 1);
      }
      // target_top and source_top read these lists in order, so they must follow the far ends'
      // tops.
      for (std::size_t n : column) sort_links(nodes_[n]);
    }
  }

  void sort_links(Node& node) {
    std::stable_sort(node.sources.begin(), node.sources.end(), [&](std::size_t a, std::size_t b) {
      return nodes_[links_[a].target].y0 < nodes_[links_[b].target].y0;
    });
    std::stable_sort(node.targets.begin(), node.targets.end(), [&](std::size_t a, std::size_t b) {
      return nodes_[links_[a].source].y0 < nodes_[links_[b].source].y0;
    });
  }

  void sort_neighbours(std::size_t n) {
    for (std::size_t l : nodes_[n].targets) sort_links(nodes_[links_[l].source]);
    for (std::size_t l : nodes_[n].sources) sort_links(nodes_[links_[l].target]);
  }

  // The target.y0 that would make the flow from `source` to `target` run straight.
  double target_top(std::size_t source, std::size_t target) const {
    // Starts where this node's first outgoing band would begin if its bands were spread by
    // padding_. It steps down over the bands listed before this flow, then back up over the
    // target's incoming bands before it. For example, with source y0 100, outgoing widths 20 and
    // 30, padding 10, this flow second, and one earlier incoming band of 15 at the target: 95,
    // then 125, then 110.
    double y = nodes_[source].y0 - double(nodes_[source].sources.size() - 1) * padding_ / 2;
    for (std::size_t l : nodes_[source].sources) {
      if (links_[l].target == target) break;
      y += links_[l].width + padding_;
    }
    for (std::size_t l : nodes_[target].targets) {
      if (links_[l].source == source) break;
      y -= links_[l].width;
    }
    return y;
  }

  double source_top(std::size_t source, std::size_t target) const {
    // This mirrors target_top: it starts from the target's incoming bands and steps back over the
    // source's outgoing bands before this flow.
    double y = nodes_[target].y0 - double(nodes_[target].targets.size() - 1) * padding_ / 2;
    for (std::size_t l : nodes_[target].targets) {
      if (links_[l].source == source) break;
      y += links_[l].width + padding_;
    }
    for (std::size_t l : nodes_[source].sources) {
      if (links_[l].target == target) break;
      y -= links_[l].width;
    }
    return y;
  }

  void move(std::size_t n, double dy) {
    nodes_[n].y0 += dy;
    nodes_[n].y1 += dy;
  }

  void relax_left_to_right(std::vector<std::vector<std::size_t>>& columns, double alpha, double beta) {
    for (std::size_t c = 1; c < columns.size(); ++c) {
      for (std::size_t target : columns[c]) {
        double y = 0, w = 0;
        for (std::size_t l : nodes_[target].targets) {
          const std::size_t source = links_[l].source;
          // Each inflow is weighted by its value times the column distance, so flows from farther
          // columns pull harder.
          const double v = links_[l].value * (double(nodes_[target].layer) - double(nodes_[source].layer));
          y += target_top(source, target) * v;
          w += v;
        }
        // A node without inflows, or whose weight is not positive, stays where it is; the negated
        // test also catches NaN.
        if (!(w > 0)) continue;
        // The node moves only the fraction alpha of the way to the weighted mean.
        move(target, (y / w - nodes_[target].y0) * alpha);
        // The node has moved, so its neighbours' link lists are resorted.
        sort_neighbours(target);
      }
      by_top(columns[c]);
      resolve_collisions(columns[c], beta);
    }
  }

  void relax_right_to_left(std::vector<std::vector<std::size_t>>& columns, double alpha, double beta) {
    // With c starting at size()-1, the post-decrement test visits columns size()-2 down to 0. The
    // last column moves only in relax_left_to_right.
    for (std::size_t c = columns.size() - 1; c-- > 0;) {
      for (std::size_t source : columns[c]) {
        double y = 0, w = 0;
        for (std::size_t l : nodes_[source].sources) {
          const std::size_t target = links_[l].target;
          const double v = links_[l].value * (double(nodes_[target].layer) - double(nodes_[source].layer));
          y += source_top(source, target) * v;
          w += v;
        }
        if (!(w > 0)) continue;
        move(source, (y / w - nodes_[source].y0) * alpha);
        sort_neighbours(source);
      }
      by_top(columns[c]);
      resolve_collisions(columns[c], beta);
    }
  }

  void by_top(std::vector<std::size_t>& column) {
    // A stable sort keeps tied nodes in their earlier order, so repeated runs give the same
    // result.
    std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) { return nodes_[a].y0 < nodes_[b].y0; });
  }

  void resolve_collisions(const std::vector<std::size_t>& column, double alpha) {
    // The callers pass beta as alpha. Starting at the middle node, nodes above it are pushed up
    // and nodes below it pushed down so that neighbours stay padding_ apart. Each push moves only
    // the fraction alpha of the overlap, and overlaps under 1e-6 are ignored. The column is never
    // empty here, because layers() drops empty columns.
    const std::size_t middle = column.size() / 2;
    const auto push_up = [&](double y, std::ptrdiff_t i) {
      for (; i >= 0; --i) {
        const double dy = (nodes_[column[std::size_t(i)]].y1 - y) * alpha;
        if (dy > 1e-6) move(column[std::size_t(i)], -dy);
        y = nodes_[column[std::size_t(i)]].y0 - padding_;
      }
    };
    const auto push_down = [&](double y, std::size_t i) {
      for (; i < column.size(); ++i) {
        const double dy = (y - nodes_[column[i]].y0) * alpha;
        if (dy > 1e-6) move(column[i], dy);
        y = nodes_[column[i]].y1 + padding_;
      }
    };
    const Node& subject = nodes_[column[middle]];
    push_up(subject.y0 - padding_, std::ptrdiff_t(middle) - 1);
    push_down(subject.y1 + padding_, middle + 1);
    // Next the column is pushed up from the bottom edge and then down from the top edge, so the
    // top edge gets the last word.
    push_up(height_, std::ptrdiff_t(column.size()) - 1);
    push_down(0, 0);
  }

  void link_breadths() {
    for (const Node& node : nodes_) {
      // Bands are stacked from the node's top in the sorted link order, and each end sits at the
      // middle of its band. For example, y0 50 with outgoing widths 10 and 20 gives centres at 55
      // and 70.
      double out = node.y0, in = node.y0;
      for (std::size_t l : node.sources) {
        links_[l].y0 = out + links_[l].width / 2;
        out += links_[l].width;
      }
      for (std::size_t l : node.targets) {
        links_[l].y1 = in + links_[l].width / 2;
        in += links_[l].width;
      }
    }
  }

  double width_, height_, node_width_, padding_;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
};

// The value as Mermaid prints it: rounded to two decimals.
std::string shown_value(double value) {
  // For example, 2.346 becomes 2.35. If value*100 overflows to infinity, the unrounded value is
  // printed instead.
  const double rounded = std::round(value * 100) / 100;
  return js_number(std::isfinite(rounded) ? rounded : value);
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  // A missing setting falls back to 600 by 400, and any setting is clamped into 100 to 5000.
  const double width = std::clamp(number_setting(config, "sankey.width").value_or(600), kMinSide, kMaxSide);
  const double height = std::clamp(number_setting(config, "sankey.height").value_or(400), kMinSide, kMaxSide);
  const bool show_values = flag_setting(config, "sankey.showValues", true);
  // The node width is kept between 1 and half the width, and the padding between 0 and half the
  // height.
  const double node_width = std::clamp(number_setting(config, "sankey.nodeWidth").value_or(10), 1.0, width / 2);
  const double padding = std::clamp(number_setting(config, "sankey.nodePadding").value_or(12), 0.0, height / 2);
  const std::string prefix = text_setting(config, "sankey.prefix"), suffix = text_setting(config, "sankey.suffix");
  const std::string link_colour = text_setting(config, "sankey.linkColor", "gradient");

  // The enlarged padding also goes through the tallest-column cap in run.
  Layout layout(model, width, height, node_width, padding + (show_values ? 15 : 0));
  layout.run();

  // Node values in the units written, for the labels.
  std::vector<double> in(model.nodes.size()), out(model.nodes.size());
  // Label values add up the flows as written, not the scaled values that Layout holds.
  for (const Flow& flow : model.flows) {
    out[flow.source] += flow.value;
    in[flow.target] += flow.value;
  }
  Scene scene;
  // The bounds start at the chart's rectangle, so labels can grow the picture but never shrink it.
  double left = 0, right = width, top = 0, bottom = height;
  const FontMetrics metrics = font_metrics(kFontSize);
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const Node& node = layout.nodes()[i];
    NodeShape shape;
    shape.box = {node.x0, node.y0, node.x1 - node.x0, std::max(0.0, node.y1 - node.y0)};
    // The palette cycles by node index, so node 12 defaults to kPalette[2].
    shape.colour = colour_setting(config, "sankey.nodeColors." + model.nodes[i], kPalette[i % kPalette.size()]);
    shape.label = model.nodes[i];
    if (show_values) shape.label += " " + prefix + shown_value(std::max(in[i], out[i])) + suffix;
    // Nodes in the right half put their label to the left, ending kLabelGap before x0.
    shape.label_before = node.x0 >= width / 2;
    // Mermaid sets the baseline on the middle with values shown, 0.35em below it without.
    const double baseline = (node.y0 + node.y1) / 2 + (show_values ? 0 : 0.35 * kFontSize);
    shape.label_at = {shape.label_before ? node.x0 - kLabelGap : node.x1 + kLabelGap, baseline};
    const double label_width = measure_plain(shape.label, kFontSize).width;
    // Each label widens the bounds by its measured width on the side where it is drawn.
    left = std::min(left, shape.label_before ? shape.label_at.x - label_width : shape.label_at.x);
    right = std::max(right, shape.label_before ? shape.label_at.x : shape.label_at.x + label_width);
    top = std::min(top, baseline - metrics.ascent);
    bottom = std::max(bottom, baseline + metrics.descent);
    scene.nodes.push_back(std::move(shape));
  }
  for (const Link& link : layout.links()) {
    FlowShape flow;
    flow.from = {layout.nodes()[link.source].x1, link.y0};
    flow.to = {layout.nodes()[link.target].x0, link.y1};
    // A flow is drawn at least 1 px wide, even when its value scales to zero.
    flow.width = std::max(1.0, link.width);
    const std::string& source_colour = scene.nodes[link.source].colour;
    const std::string& target_colour = scene.nodes[link.target].colour;
    if (link_colour == "gradient") {
      flow.gradient = true;
      flow.from_colour = source_colour;
      flow.to_colour = target_colour;
    } else if (link_colour == "source") {
      flow.colour = source_colour;
    } else if (link_colour == "target") {
      flow.colour = target_colour;
    } else {
      // Any other linkColor is read as a colour through a one-entry config, with #999999 as the
      // default.
      DiagramConfig probe;
      probe.settings["c"] = link_colour;
      flow.colour = colour_setting(probe, "c", "#999999");
    }
    scene.flows.push_back(std::move(flow));
  }
  // Labels may reach past the columns: the picture grows to hold them.
  const Point shift{-left, -top};
  for (NodeShape& node : scene.nodes) {
    node.box.x += shift.x;
    node.box.y += shift.y;
    node.label_at.x += shift.x;
    node.label_at.y += shift.y;
  }
  for (FlowShape& flow : scene.flows) {
    flow.from = {flow.from.x + shift.x, flow.from.y + shift.y};
    flow.to = {flow.to.x + shift.x, flow.to.y + shift.y};
  }
  // The size spans both the chart and every label, measured after the shift.
  scene.width = right - left;
  scene.height = bottom - top;
  return scene;
}

}  // namespace quillo::mermaid::sankey
