#include "curves.hpp"

#include <algorithm>
#include <cmath>

namespace quillo::mermaid {
namespace {

Point mix(Point a, double wa, Point b, double wb, Point c = {}, double wc = 0) {
  const double total = wa + wb + wc;
  return {(a.x * wa + b.x * wb + c.x * wc) / total, (a.y * wa + b.y * wb + c.y * wc) / total};
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

void line_to(BezierPath& path, Point to) {
  const Point from = path.back();
  path.push_back(mix(from, 2, to, 1));
  path.push_back(mix(from, 1, to, 2));
  path.push_back(to);
}

// How far the segment's control points stray from its chord: a straight segment strays 0.
double bulge(const Point* segment) {
  const Point a = segment[0], b = segment[3];
  const double length = distance(a, b);
  if (length < 1e-9) return std::max(distance(a, segment[1]), distance(a, segment[2]));
  const auto off = [&](Point p) { return std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length; };
  return std::max(off(segment[1]), off(segment[2]));
}

Point segment_middle(const Point* s) { return {(s[0].x + 3 * s[1].x + 3 * s[2].x + s[3].x) / 8, (s[0].y + 3 * s[1].y + 3 * s[2].y + s[3].y) / 8}; }

// Moves `end` back towards `previous` by `length`, when there is room for it.
Point pull_back(Point end, Point previous, double length) {
  const double span = distance(previous, end);
  if (length <= 0 || span <= length) return end;
  return {end.x + (previous.x - end.x) * length / span, end.y + (previous.y - end.y) * length / span};
}

constexpr double kStraight = 2;   // px a segment may bulge and still count as straight
constexpr double kSameRank = 4;   // px apart across the ranks' axis that still count as one line

}  // namespace

BezierPath basis_curve(const std::vector<Point>& points) {
  if (points.size() < 2) return points;
  BezierPath path{points.front()};
  if (points.size() == 2) {
    line_to(path, points.back());
    return path;
  }
  line_to(path, mix(points[0], 5, points[1], 1));
  const auto segment = [&](Point p0, Point p1, Point p2) {
    path.push_back(mix(p0, 2, p1, 1));
    path.push_back(mix(p0, 1, p1, 2));
    path.push_back(mix(p0, 1, p1, 4, p2, 1));
  };
  for (std::size_t i = 2; i < points.size(); ++i) segment(points[i - 2], points[i - 1], points[i]);
  segment(points[points.size() - 2], points.back(), points.back());
  line_to(path, points.back());
  return path;
}

BezierPath smooth_route(const BezierPath& path, const EdgeEnds& ends, bool vertical_ranks) {
  if (path.size() < 4) return path;
  const Point start = ends.tail_tip.value_or(path.front());
  const Point end = ends.head_tip.value_or(path.back());
  std::vector<Point> interior;
  for (std::size_t k = 3; k + 3 < path.size(); k += 3) interior.push_back(path[k]);
  if (path.size() == 4 && bulge(path.data()) > kStraight) interior.push_back(segment_middle(path.data()));
  const double chord = distance(start, end);
  const bool straight = std::all_of(interior.begin(), interior.end(), [&](Point p) {
    return chord > 1e-9 && std::abs((end.x - start.x) * (p.y - start.y) - (end.y - start.y) * (p.x - start.x)) / chord <= kStraight;
  });
  if (straight) {
    interior.clear();
    const double across = vertical_ranks ? std::abs(end.x - start.x) : std::abs(end.y - start.y);
    const double along = vertical_ranks ? std::abs(end.y - start.y) : std::abs(end.x - start.x);
    if (across > kSameRank && along > kSameRank) {
      interior.push_back(vertical_ranks ? Point{end.x, (start.y + end.y) / 2} : Point{(start.x + end.x) / 2, end.y});
    }
  }
  std::vector<Point> guide{start};
  guide.insert(guide.end(), interior.begin(), interior.end());
  guide.push_back(end);
  std::vector<Point> points;
  for (const Point& p : guide) {
    if (points.empty() || distance(points.back(), p) > 0.5) points.push_back(p);
  }
  if (points.size() < 2) return path;
  // The arrowheads keep the gap the layout left for them, along the curve's new end directions.
  if (ends.head_tip) points.back() = pull_back(points.back(), points[points.size() - 2], distance(path.back(), *ends.head_tip));
  if (ends.tail_tip) points.front() = pull_back(points.front(), points[1], distance(path.front(), *ends.tail_tip));
  return basis_curve(points);
}

}  // namespace quillo::mermaid
