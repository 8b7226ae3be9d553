#pragma once
// The entity-relationship diagram type (`erDiagram`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::er {

bool detect(std::string_view keyword);

/// Parses, lays out and draws an entity-relationship diagram; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"er", detect, render};

}  // namespace quillo::mermaid::er
