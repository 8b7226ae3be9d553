/*
 * Turns point lists into cubic Bezier paths, held as a start point followed by three points (two
 * controls, then an end) per segment, in the shapes of d3's curve styles. curve_through sends a
 * style to its builder; each builder starts at the first point and appends segments, with straight
 * pieces going through line_to. smooth_route rebuilds a layout route: it takes the route's joints
 * as guide points, straightens or bends routes that run nearly straight, draws the chosen curve
 * through them and pulls the ends back so arrowheads keep the layout's gap.
 */
#include "curves.hpp"

#include <algorithm>
#include <cmath>

namespace quillo::mermaid {
namespace {

// A weighted average of up to three points; the defaults give c no weight, so mix(a, 2, b, 1) lies
// a third of the way from a to b.
Point mix(Point a, double wa, Point b, double wb, Point c = {}, double wc = 0) {
  const double total = wa + wb + wc;
  return {(a.x * wa + b.x * wb + c.x * wc) / total, (a.y * wa + b.y * wb + c.y * wc) / total};
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A straight segment as a cubic whose controls sit at one and two thirds of the way; the path must
// already hold a point.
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
  // With start and end together, distance from the start is used instead, so a loop back to its
  // start still counts as bent.
  if (length < 1e-9) return std::max(distance(a, segment[1]), distance(a, segment[2]));
  // Perpendicular distance from the chord: the cross product divided by the chord's length.
  const auto off = [&](Point p) { return std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length; };
  return std::max(off(segment[1]), off(segment[2]));
}

// The cubic's point at t = 1/2, (p0 + 3·p1 + 3·p2 + p3) / 8.
Point segment_middle(const Point* s) { return {(s[0].x + 3 * s[1].x + 3 * s[2].x + s[3].x) / 8, (s[0].y + 3 * s[1].y + 3 * s[2].y + s[3].y) / 8}; }

// Moves `end` back towards `previous` by `length`, when there is room for it.
Point pull_back(Point end, Point previous, double length) {
  const double span = distance(previous, end);
  // Example: end (10, 0), previous (0, 0), length 3 gives (7, 0); with a span of 3 or less the end
  // stays put.
  if (length <= 0 || span <= length) return end;
  return {end.x + (previous.x - end.x) * length / span, end.y + (previous.y - end.y) * length / span};
}

BezierPath polyline(const std::vector<Point>& points) {
  BezierPath path{points.front()};
  for (std::size_t i = 1; i < points.size(); ++i) line_to(path, points[i]);
  return path;
}

// Straight lines with each corner cut by a quarter circle-like bend of up to 5 px.
BezierPath rounded(const std::vector<Point>& points) {
  constexpr double kRadius = 5;
  BezierPath path{points.front()};
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Point corner = points[i], before = points[i - 1], after = points[i + 1];
    // The cut is capped at half of each neighbouring leg so cuts at adjacent corners never
    // overlap: legs of 6 and 20 px give r = 3.
    const double r = std::min({kRadius, distance(before, corner) / 2, distance(corner, after) / 2});
    const Point in = pull_back(corner, before, r), out = pull_back(corner, after, r);
    line_to(path, in);
    // Both controls lie two thirds of the way towards the corner, so the bend hugs the corner.
    path.push_back(mix(in, 1, corner, 2));
    path.push_back(mix(out, 1, corner, 2));
    path.push_back(out);
  }
  line_to(path, points.back());
  return path;
}

// d3's step curves: `at` 0 turns at the start point's x... at the end's, 1 at the end's y... at the start's.
BezierPath steps(const std::vector<Point>& points, double at) {
  BezierPath path{points.front()};
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point from = points[i - 1], to = points[i];
    // At 0 the path moves along y first, at 1 along x first; in between it turns at the fraction
    // `at` of the way across x, so step (0.5) turns halfway.
    if (at <= 0) {
      line_to(path, {from.x, to.y});
    } else if (at >= 1) {
      line_to(path, {to.x, from.y});
    } else {
      const double x = from.x + (to.x - from.x) * at;
      line_to(path, {x, from.y});
      line_to(path, {x, to.y});
    }
    line_to(path, to);
  }
  return path;
}

