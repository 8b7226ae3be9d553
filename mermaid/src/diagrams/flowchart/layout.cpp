// Model layout: measure labels, size shapes, hand the graph to the layout engine and place
// the results in a scene.
#include "scene.hpp"

#include <algorithm>
#include <cmath>

#include "../layout/back_arcs.hpp"
#include "../layout/curves.hpp"
#include "../layout/graph_layout.hpp"
#include "../draw/label.hpp"
#include "shapes.hpp"

namespace quillo::mermaid::flowchart {
namespace {

// Mermaid's label width before text wraps, its spacing and the margin around the drawing.
constexpr double kWrapWidth = 200;
constexpr double kNodeSpacing = 50;
constexpr double kRankSpacing = 50;
constexpr double kDiagramPadding = 8;
constexpr double kTitleFontSize = 18;
constexpr double kTitleGap = 10;
constexpr double kClusterTitlePadding = 4;
constexpr double kEdgeLabelPadding = 4;

Label measure(const Text& text, double font_size = 16) {
  return measure_label(parse_label(text.raw, text.syntax), kWrapWidth, font_size);
}

void overlay(StyleMap& style, const StyleMap& more) {
  for (const auto& [key, value] : more) style[key] = value;
}

StyleMap with_classes(StyleMap style, const std::vector<std::string>& classes, const Model& chart) {
  if (auto found = chart.class_defs.find("default"); found != chart.class_defs.end()) overlay(style, found->second);
  for (const std::string& name : classes) {
    if (auto found = chart.class_defs.find(name); found != chart.class_defs.end()) overlay(style, found->second);
  }
  return style;
}

StyleMap node_style(const Node& node, const Model& chart, const theme::Theme& theme) {
  StyleMap style{{"fill", std::string(theme.node_fill)}, {"stroke", std::string(theme.node_stroke)},
                 {"stroke-width", "1"}, {"color", std::string(theme.text)}};
  style = with_classes(std::move(style), node.classes, chart);
  overlay(style, node.style);
  return style;
}

StyleMap edge_style(const Edge& edge, std::size_t index, const Model& chart, const theme::Theme& theme) {
  StyleMap style{{"stroke", std::string(theme.line)}, {"fill", "none"},
                 {"stroke-width", edge.stroke == Stroke::Thick ? "3.5" : "1"}, {"color", std::string(theme.text)}};
  if (edge.stroke == Stroke::Dotted) style.insert_or_assign("stroke-dasharray", std::string("3"));
  overlay(style, chart.default_link_style);
  if (auto found = chart.link_styles.find(index); found != chart.link_styles.end()) overlay(style, found->second);
  style.insert_or_assign("fill", std::string("none"));
  return style;
}

StyleMap cluster_style(const Subgraph& graph, const Model& chart, const theme::Theme& theme) {
  StyleMap style{{"fill", std::string(theme.cluster_fill)}, {"stroke", std::string(theme.cluster_stroke)},
                 {"stroke-width", "1"}, {"color", std::string(theme.text)}};
  for (const std::string& name : graph.classes) {
    if (auto found = chart.class_defs.find(name); found != chart.class_defs.end()) overlay(style, found->second);
  }
  overlay(style, graph.style);
  return style;
}

// Builds the engine's graph: one box per node, an empty box for each empty subgraph, and for
// a labelled link a box for its label with the link split in two through it, the way Mermaid's
// own layout puts labels on their links.
class GraphBuilder {
 public:
  GraphBuilder(const Model& chart, const std::vector<SceneNode>& nodes, const std::vector<Label>& edge_labels,
               const std::vector<Label>& titles)
      : chart_(chart) {
    spec.direction = chart.direction;
    spec.node_separation = kNodeSpacing;
    const bool any_label = std::any_of(edge_labels.begin(), edge_labels.end(), [](const Label& l) { return !l.empty(); });
    // As in Mermaid's layout: with labels on links, ranks are half as far apart and every link
    // spans twice as many, so a label takes a rank of its own.
    spec.rank_separation = any_label ? kRankSpacing / 2 : kRankSpacing;
    rank_factor_ = any_label ? 2 : 1;
    for (std::size_t i = 0; i < chart.subgraphs.size(); ++i) {
      spec.clusters.push_back({chart.subgraphs[i].parent, titles[i].width + 2 * kClusterTitlePadding,
                               titles[i].empty() ? 0 : titles[i].height + kClusterTitlePadding, std::nullopt});
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const SceneNode& node = nodes[i];
      const ShapeSize size = shape_size(node.shape, node.label.width, node.label.height);
      spec.nodes.push_back({node.box.width, node.box.height, size.outline, chart.nodes[i].subgraph});
    }
    representatives_.assign(chart.subgraphs.size(), -1);
    for (std::size_t i = 0; i < chart.nodes.size(); ++i) {
      for (int graph = chart.nodes[i].subgraph; graph >= 0; graph = chart.subgraphs[graph].parent) {
        if (representatives_[graph] < 0) representatives_[graph] = int(i);
      }
    }
    for (std::size_t graph = 0; graph < chart.subgraphs.size(); ++graph) {
      if (representatives_[graph] >= 0) continue;
      placeholders.push_back(int(spec.nodes.size()));
      for (int g = int(graph); g >= 0 && representatives_[g] < 0; g = chart.subgraphs[g].parent) {
        representatives_[g] = int(spec.nodes.size());
      }
      spec.nodes.push_back({std::max(titles[graph].width, 20.0), 20, layout::Outline::Box, int(graph)});
    }
    own_directions();
    const std::vector<bool> backwards = back_links();
    for (std::size_t i = 0; i < chart.edges.size(); ++i) add_edge(chart.edges[i], edge_labels[i], backwards[i]);
  }

