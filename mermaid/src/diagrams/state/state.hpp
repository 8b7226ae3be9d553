#pragma once
// The state diagram type (`stateDiagram` and `stateDiagram-v2`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::state {

bool detect(std::string_view keyword);

/// Parses, lays out and draws a state diagram; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"state", detect, render};

}  // namespace quillo::mermaid::state
