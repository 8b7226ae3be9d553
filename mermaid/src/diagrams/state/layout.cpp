// States become Graphviz nodes sized from their text; composite states become clusters, with a
// nested cluster per region when `--` splits them, and transitions to a composite state end at
// its frame.
#include <algorithm>

#include "../layout/labelled_graph.hpp"
#include "../draw/markers.hpp"
#include "../draw/page.hpp"
#include "scene.hpp"

namespace quillo::mermaid::state {
namespace {

constexpr double kFont = 16;
constexpr double kLabelFont = 14;
constexpr double kPaddingX = 15;
constexpr double kPaddingY = 8;
constexpr double kMinWidth = 50;
constexpr double kPointSize = 14;
constexpr double kBarLength = 70;
constexpr double kBarThickness = 10;
constexpr double kChoiceSize = 28;
constexpr double kMargin = 8;
constexpr double kTitleFont = 18;

bool across(layout::Direction direction) {
  return direction == layout::Direction::LeftToRight || direction == layout::Direction::RightToLeft;
}

class Layout {
 public:
  Layout(const Model& model, std::string_view title) : model_(model) { scene_.title = measure_text(title, kTitleFont); }

  std::expected<Scene, ChainedError> run() {
    find_composites();
    build_nodes();
    build_edges();
    auto laid = layout::lay_out_labelled(std::move(graph_), edges_);
    if (!laid) return std::unexpected(laid.error());
    place(*laid);
    return std::move(scene_);
  }

 private:
  // A composite state is one that holds at least one other state.
  void find_composites() {
    const std::size_t count = model_.states.size();
    has_children_.assign(count, false);
    for (const State& s : model_.states) {
      if (s.parent >= 0) has_children_[std::size_t(s.parent)] = true;
    }
    cluster_of_.assign(count, -1);
    region_clusters_.resize(count);
    composite_index_.assign(count, -1);
    const std::vector<bool> crossed = crossed_composites();
    block_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) block_[i] = has_children_[i] && !crossed[i];
    // Outer composites first: Graphviz creates a cluster inside its parent's, and the SVG paints
    // an inner frame over its outer one. A state can be named before the block that nests it, so
    // the states' own order is not enough.
    std::vector<int> depth(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      for (int p = model_.states[i].parent; p >= 0; p = model_.states[std::size_t(p)].parent) ++depth[i];
    }
    std::vector<std::size_t> outer_first(count);
    for (std::size_t i = 0; i < count; ++i) outer_first[i] = i;
    std::stable_sort(outer_first.begin(), outer_first.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    for (const std::size_t i : outer_first) {
      if (!has_children_[i]) continue;
      const State& s = model_.states[i];
      CompositeShape shape;
      shape.title = measure_text(s.label, kFont);
      shape.title_height = shape.title.height + kPaddingY;
      shape.style = style_of(s);
      cluster_of_[i] = int(graph_.clusters.size());
      // Without a transition across its frame it is laid out on its own, in its own direction.
      std::optional<layout::Direction> own;
      if (!crossed[i]) own = s.direction.value_or(layout::Direction::TopToBottom);
      graph_.clusters.push_back({container(s), shape.title.width + 2 * kPaddingX, shape.title_height, own});
      if (s.regions > 1) {
        for (int r = 0; r < s.regions; ++r) {
          region_clusters_[i].push_back(int(graph_.clusters.size()));
          graph_.clusters.push_back({cluster_of_[i], 0, 0, std::nullopt});
        }
      }
      composite_index_[i] = int(scene_.composites.size());
      scene_.composites.push_back(std::move(shape));
    }
  }

  // As in Mermaid, a composite state that no transition crosses is laid out on its own, in its
  // own direction (top-down without one); a transition to the composite itself does not cross
  // its frame.
  std::vector<bool> crossed_composites() const {
    std::vector<bool> crossed(model_.states.size(), false);
    std::vector<int> seen(model_.states.size(), -1);
    const auto parent = [&](int s) { return model_.states[std::size_t(s)].parent; };
    for (std::size_t t = 0; t < model_.transitions.size(); ++t) {
      const Transition& transition = model_.transitions[t];
      for (int p = parent(transition.from); p >= 0; p = parent(p)) seen[std::size_t(p)] = int(t);
      int common = -1;
      for (int p = parent(transition.to); p >= 0; p = parent(p)) {
        if (seen[std::size_t(p)] == int(t)) {
          common = p;
          break;
        }
        crossed[std::size_t(p)] = true;
      }
      for (int p = parent(transition.from); p >= 0 && p != common; p = parent(p)) crossed[std::size_t(p)] = true;
    }
    return crossed;
  }

  // The cluster that directly holds `s`, or -1 at the top level.
  int container(const State& s) const {
    if (s.parent < 0) return -1;
    const auto& regions = region_clusters_[std::size_t(s.parent)];
    if (!regions.empty()) return regions[std::size_t(std::clamp(s.region, 0, int(regions.size()) - 1))];
    return cluster_of_[std::size_t(s.parent)];
  }