  layout::GraphSpec spec;
  std::vector<int> placeholders;
  // For each link: the engine edges it became (one, or two through its label box) and the label box.
  struct Split {
    int first = -1, second = -1, label_node = -1;
    bool reversed = false;  // laid out head to tail: the link points back up the ranks
  };
  std::vector<Split> splits;

 private:
  struct End {
    int node;
    int cluster;    // the link ends at this subgraph's border
    int container;  // innermost subgraph around the end
  };

  End end_for(const std::string& id) const {
    if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) {
      return {found->second, -1, chart_.nodes[found->second].subgraph};
    }
    const int graph = chart_.subgraph_index.find(id)->second;
    return {representatives_[graph], graph, chart_.subgraphs[graph].parent};
  }

  int common_container(int a, int b) const {
    std::vector<int> chain;
    for (int g = a; g >= 0; g = chart_.subgraphs[g].parent) chain.push_back(g);
    for (int g = b; g >= 0; g = chart_.subgraphs[g].parent) {
      if (std::find(chain.begin(), chain.end(), g) != chain.end()) return g;
    }
    return -1;
  }

  // Links that close a cycle, found by depth-first search in node order. They are handed to
  // the engine reversed, so that the engine has nothing left to reverse and a link's label box
  // always lands between its two ends.
  std::vector<bool> back_links() const {
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> out(spec.nodes.size());
    for (std::size_t i = 0; i < chart_.edges.size(); ++i) {
      const int from = end_for(chart_.edges[i].from).node, to = end_for(chart_.edges[i].to).node;
      if (from != to) out[std::size_t(from)].emplace_back(std::size_t(to), i);
    }
    return layout::back_arcs(out, chart_.edges.size());
  }

  void add_edge(const Edge& edge, const Label& label, bool reversed) {
    End from = end_for(edge.from), to = end_for(edge.to);
    Split split;
    split.reversed = reversed;
    double head = arrow_length(edge.head), tail = arrow_length(edge.tail);
    if (reversed) {
      std::swap(from, to);
      std::swap(head, tail);
    }
    const int span = edge.length * rank_factor_;
    if (label.empty()) {
      split.first = int(spec.edges.size());
      spec.edges.push_back({from.node, to.node, from.cluster, to.cluster, head, tail, true, true, span, true});
    } else {
      split.label_node = int(spec.nodes.size());
      spec.nodes.push_back({label.width + 2 * kEdgeLabelPadding, label.height, layout::Outline::Box,
                            common_container(from.container, to.container)});
      const int half = std::max(1, span / 2);
      split.first = int(spec.edges.size());
      spec.edges.push_back({from.node, split.label_node, from.cluster, -1, 0, tail, false, true, half, true});
      split.second = int(spec.edges.size());
      spec.edges.push_back({split.label_node, to.node, -1, to.cluster, head, 0, true, false, half, true});
    }
    splits.push_back(split);
  }