// d3's bump curves: each piece leaves and enters along the x axis (or the y axis).
BezierPath bumps(const std::vector<Point>& points, bool vertical) {
  BezierPath path{points.front()};
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point from = points[i - 1], to = points[i];
    if (vertical) {
      const double y = (from.y + to.y) / 2;
      // Both controls share the midpoint coordinate, so each piece leaves and enters along the
      // chosen axis.
      path.insert(path.end(), {{from.x, y}, {to.x, y}, to});
    } else {
      const double x = (from.x + to.x) / 2;
      path.insert(path.end(), {{x, from.y}, {x, to.y}, to});
    }
  }
  return path;
}

// d3's cardinal curve at tension 0, which is also the uniform Catmull-Rom spline.
BezierPath cardinal(const std::vector<Point>& points) {
  const std::size_t n = points.size();
  // Indices out of range clamp to the first or last point, so end segments use their own endpoint
  // as the missing neighbour.
  const auto at = [&](std::ptrdiff_t i) { return points[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1))]; };
  BezierPath path{points.front()};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto k = std::ptrdiff_t(i);
    const Point p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    // Catmull-Rom to Bezier: controls at p1 + (p2 - p0)/6 and p2 - (p3 - p1)/6.
    path.push_back({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6});
    path.push_back({p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
    path.push_back(p2);
  }
  return path;
}

// d3's natural cubic spline: second derivatives zero at both ends, solved per axis.
std::pair<std::vector<double>, std::vector<double>> natural_controls(const std::vector<double>& x) {
  // One segment per pair of points; the tridiagonal system for the first controls is solved by
  // forward elimination then back substitution, leaving first controls in a and second controls in
  // b. Needs three or more points, which natural ensures.
  const std::size_t n = x.size() - 1;
  std::vector<double> a(n), b(n), r(n);
  a[0] = 0, b[0] = 2, r[0] = x[0] + 2 * x[1];
  for (std::size_t i = 1; i + 1 < n; ++i) a[i] = 1, b[i] = 4, r[i] = 4 * x[i] + 2 * x[i + 1];
  a[n - 1] = 2, b[n - 1] = 7, r[n - 1] = 8 * x[n - 1] + x[n];
  for (std::size_t i = 1; i < n; ++i) {
    const double m = a[i] / b[i - 1];
    b[i] -= m;
    r[i] -= m * r[i - 1];
  }
  a[n - 1] = r[n - 1] / b[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) a[i] = (r[i] - a[i + 1]) / b[i];
  b[n - 1] = (x[n] + a[n - 1]) / 2;
  // Each inner second control mirrors the next segment's first control about the joint, so slopes
  // match there; the last one lies midway between the end and its first control.
  for (std::size_t i = 0; i + 1 < n; ++i) b[i] = 2 * x[i + 1] - a[i + 1];
  return {a, b};
}

BezierPath natural(const std::vector<Point>& points) {
  if (points.size() == 2) return polyline(points);
  std::vector<double> xs, ys;
  for (const Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
  const auto [ax, bx] = natural_controls(xs);
  const auto [ay, by] = natural_controls(ys);
  BezierPath path{points.front()};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) path.insert(path.end(), {{ax[i], ay[i]}, {bx[i], by[i]}, points[i + 1]});
  return path;
}