  StyleMap style_of(const State& s) const {
    StyleMap style;
    if (auto fallback = model_.class_defs.find("default"); fallback != model_.class_defs.end()) style = fallback->second;
    for (const std::string& css : s.css_classes) {
      if (auto found = model_.class_defs.find(css); found != model_.class_defs.end()) merge_style(style, found->second);
    }
    merge_style(style, s.style);
    return style;
  }

  void build_nodes() {
    const bool sideways = across(model_.direction);
    graph_.direction = model_.direction;
    graph_.node_separation = 50;
    graph_.rank_separation = 50;
    node_of_.assign(model_.states.size(), -1);
    for (std::size_t i = 0; i < model_.states.size(); ++i) {
      if (has_children_[i]) continue;
      const State& s = model_.states[i];
      StateShape shape;
      shape.kind = s.kind;
      shape.style = style_of(s);
      layout::Outline outline = layout::Outline::Box;
      switch (s.kind) {
        case StateKind::Normal:
          shape.label = measure_text(s.label, kFont);
          shape.box = {0, 0, std::max(kMinWidth, shape.label.width + 2 * kPaddingX), shape.label.height + 2 * kPaddingY};
          break;
        case StateKind::Start:
        case StateKind::End:
          shape.box = {0, 0, kPointSize, kPointSize};
          outline = layout::Outline::Ellipse;
          break;
        case StateKind::Fork:
        case StateKind::Join:
          shape.box = sideways ? Box{0, 0, kBarThickness, kBarLength} : Box{0, 0, kBarLength, kBarThickness};
          break;
        case StateKind::Choice:
          shape.box = {0, 0, kChoiceSize, kChoiceSize};
          outline = layout::Outline::Diamond;
          break;
      }
      node_of_[i] = int(graph_.nodes.size());
      graph_.nodes.push_back({shape.box.width, shape.box.height, outline, container(s)});
      state_shape_of_.push_back(int(i));
      scene_.states.push_back(std::move(shape));
    }
    // A transition into a composite state attaches to its first state inside and one out of it
    // to its last, and is clipped at the frame. Leaving from the last keeps what follows the
    // composite ranked below all of it, as a reader expects, rather than beside its start.
    entry_anchor_ = node_of_;
    exit_anchor_ = node_of_;
    for (std::size_t i = 0; i < model_.states.size(); ++i) {
      if (node_of_[i] < 0) continue;
      for (int p = model_.states[i].parent; p >= 0; p = model_.states[std::size_t(p)].parent) {
        if (entry_anchor_[std::size_t(p)] < 0) entry_anchor_[std::size_t(p)] = node_of_[i];
        exit_anchor_[std::size_t(p)] = node_of_[i];
      }
    }
    for (const Note& note : model_.notes) {
      NoteShape shape;
      shape.text = measure_text(note.text, kLabelFont);
      shape.box = {0, 0, shape.text.width + 2 * kPaddingX, shape.text.height + 2 * kPaddingY};
      const int node = int(graph_.nodes.size());
      const int target = entry_anchor_[std::size_t(note.state)];
      graph_.nodes.push_back({shape.box.width, shape.box.height, layout::Outline::Box,
                              target >= 0 ? graph_.nodes[std::size_t(target)].cluster : -1});
      if (target >= 0) graph_.same_rank.push_back(note.left ? std::vector<int>{node, target} : std::vector<int>{target, node});
      scene_.notes.push_back(std::move(shape));
    }
  }

  bool inside(int state, int composite) const {
    for (int p = state; p >= 0; p = model_.states[std::size_t(p)].parent) {
      if (p == composite) return true;
    }
    return false;
  }

  // The cluster a transition's end sits in: beside the frame it is clipped at, or around its node.
  int end_cluster(int node, int frame) const {
    return frame >= 0 ? graph_.clusters[std::size_t(frame)].parent : graph_.nodes[std::size_t(node)].cluster;
  }

  int common_cluster(int a, int b) const {
    for (int x = a; x >= 0; x = graph_.clusters[std::size_t(x)].parent) {
      for (int y = b; y >= 0; y = graph_.clusters[std::size_t(y)].parent) {
        if (x == y) return x;
      }
    }
    return -1;
  }

