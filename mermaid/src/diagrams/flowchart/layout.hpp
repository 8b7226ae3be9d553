#pragma once
// Flowchart model to scene: text measured, boxes sized, the graph laid out by Graphviz.

#include <expected>

#include "../common/preamble.hpp"
#include "model.hpp"
#include "scene.hpp"

namespace quillo::mermaid::flowchart {

/// Lays `chart` out with the theme and title of `config`. Fails with the layout engine's error.
std::expected<Scene, ChainedError> lay_out(const Flowchart& chart, const DiagramConfig& config);

}  // namespace quillo::mermaid::flowchart
