// Layout requests go to the worker process that runs Graphviz (layout_worker.hpp); each later
// dot attempt gives up a nicety, so a graph that one attempt cannot draw still gets a drawing.
#include "graph_layout.hpp"
#include "errors.hpp"

#include "graphviz_dot.hpp"
#include "layout_worker.hpp"
#include "raster/raster_config.hpp"
#include "size_estimate.hpp"

namespace quillo::mermaid::layout {

std::optional<Direction> direction_named(std::string_view word) {
  if (word == "TB" || word == "TD") return Direction::TopToBottom;
  if (word == "BT") return Direction::BottomToTop;
  if (word == "LR") return Direction::LeftToRight;
  if (word == "RL") return Direction::RightToLeft;
  return std::nullopt;
}

std::expected<GraphLayout, ChainedError> lay_out(const GraphSpec& spec) {
  const SizeEstimate least = estimate_size(spec);
  if (least.width > 0 && least.height > 0) {
    const double scale = raster::scale_to_fit(least.width, least.height);
    if (scale < raster::kMinLegibleScale) return std::unexpected(errors::graph_too_large(least.width, least.height, scale, raster::kMinLegibleScale));
  }
  std::string first_error;
  for (int attempt = 0; attempt < kDotAttempts; ++attempt) {
    auto reply = shared_layout_worker().run(spec, attempt);
    if (reply && *reply) return std::move(**reply);
    const std::string& error = reply ? reply->error() : reply.error();
    if (first_error.empty()) first_error = error;
  }
  return std::unexpected(errors::graph_layout_failed(first_error));
}

}  // namespace quillo::mermaid::layout
