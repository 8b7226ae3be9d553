#pragma once
// The sequence diagram type (`sequenceDiagram`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::sequence {

bool detect(std::string_view keyword);

/// Parses, lays out and draws a sequence diagram; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"sequence", detect, render};

}  // namespace quillo::mermaid::sequence
