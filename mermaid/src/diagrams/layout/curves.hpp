#pragma once
// Edges drawn the way Mermaid draws them: a smooth B-spline through a few guide points of the
// layout's route, leaving and entering nodes along the direction of the ranks.

#include <optional>
#include <vector>

#include "geometry.hpp"

namespace quillo::mermaid {

/// A clamped uniform cubic B-spline through `points` (it starts at the first and ends at the
/// last, passing near the others), as a Bezier path. Two points give a straight line; fewer
/// give the points unchanged.
BezierPath basis_curve(const std::vector<Point>& points);

struct EdgeEnds {
  std::optional<Point> tail_tip;  // where the tail arrowhead points to, when there is one
  std::optional<Point> head_tip;
};

/// Redraws a layout route `path` (tail to head; it stops short of the tips by the arrowheads'
/// length) as a smooth curve through its ends and the joints between its segments. A route that
/// runs straight between different ranks gets one bend instead, so the curve enters the head
/// along the ranks' axis (`vertical_ranks`: ranks are rows). The result still stops short of each tip by the same length, and its end
/// direction points at the tip, so an arrowhead drawn from the end lands on the tip.
BezierPath smooth_route(const BezierPath& path, const EdgeEnds& ends, bool vertical_ranks);

}  // namespace quillo::mermaid
