/*
 * Turns layout requests and replies into flat byte strings and parses them back, so they can cross
 * between the caller and the layout worker process. Writer appends each value's raw in-memory
 * bytes; Reader consumes the same sequence, checking counts, enum ranges and indices as it goes.
 * Each encode function and its decode partner must list the same fields in the same order and
 * widths, so a change to one needs the same change to the other. The bytes are the host's own
 * representation of each value, so both ends must share that representation.
 */
#include "layout_wire.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quillo::mermaid::layout {
namespace {

// Writes no tags or padding, only the values themselves; lengths go out as 64-bit counts so their
// width does not depend on size_t.
class Writer {
 public:
  template <typename T>
  void put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_count(std::size_t count) { put(std::uint64_t(count)); }
  void put_text(std::string_view text) {
    put_count(text.size());
    bytes_.append(text);
  }
  void put_point(Point p) {
    put(p.x);
    put(p.y);
  }
  void put_optional_point(const std::optional<Point>& p) {
    put(std::uint8_t(p.has_value()));
    if (p) put_point(*p);
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads back what Writer wrote. After the first failure every read fails, so callers check
// `ok()` once at the end, and counts are bounded by the bytes left so nothing huge is allocated.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  template <typename T>
  T get() {
    // A short read yields a value-initialised T, zero for numbers, so parsing runs on with
    // harmless values until the final check.
    T value{};
    if (rest_.size() < sizeof value) {
      fail("the message is truncated");
      return value;
    }
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return value;
  }
  // A count of items that take at least `item_size` bytes each.
  std::size_t get_count(std::size_t item_size) {
    const auto count = get<std::uint64_t>();
    // Dividing instead of multiplying keeps count * item_size from overflowing. Example: item_size
    // 16 (a Point) with 40 bytes left allows at most 2 items, so a count of 3 fails. An item_size
    // of 0 is treated as 1.
    if (count > rest_.size() / std::max<std::size_t>(item_size, 1)) {
      fail("a count exceeds the message");
      return 0;
    }
    return std::size_t(count);
  }
  std::string get_text() {
    const std::size_t size = get_count(1);
    // get_count(1) has already bounded size by the bytes left, and after a failure it returns 0,
    // so this never runs past the end.
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return text;
  }
  Point get_point() {
    const double x = get<double>();
    return {x, get<double>()};
  }
  std::optional<Point> get_optional_point() {
    // Any nonzero flag byte counts as present.
    if (get<std::uint8_t>() == 0) return std::nullopt;
    return get_point();
  }
  // An index into a list of `size` items, or -1 when `allow_none`.
  int get_index(std::size_t size, bool allow_none) {
    const int index = get<int>();
    // Example with size 3 and allow_none: -1 passes, -2 and 3 fail. The index is returned even on
    // failure; finished() reports it.
    if ((index < 0 && !(allow_none && index == -1)) || (index >= 0 && std::size_t(index) >= size)) fail("an index is out of range");
    return index;
  }
  void fail(const char* why) {
    if (error_.empty()) error_ = why;
    // Emptying rest_ makes every later read fail as truncated, while only the first reason is
    // kept.
    rest_ = {};
  }
  // Success needs every byte consumed: trailing bytes fail with their own message.
  [[nodiscard]] bool finished() const { return error_.empty() && rest_.empty(); }
  [[nodiscard]] std::string error() const { return error_.empty() ? "the message has bytes left over" : error_; }

 private:
  std::string_view rest_;
  std::string error_;
};

}  // namespace

// Enums go out at their underlying width, and a missing own_direction is sent as the signed byte
// -1.
std::string encode_request(const GraphSpec& g, int attempt) {
  Writer w;
  w.put(attempt);
  w.put(g.direction);
  w.put(g.node_separation);
  w.put(g.rank_separation);
  w.put_count(g.clusters.size());
  for (const ClusterSpec& c : g.clusters) {
    w.put(c.parent);
    w.put(c.title_width);
    w.put(c.title_height);
    w.put(std::int8_t(c.own_direction ? int(*c.own_direction) : -1));
  }
  w.put_count(g.nodes.size());
  for (const NodeSpec& n : g.nodes) {
    w.put(n.width);
    w.put(n.height);
    w.put(n.outline);
    w.put(n.cluster);
  }
  w.put_count(g.edges.size());
  for (const EdgeSpec& e : g.edges) {
    w.put(e.tail);
    w.put(e.head);
    w.put(e.tail_cluster);
    w.put(e.head_cluster);
    w.put(e.head_arrow);
    w.put(e.tail_arrow);
    w.put(std::uint8_t(e.clip_head));
    w.put(std::uint8_t(e.clip_tail));
    w.put(e.min_length);
    w.put(std::uint8_t(e.constraint));
  }
  w.put_count(g.same_rank.size());
  for (const auto& group : g.same_rank) {
    w.put_count(group.size());
    for (int node : group) w.put(node);
  }
  return w.take();
}

std::expected<LayoutRequest, std::string> decode_request(std::string_view bytes) {
  Reader r(bytes);
  LayoutRequest request;
  GraphSpec& g = request.graph;
  request.attempt = r.get<int>();
  const auto direction = r.get<std::underlying_type_t<Direction>>();
  // The cast below still happens after a failure, but the failed Reader makes the whole request
  // rejected.
  if (direction < 0 || direction > std::underlying_type_t<Direction>(Direction::RightToLeft)) r.fail("unknown direction");
  g.direction = Direction(direction);
  g.node_separation = r.get<double>();
  g.rank_separation = r.get<double>();
  // The least a cluster can take: parent, two doubles and the direction byte, as encode_request
  // writes them.
  g.clusters.resize(r.get_count(sizeof(ClusterSpec::parent) + 2 * sizeof(double) + 1));
  for (std::size_t i = 0; i < g.clusters.size(); ++i) {
    ClusterSpec& c = g.clusters[i];
    // A parent always comes before its children.
    c.parent = r.get_index(i, true);
    c.title_width = r.get<double>();
    c.title_height = r.get<double>();
    const auto own = r.get<std::int8_t>();
    if (own < -1 || own > std::int8_t(Direction::RightToLeft)) r.fail("unknown cluster direction");
    if (own >= 0) c.own_direction = Direction(own);
  }
  // An enum class with no stated base has int as its underlying type, so outline and cluster are
  // two ints here.
  g.nodes.resize(r.get_count(2 * sizeof(double) + 2 * sizeof(int)));
  for (NodeSpec& n : g.nodes) {
    n.width = r.get<double>();
    n.height = r.get<double>();
    const auto outline = r.get<std::underlying_type_t<Outline>>();
    if (outline < 0 || outline > std::underlying_type_t<Outline>(Outline::InvertedTriangle)) r.fail("unknown outline");
    n.outline = Outline(outline);
    n.cluster = r.get_index(g.clusters.size(), true);
  }
  // Five ints (tail, head, both clusters, min_length), two doubles and three flag bytes.
  g.edges.resize(r.get_count(5 * sizeof(int) + 2 * sizeof(double) + 3));
  for (EdgeSpec& e : g.edges) {
    // Tail and head must name existing nodes; -1 is refused.
    e.tail = r.get_index(g.nodes.size(), false);
    e.head = r.get_index(g.nodes.size(), false);
    e.tail_cluster = r.get_index(g.clusters.size(), true);
    e.head_cluster = r.get_index(g.clusters.size(), true);
    e.head_arrow = r.get<double>();
    e.tail_arrow = r.get<double>();
    e.clip_head = r.get<std::uint8_t>() != 0;
    e.clip_tail = r.get<std::uint8_t>() != 0;
    e.min_length = r.get<int>();
    e.constraint = r.get<std::uint8_t>() != 0;
  }
  // Each group takes at least its own 8-byte count.
  g.same_rank.resize(r.get_count(sizeof(std::uint64_t)));
  for (auto& group : g.same_rank) {
    group.resize(r.get_count(sizeof(int)));
    for (int& node : group) node = r.get_index(g.nodes.size(), false);
  }
  if (!r.finished()) return std::unexpected("malformed layout request: " + r.error());
  return request;
}

// The leading byte tells success from failure; a failure carries only its message text.
std::string encode_reply(const std::expected<GraphLayout, std::string>& reply) {
  Writer w;
  w.put(std::uint8_t(reply.has_value()));
  if (!reply) {
    w.put_text(reply.error());
    return w.take();
  }
  const GraphLayout& l = *reply;
  w.put(l.width);
  w.put(l.height);
  w.put_count(l.node_centers.size());
  for (Point p : l.node_centers) w.put_point(p);
  w.put_count(l.edges.size());
  for (const EdgeRoute& e : l.edges) {
    w.put_count(e.path.size());
    for (Point p : e.path) w.put_point(p);
    w.put_optional_point(e.head_tip);
    w.put_optional_point(e.tail_tip);
  }
  w.put_count(l.clusters.size());
  for (const Box& b : l.clusters) {
    w.put(b.x);
    w.put(b.y);
    w.put(b.width);
    w.put(b.height);
  }
  return w.take();
}

// The outer expected reports malformed bytes; the inner one carries the worker's own layout
// failure. A default-constructed expected holds a GraphLayout, so the success branch can fill
// *reply in place.
std::expected<std::expected<GraphLayout, std::string>, std::string> decode_reply(std::string_view bytes) {
  Reader r(bytes);
  std::expected<GraphLayout, std::string> reply;
  if (r.get<std::uint8_t>() == 0) {
    reply = std::unexpected(r.get_text());
  } else {
    GraphLayout& l = *reply;
    l.width = r.get<double>();
    l.height = r.get<double>();
    l.node_centers.resize(r.get_count(2 * sizeof(double)));
    for (Point& p : l.node_centers) p = r.get_point();
    // Each route takes at least its path count and the two tip flag bytes.
    l.edges.resize(r.get_count(sizeof(std::uint64_t) + 2));
    for (EdgeRoute& e : l.edges) {
      e.path.resize(r.get_count(2 * sizeof(double)));
      for (Point& p : e.path) p = r.get_point();
      e.head_tip = r.get_optional_point();
      e.tail_tip = r.get_optional_point();
    }
    l.clusters.resize(r.get_count(4 * sizeof(double)));
    for (Box& b : l.clusters) {
      b.x = r.get<double>();
      b.y = r.get<double>();
      b.width = r.get<double>();
      b.height = r.get<double>();
    }
  }
  if (!r.finished()) return std::unexpected("malformed layout reply: " + r.error());
  return reply;
}

}  // namespace quillo::mermaid::layout