  void build_edges() {
    for (const Transition& t : model_.transitions) {
      TransitionShape shape;
      shape.label = measure_text(t.label, kLabelFont);
      layout::LabelledEdge edge;
      edge.edge.tail = exit_anchor_[std::size_t(t.from)];
      edge.edge.head = entry_anchor_[std::size_t(t.to)];
      edge.edge.head_arrow = arrow_length(ArrowHead::Point);
      if (edge.edge.tail < 0 || edge.edge.head < 0) {
        edge_of_.push_back(-1);
        scene_.transitions.push_back(std::move(shape));
        continue;
      }
      if (has_children_[std::size_t(t.to)] && !inside(t.from, t.to)) edge.edge.head_cluster = cluster_of_[std::size_t(t.to)];
      if (has_children_[std::size_t(t.from)] && !inside(t.to, t.from)) edge.edge.tail_cluster = cluster_of_[std::size_t(t.from)];
      // A frame laid out in place ends a rank away from the state inside it that the
      // transition attaches to: one more rank leaves room for the arrow outside the frame (a
      // label already adds one). A frame laid out as a block is an ordinary box.
      const bool through_frame = (edge.edge.tail_cluster >= 0 && !block_[std::size_t(t.from)]) ||
                                 (edge.edge.head_cluster >= 0 && !block_[std::size_t(t.to)]);
      if (through_frame && shape.label.empty()) edge.edge.min_length = 2;
      if (!shape.label.empty()) {
        edge.label_width = shape.label.width + 8;
        edge.label_height = shape.label.height;
        edge.label_cluster = common_cluster(end_cluster(edge.edge.tail, edge.edge.tail_cluster),
                                            end_cluster(edge.edge.head, edge.edge.head_cluster));
      }
      edge_of_.push_back(int(edges_.size()));
      edges_.push_back(edge);
      scene_.transitions.push_back(std::move(shape));
    }
    const std::size_t first_note = graph_.nodes.size() - model_.notes.size();
    for (std::size_t i = 0; i < model_.notes.size(); ++i) {
      const int target = entry_anchor_[std::size_t(model_.notes[i].state)];
      if (target < 0) continue;
      layout::LabelledEdge link;
      link.edge.tail = target;
      link.edge.head = int(first_note + i);
      link.edge.constraint = false;
      note_edge_.push_back({i, edges_.size()});
      edges_.push_back(link);
    }
  }

  void place(const layout::LabelledLayout& laid) {
    const double top = kMargin + (scene_.title.empty() ? 0 : scene_.title.height + kMargin);
    const auto at = [&](Point p) { return Point{p.x + kMargin, p.y + top}; };
    const auto center_box = [&](Box& box, Point center) {
      const Point c = at(center);
      box.x = c.x - box.width / 2;
      box.y = c.y - box.height / 2;
    };
    const auto frame = [&](int cluster) {
      const Box& b = laid.graph.clusters[std::size_t(cluster)];
      const Point corner = at({b.x, b.y});
      return Box{corner.x, corner.y, b.width, b.height};
    };
    for (std::size_t k = 0; k < scene_.states.size(); ++k) {
      center_box(scene_.states[k].box, laid.graph.node_centers[std::size_t(node_of_[std::size_t(state_shape_of_[k])])]);
    }
    const std::size_t first_note = laid.graph.node_centers.size() - model_.notes.size();
    for (std::size_t i = 0; i < scene_.notes.size(); ++i) center_box(scene_.notes[i].box, laid.graph.node_centers[first_note + i]);
    for (std::size_t i = 0; i < model_.states.size(); ++i) {
      if (composite_index_[i] < 0) continue;
      CompositeShape& shape = scene_.composites[std::size_t(composite_index_[i])];
      shape.box = frame(cluster_of_[i]);
      for (int region : region_clusters_[i]) shape.regions.push_back(frame(region));
    }
    for (std::size_t t = 0; t < scene_.transitions.size(); ++t) {
      if (edge_of_[t] < 0) continue;
      const layout::LabelledRoute& route = laid.edges[std::size_t(edge_of_[t])];
      for (const Point& p : route.route.path) scene_.transitions[t].path.push_back(at(p));
      if (route.label_center) scene_.transitions[t].label_center = at(*route.label_center);
    }
    for (const auto& [note, edge] : note_edge_) {
      for (const Point& p : laid.edges[edge].route.path) scene_.notes[note].link.push_back(at(p));
    }
    scene_.width = std::max(laid.graph.width, scene_.title.width) + 2 * kMargin;
    scene_.height = laid.graph.height + top + kMargin;
  }

  const Model& model_;
  Scene scene_;
  layout::GraphSpec graph_;
  std::vector<layout::LabelledEdge> edges_;
  std::vector<bool> has_children_;
  std::vector<bool> block_;                        // per state: a composite laid out on its own
  std::vector<int> cluster_of_;                    // per state: its cluster when composite
  std::vector<std::vector<int>> region_clusters_;  // per state: its region clusters
  std::vector<int> composite_index_;               // per state: index into scene_.composites
  std::vector<int> node_of_;                       // per state: its node when not composite
  std::vector<int> entry_anchor_;                  // per state: the node edges into it attach to
  std::vector<int> exit_anchor_;                   // per state: the node edges out of it leave from
  std::vector<int> state_shape_of_;                // per scene state: the model state
  std::vector<int> edge_of_;                       // per transition: its labelled edge, or -1
  std::vector<std::pair<std::size_t, std::size_t>> note_edge_;
};

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  const std::string_view title = config.title;
  return Layout(model, title).run();
}

}  // namespace quillo::mermaid::state
