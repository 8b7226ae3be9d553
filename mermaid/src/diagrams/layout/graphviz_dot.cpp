// The Graphviz adapter: the only file that includes Graphviz headers. It runs inside the layout
// worker process only (see layout_worker.hpp).
#include "graphviz_dot.hpp"
#include "cluster_blocks.hpp"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
}

namespace quillo::mermaid::layout {
namespace {

constexpr double kPointsPerInch = 72;
// Graphviz's own messages can be long (one line per bad edge); keep enough to explain a failure.
constexpr std::size_t kMaxCapturedMessage = 4096;

// Graphviz keeps global state and is not thread-safe; the worker serves one request at a time.
std::string* captured_messages = nullptr;

int capture_message(char* message) {
  if (captured_messages != nullptr && captured_messages->size() < kMaxCapturedMessage) {
    captured_messages->append(message);
  }
  return 0;
}

// The dot layout is handed over as a built-in, so no plugin configuration file is read. One
// context serves the whole process: creating one per layout leaks a little each time.
GVC_t* graphviz_context() {
  static lt_symlist_t builtins[] = {
      {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
      {nullptr, nullptr},
  };
  static GVC_t* context = [] {
    agseterrf(capture_message);
    agseterr(AGWARN);
    return gvContextPlugins(builtins, 0);
  }();
  return context;
}

struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using GraphPtr = std::unique_ptr<Agraph_t, GraphClose>;

std::string number(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

char* text(const char* literal) { return const_cast<char*>(literal); }

const char* rank_direction(Direction direction) {
  switch (direction) {
    case Direction::TopToBottom: return "TB";
    case Direction::BottomToTop: return "BT";
    case Direction::LeftToRight: return "LR";
    case Direction::RightToLeft: return "RL";
  }
  return "TB";
}

const char* shape_name(Outline outline) {
  switch (outline) {
    case Outline::Box: return "box";
    case Outline::Ellipse: return "ellipse";
    case Outline::Diamond: return "diamond";
    case Outline::Hexagon: return "hexagon";
    case Outline::Triangle: return "triangle";
    case Outline::InvertedTriangle: return "invtriangle";
  }
  return "box";
}

struct Attempt {
  bool same_rank = true;       // honour one-rank groups
  bool cluster_clipping = true;  // end links at cluster borders (lhead/ltail)
  const char* splines = "true";
};
constexpr Attempt kAttempts[kDotAttempts] = {
    {true, true, "true"},
    {false, true, "polyline"},
    {false, false, "line"},
};

struct Attributes {
  Agsym_t *node_width, *node_height, *node_shape;
  Agsym_t *edge_dir, *edge_arrowsize, *edge_minlen, *edge_headclip, *edge_tailclip, *edge_lhead,
      *edge_ltail, *edge_constraint, *edge_arrowhead, *edge_arrowtail;
  Agsym_t *graph_label, *graph_rank;
};

Attributes declare_attributes(Agraph_t* graph, const GraphSpec& spec, const Attempt& attempt) {
  agattr(graph, AGRAPH, text("splines"), text(attempt.splines));
  agattr(graph, AGRAPH, text("rankdir"), text(rank_direction(spec.direction)));
  agattr(graph, AGRAPH, text("nodesep"), number(spec.node_separation / kPointsPerInch).data());
  agattr(graph, AGRAPH, text("ranksep"), number(spec.rank_separation / kPointsPerInch).data());
  agattr(graph, AGRAPH, text("compound"), text("true"));
  // The newer ranking keeps links between clusters pointing down the ranks.
  agattr(graph, AGRAPH, text("newrank"), text("true"));
  agattr(graph, AGRAPH, text("margin"), text("8"));
  // Bounded effort on huge graphs: network simplex and crossing minimisation stop early.
  agattr(graph, AGRAPH, text("nslimit"), text("50"));
  agattr(graph, AGRAPH, text("nslimit1"), text("50"));
  agattr(graph, AGRAPH, text("mclimit"), text(spec.nodes.size() > 500 ? "0.2" : "1"));
  agattr(graph, AGNODE, text("fixedsize"), text("true"));
  agattr(graph, AGNODE, text("label"), text(""));
  agattr(graph, AGNODE, text("margin"), text("0"));
  Attributes a{};
  a.node_width = agattr(graph, AGNODE, text("width"), text("1"));
  a.node_height = agattr(graph, AGNODE, text("height"), text("1"));
  a.node_shape = agattr(graph, AGNODE, text("shape"), text("box"));
  a.edge_dir = agattr(graph, AGEDGE, text("dir"), text("none"));
  a.edge_arrowhead = agattr(graph, AGEDGE, text("arrowhead"), text("normal"));
  a.edge_arrowtail = agattr(graph, AGEDGE, text("arrowtail"), text("normal"));
  a.edge_arrowsize = agattr(graph, AGEDGE, text("arrowsize"), text("1"));
  a.edge_minlen = agattr(graph, AGEDGE, text("minlen"), text("1"));
  a.edge_headclip = agattr(graph, AGEDGE, text("headclip"), text("true"));
  a.edge_tailclip = agattr(graph, AGEDGE, text("tailclip"), text("true"));
  a.edge_lhead = agattr(graph, AGEDGE, text("lhead"), text(""));
  a.edge_ltail = agattr(graph, AGEDGE, text("ltail"), text(""));
  a.edge_constraint = agattr(graph, AGEDGE, text("constraint"), text("true"));
  a.graph_label = agattr(graph, AGRAPH, text("label"), text(""));
  a.graph_rank = agattr(graph, AGRAPH, text("rank"), text(""));
  return a;
}

std::string cluster_name(int index) { return "cluster_" + std::to_string(index); }

// A fixed-size HTML-like label reserves exactly the title's space, whatever Graphviz's own font
// metrics would have said about the text.
void reserve_title(Agraph_t* root, Agraph_t* cluster, Agsym_t* label, const ClusterSpec& spec) {
  if (spec.title_width <= 0 || spec.title_height <= 0) return;
  std::string html = "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\"><TR><TD FIXEDSIZE=\"TRUE\" WIDTH=\"" +
                     std::to_string(int(spec.title_width + 0.999)) + "\" HEIGHT=\"" +
                     std::to_string(int(spec.title_height + 0.999)) + "\"></TD></TR></TABLE>";
  agxset(cluster, label, agstrdup_html(root, html.data()));
}

struct Built {
  std::vector<Agnode_t*> nodes;
  std::vector<Agedge_t*> edges;
  std::vector<Agraph_t*> clusters;
};

// Dot lays the graph's connected parts side by side in the order their first nodes were made,
// left to right; with sideways ranks that order runs up the page. There the parts are made last
// part first (each part's own nodes still in order), so they read top-down in source order.
std::vector<std::size_t> creation_order(const GraphSpec& spec) {
  const std::size_t count = spec.nodes.size();
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  if (spec.direction != Direction::LeftToRight && spec.direction != Direction::RightToLeft) return order;
  std::vector<std::size_t> root(count);
  for (std::size_t i = 0; i < count; ++i) root[i] = i;
  const auto find = [&](std::size_t x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  for (const EdgeSpec& edge : spec.edges) {
    if (std::size_t(edge.tail) >= count || std::size_t(edge.head) >= count) continue;
    const std::size_t a = find(std::size_t(edge.tail)), b = find(std::size_t(edge.head));
    if (a != b) root[std::max(a, b)] = std::min(a, b);  // a part is named by its first node
  }
  for (const auto& group : spec.same_rank) {
    for (std::size_t k = 1; k < group.size(); ++k) {
      if (std::size_t(group[k]) >= count || std::size_t(group[0]) >= count) continue;
      const std::size_t a = find(std::size_t(group[0])), b = find(std::size_t(group[k]));
      if (a != b) root[std::max(a, b)] = std::min(a, b);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return find(a) > find(b); });
  return order;
}

Built build(Agraph_t* graph, const GraphSpec& spec, const Attributes& a, const Attempt& attempt) {
  Built built;
  built.clusters.resize(spec.clusters.size(), nullptr);
  // Parents come before children in the list, so one pass creates every cluster.
  for (std::size_t i = 0; i < spec.clusters.size(); ++i) {
    const int parent = spec.clusters[i].parent;
    Agraph_t* owner = parent >= 0 && std::size_t(parent) < i ? built.clusters[parent] : graph;
    built.clusters[i] = agsubg(owner, cluster_name(int(i)).data(), 1);
    reserve_title(graph, built.clusters[i], a.graph_label, spec.clusters[i]);
  }
  built.nodes.assign(spec.nodes.size(), nullptr);
  for (const std::size_t i : creation_order(spec)) {
    const NodeSpec& node = spec.nodes[i];
    Agnode_t* n = agnode(graph, ("n" + std::to_string(i)).data(), 1);
    agxset(n, a.node_width, number(std::max(node.width, 1.0) / kPointsPerInch).data());
    agxset(n, a.node_height, number(std::max(node.height, 1.0) / kPointsPerInch).data());
    agxset(n, a.node_shape, text(shape_name(node.outline)));
    if (node.cluster >= 0) agsubnode(built.clusters[node.cluster], n, 1);
    built.nodes[i] = n;
  }
  for (std::size_t i = 0; attempt.same_rank && i < spec.same_rank.size(); ++i) {
    const auto& group = spec.same_rank[i];
    if (group.empty()) continue;
    const int cluster = spec.nodes[group.front()].cluster;
    Agraph_t* owner = cluster >= 0 ? built.clusters[cluster] : graph;
    Agraph_t* rank = agsubg(owner, ("rank_" + std::to_string(i)).data(), 1);
    agxset(rank, a.graph_rank, text("same"));
    for (int node : group) agsubnode(rank, built.nodes[node], 1);
  }
  built.edges.reserve(spec.edges.size());
  for (std::size_t i = 0; i < spec.edges.size(); ++i) {
    const EdgeSpec& edge = spec.edges[i];
    Agedge_t* e = agedge(graph, built.nodes[edge.tail], built.nodes[edge.head], ("e" + std::to_string(i)).data(), 1);
    const bool head = edge.head_arrow > 0, tail = edge.tail_arrow > 0;
    agxset(e, a.edge_dir, text(head && tail ? "both" : head ? "forward" : tail ? "back" : "none"));
    const double arrow = std::max(edge.head_arrow, edge.tail_arrow);
    if (arrow > 0) agxset(e, a.edge_arrowsize, number(arrow / 10).data());
    if (edge.min_length != 1) agxset(e, a.edge_minlen, std::to_string(edge.min_length).data());
    if (!edge.clip_head) agxset(e, a.edge_headclip, text("false"));
    if (!edge.clip_tail) agxset(e, a.edge_tailclip, text("false"));
    if (!edge.constraint) agxset(e, a.edge_constraint, text("false"));
    if (attempt.cluster_clipping && edge.head_cluster >= 0) agxset(e, a.edge_lhead, cluster_name(edge.head_cluster).data());
    if (attempt.cluster_clipping && edge.tail_cluster >= 0) agxset(e, a.edge_ltail, cluster_name(edge.tail_cluster).data());
    built.edges.push_back(e);
  }
  return built;
}

struct Flip {
  double left, top;
  [[nodiscard]] Point operator()(pointf p) const { return {p.x - left, top - p.y}; }
};

// Dot clips a compound edge (lhead/ltail) at the cluster's border after it has made room for
// the arrowhead, and then puts the arrow's tip next to the clipped end: the arrowhead would be
// drawn inside the cluster, over whatever sits at its border. The route is shortened here
// instead, so the tip stays on the border and the arrowhead outside it.
void keep_arrow_gap(BezierPath& path, std::optional<Point>& tip, double arrow, bool at_start) {
  if (!tip || arrow <= 0 || path.size() < 4) return;
  if (at_start) std::reverse(path.begin(), path.end());
  const std::size_t last = path.size() - 1;
  const auto gap = [&](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
  if (gap(path[last], *tip) < arrow / 2) {
    *tip = path[last];
    std::size_t from = last - 1;
    while (from > 0 && gap(path[from], path[last]) < 1e-6) --from;
    const double span = gap(path[from], path[last]);
    if (span > 1e-6) {
      const double length = std::min(arrow, span);
      const double dx = (path[last].x - path[from].x) / span * length, dy = (path[last].y - path[from].y) / span * length;
      for (std::size_t k : {last - 1, last}) path[k] = {path[k].x - dx, path[k].y - dy};
    }
  }
  if (at_start) std::reverse(path.begin(), path.end());
}

bool inside(Point p, const Box& box) {
  return p.x > box.x && p.x < box.x + box.width && p.y > box.y && p.y < box.y + box.height;
}

// Without dot's own cluster clipping (the last attempt), a route into a cluster is cut where it
// first enters the cluster's box, so it still ends at the border and not at the node inside.
// The last attempt draws straight segments, so the segments' ends trace the route exactly.
void clip_at_cluster(BezierPath& path, std::optional<Point>& tip, const Box& box, bool at_start) {
  if (path.size() < 4) return;
  if (at_start) std::reverse(path.begin(), path.end());
  const auto restore = [&] {
    if (at_start) std::reverse(path.begin(), path.end());
  };
  std::size_t outside = path.size();  // the last segment end outside the box
  for (std::size_t k = 0; k < path.size(); k += 3) {
    if (!inside(path[k], box)) outside = k;
  }
  if (outside == path.size() || outside + 3 >= path.size() || !inside(path.back(), box)) return restore();
  const Point from = path[outside], to = path[outside + 3];
  // The entering parameter of the segment against the box (Liang-Barsky).
  double enter = 0;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double edges[4][2] = {{-dx, from.x - box.x}, {dx, box.x + box.width - from.x}, {-dy, from.y - box.y}, {dy, box.y + box.height - from.y}};
  for (const auto& [p, q] : edges) {
    if (p < 0) enter = std::max(enter, q / p);
  }
  const Point border{from.x + dx * enter, from.y + dy * enter};
  path.resize(outside + 1);
  path.push_back({from.x + (border.x - from.x) / 3, from.y + (border.y - from.y) / 3});
  path.push_back({from.x + 2 * (border.x - from.x) / 3, from.y + 2 * (border.y - from.y) / 3});
  path.push_back(border);
  tip = border;
  restore();
}

GraphLayout read_back(Agraph_t* graph, const GraphSpec& spec, const Built& built, const Attempt& attempt) {
  const boxf bounds = GD_bb(graph);
  const Flip flip{bounds.LL.x, bounds.UR.y};
  GraphLayout result;
  result.width = bounds.UR.x - bounds.LL.x;
  result.height = bounds.UR.y - bounds.LL.y;
  for (Agnode_t* n : built.nodes) result.node_centers.push_back(flip(ND_coord(n)));
  for (Agraph_t* cluster : built.clusters) {
    const boxf box = GD_bb(cluster);
    const Point top_left = flip({box.LL.x, box.UR.y});
    result.clusters.push_back({top_left.x, top_left.y, box.UR.x - box.LL.x, box.UR.y - box.LL.y});
  }
  for (Agedge_t* e : built.edges) {
    EdgeRoute route;
    const splines* spline = ED_spl(e);
    if (spline != nullptr && spline->size > 0 && spline->list[0].size >= 4) {
      const bezier& curve = spline->list[0];
      for (int k = 0; k < curve.size; ++k) route.path.push_back(flip(curve.list[k]));
      if (curve.sflag) route.tail_tip = flip(curve.sp);
      if (curve.eflag) route.head_tip = flip(curve.ep);
      const EdgeSpec& asked = spec.edges[result.edges.size()];
      if (!attempt.cluster_clipping) {
        const auto cluster_box = [&](int c) { return c >= 0 && std::size_t(c) < result.clusters.size() ? &result.clusters[std::size_t(c)] : nullptr; };
        if (const Box* box = cluster_box(asked.head_cluster)) {
          if (!route.head_tip && asked.head_arrow > 0) route.head_tip = route.path.back();
          clip_at_cluster(route.path, route.head_tip, *box, false);
        }
        if (const Box* box = cluster_box(asked.tail_cluster)) {
          if (!route.tail_tip && asked.tail_arrow > 0) route.tail_tip = route.path.front();
          clip_at_cluster(route.path, route.tail_tip, *box, true);
        }
      }
      keep_arrow_gap(route.path, route.head_tip, asked.head_arrow, false);
      keep_arrow_gap(route.path, route.tail_tip, asked.tail_arrow, true);
    } else {
      const Point from = flip(ND_coord(agtail(e))), to = flip(ND_coord(aghead(e)));
      route.path = {from, from, to, to};
    }
    result.edges.push_back(std::move(route));
  }
  return result;
}


// Only Graphviz's errors explain a failure; its warnings are about what it chose to ignore.
std::string error_lines(const std::string& messages) {
  std::string errors;
  std::size_t start = 0;
  while (start < messages.size()) {
    std::size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    const std::string_view line(messages.data() + start, end - start);
    if (line.starts_with("Error") && errors.find(line) == std::string::npos) {
      if (!errors.empty()) errors += "; ";
      errors += line.substr(line.starts_with("Error: ") ? 7 : 0);
    }
    start = end + 1;
  }
  return errors;
}

std::expected<GraphLayout, std::string> attempt_layout(GVC_t* context, const GraphSpec& spec, const Attempt& attempt) {
  std::string messages;
  captured_messages = &messages;
  struct StopCapture {
    ~StopCapture() { captured_messages = nullptr; }
  } stop_capture;

  GraphPtr graph(agopen(text("diagram"), Agdirected, nullptr));
  if (!graph) return std::unexpected(std::string("Graphviz could not create a graph"));
  const Attributes attributes = declare_attributes(graph.get(), spec, attempt);
  const Built built = build(graph.get(), spec, attributes, attempt);
  agreseterrors();
  const int status = gvLayout(context, graph.get(), "dot");
  const std::string errors = error_lines(messages);
  if (status != 0 || !errors.empty()) {
    if (status == 0) gvFreeLayout(context, graph.get());
    return std::unexpected(errors.empty() ? std::string("dot failed") : errors);
  }
  GraphLayout result = read_back(graph.get(), spec, built, attempt);
  gvFreeLayout(context, graph.get());
  return result;
}

}  // namespace

std::expected<GraphLayout, std::string> run_dot(const GraphSpec& spec, int attempt) {
  GVC_t* context = graphviz_context();
  if (context == nullptr) return std::unexpected(std::string("Graphviz could not start"));
  if (attempt < 0 || attempt >= kDotAttempts) return std::unexpected(std::string("no such layout attempt"));
  const Attempt& chosen = kAttempts[attempt];
  return lay_out_with_blocks(spec, [&](const GraphSpec& graph) { return attempt_layout(context, graph, chosen); });
}

}  // namespace quillo::mermaid::layout