  // As in Mermaid, a subgraph that no link crosses is laid out on its own, in its own direction
  // or, without one, turned against the direction around it: left to right inside a top-down
  // level, top-down inside any other. A link to the subgraph itself does not cross its border.
  void own_directions() {
    const std::size_t count = chart_.subgraphs.size();
    std::vector<bool> crossed(count, false);
    std::vector<int> seen(count, -1);
    const auto container = [&](const std::string& id) {
      if (auto found = chart_.node_index.find(id); found != chart_.node_index.end()) return chart_.nodes[found->second].subgraph;
      return chart_.subgraphs[std::size_t(chart_.subgraph_index.find(id)->second)].parent;
    };
    for (std::size_t i = 0; i < chart_.edges.size(); ++i) {
      const int from = container(chart_.edges[i].from), to = container(chart_.edges[i].to);
      for (int g = from; g >= 0; g = chart_.subgraphs[std::size_t(g)].parent) seen[std::size_t(g)] = int(i);
      int common = -1;
      for (int g = to; g >= 0; g = chart_.subgraphs[std::size_t(g)].parent) {
        if (seen[std::size_t(g)] == int(i)) {
          common = g;
          break;
        }
        crossed[std::size_t(g)] = true;
      }
      for (int g = from; g >= 0 && g != common; g = chart_.subgraphs[std::size_t(g)].parent) crossed[std::size_t(g)] = true;
    }
    std::vector<Direction> level(count, chart_.direction);  // the direction each subgraph is laid out in
    for (std::size_t g = 0; g < count; ++g) {
      const int parent = chart_.subgraphs[g].parent;
      const Direction around = parent >= 0 ? level[std::size_t(parent)] : chart_.direction;
      level[g] = around;
      if (crossed[g]) continue;
      level[g] = chart_.subgraphs[g].direction.value_or(around == Direction::TopToBottom ? Direction::LeftToRight : Direction::TopToBottom);
      spec.clusters[g].own_direction = level[g];
    }
  }