// d3's monotone curve in x (or in y): a cubic Hermite spline that never overshoots its points.
BezierPath monotone(std::vector<Point> points, bool in_y) {
  if (in_y) {
    // Swapping axes lets the x-monotone code handle y; the result is swapped back at the end.
    for (Point& p : points) std::swap(p.x, p.y);
  }
  const auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
  const auto slope_between = [](Point a, Point b) { return b.x != a.x ? (b.y - a.y) / (b.x - a.x) : 0.0; };
  const std::size_t n = points.size();
  std::vector<double> tangent(n, 0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h0 = points[i].x - points[i - 1].x, h1 = points[i + 1].x - points[i].x;
    const double s0 = slope_between(points[i - 1], points[i]), s1 = slope_between(points[i], points[i + 1]);
    const double p = h0 + h1 != 0 ? (s0 * h1 + s1 * h0) / (h0 + h1) : 0;
    // With equal signs this gives ±2·min(|s0|, |s1|, |p|/2); opposite signs or a flat side give 0,
    // which keeps the curve from overshooting its points.
    tangent[i] = (sign(s0) + sign(s1)) * std::min({std::abs(s0), std::abs(s1), 0.5 * std::abs(p)});
  }
  const auto end_slope = [&](std::size_t from, std::size_t to, double t) {
    const double h = points[to].x - points[from].x;
    // One-sided end tangent (3·slope - neighbour's tangent)/2; a zero x step keeps the neighbour's
    // tangent.
    return h != 0 ? (3 * (points[to].y - points[from].y) / h - t) / 2 : t;
  };
  if (n > 2) {
    tangent[0] = end_slope(0, 1, tangent[1]);
    tangent[n - 1] = end_slope(n - 2, n - 1, tangent[n - 2]);
  } else {
    // Two points give both ends the chord's slope, a straight line.
    tangent[0] = tangent[1] = slope_between(points[0], points[1]);
  }
  BezierPath path{points.front()};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Point a = points[i], b = points[i + 1];
    const double dx = (b.x - a.x) / 3;
    // Hermite to Bezier: each control lies a third of the x step along its end's tangent.
    path.insert(path.end(), {{a.x + dx, a.y + dx * tangent[i]}, {b.x - dx, b.y - dx * tangent[i + 1]}, b});
  }
  if (in_y) {
    for (Point& p : path) std::swap(p.x, p.y);
  }
  return path;
}

