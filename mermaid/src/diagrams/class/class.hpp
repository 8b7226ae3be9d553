#pragma once
// The class diagram type (`classDiagram`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::class_diagram {

bool detect(std::string_view keyword);

/// Parses, lays out and draws a class diagram; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"class", detect, render};

}  // namespace quillo::mermaid::class_diagram
