#pragma once
// Edges drawn the way Mermaid draws them: a smooth B-spline through a few guide points of the
// layout's route, leaving and entering nodes along the direction of the ranks.

#include <optional>
#include <string_view>
#include <vector>

#include "geometry.hpp"

namespace quillo::mermaid {

/// How a link bends through its route's points: Mermaid's `curve` settings, which are d3's
/// curve factories of the same names. Basis is Mermaid's default.
enum class CurveStyle {
  Basis, Linear, Rounded, Step, StepBefore, StepAfter, MonotoneX, MonotoneY, Natural, Cardinal, CatmullRom, BumpX, BumpY,
};

/// The style a `curve` setting names; Mermaid draws any other name as basis, and so do we.
CurveStyle curve_named(std::string_view name);

/// The curve of `style` through `points`, as a Bezier path. Fewer than two points come back
/// unchanged.
BezierPath curve_through(const std::vector<Point>& points, CurveStyle style);

/// A clamped uniform cubic B-spline through `points` (it starts at the first and ends at the
/// last, passing near the others), as a Bezier path. Two points give a straight line; fewer
/// give the points unchanged.
BezierPath basis_curve(const std::vector<Point>& points);

struct EdgeEnds {
  std::optional<Point> tail_tip;  // where the tail arrowhead points to, when there is one
  std::optional<Point> head_tip;
  /// The head tip sits at a corner of its node: a straight route then stays straight, as a bend
  /// into the ranks' axis would run the arrowhead along the node's side instead of into it.
  bool head_at_corner = false;
};

/// Redraws a layout route `path` (tail to head; it stops short of the tips by the arrowheads'
/// length) as a smooth curve through its ends and the joints between its segments. A route that
/// runs straight between different ranks gets one bend instead, so the curve enters the head
/// along the ranks' axis (`vertical_ranks`: ranks are rows). The result still stops short of each tip by the same length, and its end
/// direction points at the tip, so an arrowhead drawn from the end lands on the tip.
/// Other styles than basis draw through the same points and keep the arrowheads' gap along
/// their own end directions; only basis gets the extra bend, as a straight route is what the
/// others draw there too.
BezierPath smooth_route(const BezierPath& path, const EdgeEnds& ends, bool vertical_ranks,
                        CurveStyle style = CurveStyle::Basis);

}  // namespace quillo::mermaid