// Moves a path's end (or start) back by `length` along its own end direction, control point
// with it, so an arrowhead drawn from the new end along that direction lands where it ended.
void shorten_end(BezierPath& path, double length, bool at_start) {
  if (path.size() < 4 || length <= 0) return;
  // Reversing lets the same code shorten the start; it is reversed back after.
  if (at_start) std::reverse(path.begin(), path.end());
  const std::size_t last = path.size() - 1;
  Point direction_from = path[last - 1];
  // A control sitting on the end gives no direction, so earlier points are tried.
  if (distance(direction_from, path[last]) < 1e-6) direction_from = path[last - 2];
  if (distance(direction_from, path[last]) < 1e-6) direction_from = path[last - 3];
  const double span = distance(direction_from, path[last]);
  if (span > 1e-6) {
    const double dx = (path[last].x - direction_from.x) / span * length, dy = (path[last].y - direction_from.y) / span * length;
    // The end and its last control move by the same vector, keeping the end direction.
    for (std::size_t k : {last - 1, last}) path[k] = {path[k].x - dx, path[k].y - dy};
  }
  if (at_start) std::reverse(path.begin(), path.end());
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
  // The clamped start: a line to (5·p0 + p1)/6, then one span per interior point, each ending at
  // (p0 + 4·p1 + p2)/6; the last point is repeated and a closing line reaches it.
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

CurveStyle curve_named(std::string_view name) {
  constexpr std::pair<std::string_view, CurveStyle> kNames[] = {
      {"basis", CurveStyle::Basis}, {"linear", CurveStyle::Linear}, {"rounded", CurveStyle::Rounded},
      {"step", CurveStyle::Step}, {"stepBefore", CurveStyle::StepBefore}, {"stepAfter", CurveStyle::StepAfter},
      {"monotoneX", CurveStyle::MonotoneX}, {"monotoneY", CurveStyle::MonotoneY}, {"natural", CurveStyle::Natural},
      {"cardinal", CurveStyle::Cardinal}, {"catmullRom", CurveStyle::CatmullRom}, {"bumpX", CurveStyle::BumpX},
      {"bumpY", CurveStyle::BumpY},
  };
  for (const auto& [known, style] : kNames) {
    if (known == name) return style;
  }
  // Any unknown name falls back to basis.
  return CurveStyle::Basis;
}

BezierPath curve_through(const std::vector<Point>& points, CurveStyle style) {
  if (points.size() < 2) return points;
  switch (style) {
    case CurveStyle::Basis: return basis_curve(points);
    case CurveStyle::Linear: return polyline(points);
    case CurveStyle::Rounded: return rounded(points);
    case CurveStyle::Step: return steps(points, 0.5);
    case CurveStyle::StepBefore: return steps(points, 0);
    case CurveStyle::StepAfter: return steps(points, 1);
    case CurveStyle::MonotoneX: return monotone(points, false);
    case CurveStyle::MonotoneY: return monotone(points, true);
    case CurveStyle::Natural: return natural(points);
    case CurveStyle::Cardinal:
    case CurveStyle::CatmullRom: return cardinal(points);
    case CurveStyle::BumpX: return bumps(points, false);
    case CurveStyle::BumpY: return bumps(points, true);
  }
  // Reached only for a value outside the enum.
  return basis_curve(points);
}

BezierPath smooth_route(const BezierPath& path, const EdgeEnds& ends, bool vertical_ranks, CurveStyle style) {
  if (path.size() < 4) return path;
  // The curve runs from tip to tip and is pulled back to the gaps afterwards.
  const Point start = ends.tail_tip.value_or(path.front());
  const Point end = ends.head_tip.value_or(path.back());
  std::vector<Point> interior;
  // The joints between segments: every third point after the start, excluding the final end.
  for (std::size_t k = 3; k + 3 < path.size(); k += 3) interior.push_back(path[k]);
  // A single bulging segment contributes its midpoint, so its bend survives.
  if (path.size() == 4 && bulge(path.data()) > kStraight) interior.push_back(segment_middle(path.data()));
  const double chord = distance(start, end);
  const bool straight = std::all_of(interior.begin(), interior.end(), [&](Point p) {
    // Straight means each guide point is within 2 px of the chord; with no interior points it is
    // always straight.
    return chord > 1e-9 && std::abs((end.x - start.x) * (p.y - start.y) - (end.y - start.y) * (p.x - start.x)) / chord <= kStraight;
  });
  // Other styles, or a head at a node corner, draw a straight route as a plain line.
  if (straight && (style != CurveStyle::Basis || ends.head_at_corner)) {
    interior.clear();
  } else if (straight) {
    interior.clear();
    const double across = vertical_ranks ? std::abs(end.x - start.x) : std::abs(end.y - start.y);
    const double along = vertical_ranks ? std::abs(end.y - start.y) : std::abs(end.x - start.x);
    // Basis gets one bend at the end's cross coordinate, halfway along the ranks' axis, unless the
    // ends line up within 4 px on either axis. Example, ranks as rows: start (0, 0), end (40, 100)
    // bends at (40, 50).
    if (across > kSameRank && along > kSameRank) {
      interior.push_back(vertical_ranks ? Point{end.x, (start.y + end.y) / 2} : Point{(start.x + end.x) / 2, end.y});
    }
  }
  std::vector<Point> guide{start};
  guide.insert(guide.end(), interior.begin(), interior.end());
  guide.push_back(end);
  std::vector<Point> points;
  for (const Point& p : guide) {
    // Guide points within 0.5 px of the last kept one are dropped.
    if (points.empty() || distance(points.back(), p) > 0.5) points.push_back(p);
  }
  // When everything collapses to one point the route is returned unchanged.
  if (points.size() < 2) return path;
  if (style != CurveStyle::Basis) {
    BezierPath curve = curve_through(points, style);
    // The gap is the distance between the route's end and its tip, the arrowhead's length.
    if (ends.head_tip) shorten_end(curve, distance(path.back(), *ends.head_tip), false);
    if (ends.tail_tip) shorten_end(curve, distance(path.front(), *ends.tail_tip), true);
    return curve;
  }
  // The arrowheads keep the gap the layout left for them, along the curve's new end directions.
  if (ends.head_tip) points.back() = pull_back(points.back(), points[points.size() - 2], distance(path.back(), *ends.head_tip));
  if (ends.tail_tip) points.front() = pull_back(points.front(), points[1], distance(path.front(), *ends.tail_tip));
  return basis_curve(points);
}

}  // namespace quillo::mermaid