  const Model& chart_;
  std::vector<int> representatives_;  // per subgraph: the node its links attach to
  int rank_factor_ = 1;
};

BezierPath reversed(BezierPath path) {
  std::reverse(path.begin(), path.end());
  return path;
}

BezierPath join(const BezierPath& first, const BezierPath& second) {
  BezierPath path = first;
  if (path.empty()) return second;
  path.insert(path.end(), second.begin() + (second.empty() ? 0 : 1), second.end());
  return path;
}

// Whether `tip` lies on the side of `box` that faces the ranks, within an arrowhead's half
// width of one of its corners.
bool at_corner(Point tip, const Box& box, bool vertical_ranks) {
  constexpr double kHalfArrow = 6;
  constexpr double kOnBorder = 1.5;
  const double along = vertical_ranks ? tip.y : tip.x, across = vertical_ranks ? tip.x : tip.y;
  const double near_side = vertical_ranks ? box.y : box.x, far_side = near_side + (vertical_ranks ? box.height : box.width);
  const double low = vertical_ranks ? box.x : box.y, high = low + (vertical_ranks ? box.width : box.height);
  const bool on_border = std::abs(along - near_side) < kOnBorder || std::abs(along - far_side) < kOnBorder;
  return on_border && (across - low < kHalfArrow || high - across < kHalfArrow);
}

Box bounds_of(const BezierPath& path) {
  double left = path.front().x, right = left, top = path.front().y, bottom = top;
  for (const Point& p : path) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  return {left, top, right - left, bottom - top};
}

bool overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether the drawn curve (or its label) passes through `area`, sampled along each segment.
bool crosses(const SceneEdge& edge, const Box& area) {
  if (!edge.label.empty()) {
    const Box label{edge.label_center.x - edge.label.width / 2, edge.label_center.y - edge.label.height / 2, edge.label.width,
                    edge.label.height};
    if (overlaps(label, area)) return true;
  }
  constexpr int kSamples = 12;
  for (std::size_t k = 0; k + 3 < edge.path.size(); k += 3) {
    const Point* s = &edge.path[k];
    for (int i = 0; i <= kSamples; ++i) {
      const double t = double(i) / kSamples, u = 1 - t;
      const Point p{u * u * u * s[0].x + 3 * u * u * t * s[1].x + 3 * u * t * t * s[2].x + t * t * t * s[3].x,
                    u * u * u * s[0].y + 3 * u * u * t * s[1].y + 3 * u * t * t * s[2].y + t * t * t * s[3].y};
      if (p.x > area.x && p.x < area.x + area.width && p.y > area.y && p.y < area.y + area.height) return true;
    }
  }
  return false;
}

// A subgraph's title sits centred at its top; when a link or a link's label runs across it
// there, the title moves along the top, nearest the middle first, to where it is clear. Returns
// the subgraphs whose title found no clear place.
std::vector<std::size_t> place_cluster_titles(Scene& scene) {
  std::vector<Box> edge_bounds;
  // Each link's reach: its curve's control points and its label.
  for (const SceneEdge& edge : scene.edges) {
    Box reach = edge.path.empty() ? Box{} : bounds_of(edge.path);
    if (!edge.label.empty()) {
      const double left = std::min(reach.x, edge.label_center.x - edge.label.width / 2);
      const double top = std::min(reach.y, edge.label_center.y - edge.label.height / 2);
      const double right = std::max(reach.x + reach.width, edge.label_center.x + edge.label.width / 2);
      const double bottom = std::max(reach.y + reach.height, edge.label_center.y + edge.label.height / 2);
      reach = {left, top, right - left, bottom - top};
    }
    edge_bounds.push_back(reach);
  }
  constexpr double kStep = 4;
  std::vector<std::size_t> covered;
  for (std::size_t c = 0; c < scene.clusters.size(); ++c) {
    SceneCluster& cluster = scene.clusters[c];
    const Box& box = cluster.box;
    const double w = cluster.title.width, h = cluster.title.height;
    const double y = box.y + kClusterTitlePadding + h / 2;
    const double margin = 2 * kClusterTitlePadding;
    cluster.title_center = {box.center_x(), y};
    if (cluster.title.empty()) continue;
    const auto clear_at = [&](double x) {
      const Box area{x - w / 2, y - h / 2, w, h};
      for (std::size_t e = 0; e < scene.edges.size(); ++e) {
        const SceneEdge& edge = scene.edges[e];
        if (edge.stroke == Stroke::Invisible || edge.path.size() < 4) continue;
        if (overlaps(edge_bounds[e], area) && crosses(edge, area)) return false;
      }
      return true;
    };
    const double reach = std::max(0.0, box.width / 2 - margin - w / 2);
    bool clear = false;
    for (double offset = 0; !clear && offset <= reach + kStep / 2; offset += kStep) {
      const double shift = std::min(offset, reach);
      for (const double x : {box.center_x() - shift, box.center_x() + shift}) {
        if (clear_at(x)) {
          cluster.title_center.x = x;
          clear = true;
          break;
        }
      }
    }
    if (!clear) covered.push_back(c);
  }
  return covered;
}

void shift(Point& p, double dx, double dy) {
  p.x += dx;
  p.y += dy;
}

// Lays the built graph out and places every node, subgraph and link of `scene` (nodes measured,
// nothing placed yet) from the result.
std::expected<Scene, ChainedError> place(Scene scene, const Model& chart, const DiagramConfig& config, const GraphBuilder& builder,
                                         const std::vector<Label>& edge_labels, const std::vector<Label>& titles,
                                         const theme::Theme& theme) {
  auto placed = layout::lay_out(builder.spec);
  if (!placed) {
    // A size refusal already says what is wrong; only the engine's failures need the context.
    if (placed.error().kind() == ErrorKind::LimitExceeded) return std::unexpected(placed.error());
    return std::unexpected(ChainedError("could not lay out the flowchart", placed.error()));
  }

  double dx = kDiagramPadding, dy = kDiagramPadding;
  double content_width = placed->width;
  if (!config.title.empty()) {
    scene.title = measure_label(parse_label(config.title, LabelSyntax::Html), 0, kTitleFontSize);
    dy += scene.title.height + kTitleGap;
    if (scene.title.width > content_width) {
      dx += (scene.title.width - content_width) / 2;
      content_width = scene.title.width;
    }
  }
  scene.width = content_width + 2 * kDiagramPadding;
  scene.height = placed->height + dy + kDiagramPadding;
  scene.title_center = {scene.width / 2, kDiagramPadding + scene.title.height / 2};

  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    Box& box = scene.nodes[i].box;
    box.x = placed->node_centers[i].x + dx - box.width / 2;
    box.y = placed->node_centers[i].y + dy - box.height / 2;
  }
  for (std::size_t i = 0; i < chart.subgraphs.size(); ++i) {
    Box box = placed->clusters[i];
    box.x += dx;
    box.y += dy;
    scene.clusters.push_back({chart.subgraphs[i].id, box, titles[i], {}, cluster_style(chart.subgraphs[i], chart, theme)});
  }
  const bool vertical_ranks = chart.direction == Direction::TopToBottom || chart.direction == Direction::BottomToTop;
  for (std::size_t i = 0; i < chart.edges.size(); ++i) {
    const Edge& edge = chart.edges[i];
    const auto& split = builder.splits[i];
    const CurveStyle curve = curve_named(!edge.curve.empty()           ? std::string_view(edge.curve)
                                         : !chart.default_curve.empty() ? std::string_view(chart.default_curve)
                                                                        : std::string_view(config.curve));
    SceneEdge drawn;
    drawn.head = edge.head;
    drawn.tail = edge.tail;
    drawn.stroke = edge.stroke;
    drawn.style = edge_style(edge, i, chart, theme);
    const auto moved = [&](BezierPath path) {
      for (Point& p : path) shift(p, dx, dy);
      return path;
    };
    const auto moved_tip = [&](std::optional<Point> tip) {
      if (tip) shift(*tip, dx, dy);
      return tip;
    };
    // The node the drawn head points into, when it is a plain box and not a subgraph's border.
    const layout::EdgeSpec& head_half = builder.spec.edges[std::size_t(split.reversed || split.second < 0 ? split.first : split.second)];
    const int head_node = split.reversed ? (head_half.tail_cluster < 0 ? head_half.tail : -1)
                                         : (head_half.head_cluster < 0 ? head_half.head : -1);
    const auto head_at_corner = [&](const std::optional<Point>& tip) {
      if (!tip || head_node < 0 || std::size_t(head_node) >= scene.nodes.size()) return false;
      const SceneNode& node = scene.nodes[std::size_t(head_node)];
      if (shape_size(node.shape, node.label.width, node.label.height).outline != layout::Outline::Box) return false;
      return at_corner(*tip, node.box, vertical_ranks);
    };
    layout::EdgeRoute first = placed->edges[split.first];
    if (split.second >= 0) {
      layout::EdgeRoute second = placed->edges[split.second];
      if (split.reversed) std::swap(first, second);
      const BezierPath to_label = moved(split.reversed ? reversed(first.path) : first.path);
      const BezierPath from_label = moved(split.reversed ? reversed(second.path) : second.path);
      drawn.tail_tip = moved_tip(split.reversed ? first.head_tip : first.tail_tip);
      drawn.head_tip = moved_tip(split.reversed ? second.tail_tip : second.head_tip);
      // Each half is smoothed on its own so the curve runs through the label's centre; the
      // corner there lies under the label.
      drawn.path = join(smooth_route(to_label, {drawn.tail_tip, std::nullopt}, vertical_ranks, curve),
                        smooth_route(from_label, {std::nullopt, drawn.head_tip, head_at_corner(drawn.head_tip)}, vertical_ranks, curve));
      drawn.label = edge_labels[i];
      drawn.label_center = placed->node_centers[split.label_node];
      shift(drawn.label_center, dx, dy);
    } else {
      drawn.tail_tip = moved_tip(split.reversed ? first.head_tip : first.tail_tip);
      drawn.head_tip = moved_tip(split.reversed ? first.tail_tip : first.head_tip);
      drawn.path = smooth_route(moved(split.reversed ? reversed(first.path) : first.path),
                                {drawn.tail_tip, drawn.head_tip, head_at_corner(drawn.head_tip)}, vertical_ranks, curve);
    }
    scene.edges.push_back(std::move(drawn));
  }
  return scene;
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& chart, const DiagramConfig& config) {
  Scene scene;
  const theme::Theme& theme = theme::find_theme(config.theme);
  scene.accessible_title = chart.accessible_title;
  scene.accessible_description = chart.accessible_description;

  for (const Node& node : chart.nodes) {
    SceneNode placed{node.id, node.shape, {}, measure(node.text), node_style(node, chart, theme)};
    const ShapeSize size = shape_size(node.shape, placed.label.width, placed.label.height);
    placed.box.width = size.width;
    placed.box.height = size.height;
    scene.nodes.push_back(std::move(placed));
  }
  std::vector<Label> edge_labels;
  for (const Edge& edge : chart.edges) edge_labels.push_back(edge.text.raw.empty() ? Label{} : measure(edge.text));
  std::vector<Label> titles;
  for (const Subgraph& graph : chart.subgraphs) titles.push_back(measure(graph.title));

  GraphBuilder builder(chart, scene.nodes, edge_labels, titles);
  auto laid = place(scene, chart, config, builder, edge_labels, titles, theme);
  if (!laid) return laid;
  const std::vector<std::size_t> covered = place_cluster_titles(*laid);
  if (covered.empty()) return laid;
  // Links run across every place a title could go: lay out once more with those subgraphs
  // wider by a title, which leaves a clear stretch of their top beside the links.
  for (const std::size_t c : covered) {
    builder.spec.clusters[c].title_width = laid->clusters[c].box.width + titles[c].width + 4 * kClusterTitlePadding;
  }
  auto wider = place(std::move(scene), chart, config, builder, edge_labels, titles, theme);
  if (!wider) return laid;
  place_cluster_titles(*wider);
  return wider;
}

}  // namespace quillo::mermaid::flowchart
