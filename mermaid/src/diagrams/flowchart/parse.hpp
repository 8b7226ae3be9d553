#pragma once
// Flowchart text to model.

#include <expected>

#include "../common/preamble.hpp"
#include "model.hpp"

namespace quillo::mermaid::flowchart {

// Graphviz's dot needs seconds for a few thousand nodes and recurses once per cluster level;
// these bounds keep every accepted diagram within a couple of seconds and a safe stack depth.
inline constexpr std::size_t kMaxNodes = 2000;
inline constexpr std::size_t kMaxEdges = 4000;
inline constexpr std::size_t kMaxSubgraphDepth = 32;
inline constexpr std::size_t kMaxSubgraphs = 500;
// A label past this is not something a reader can take in; measuring it would cost more than
// drawing the rest of the diagram.
inline constexpr std::size_t kMaxLabelBytes = 8 * 1024;

/// Parses the flowchart that starts at the preamble's header line. Every syntax error is
/// collected with its line and column; the error lists the first few.
std::expected<Flowchart, ChainedError> parse(const Preamble& preamble);

/// The shape a `@{ shape: name }` names, or nothing for a name Mermaid does not know.
std::optional<Shape> shape_by_name(std::string_view name);

}  // namespace quillo::mermaid::flowchart
