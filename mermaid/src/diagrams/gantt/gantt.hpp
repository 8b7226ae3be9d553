#pragma once
// The Gantt chart diagram type (`gantt`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::gantt {

bool detect(std::string_view keyword);

/// Parses, lays out and draws a Gantt chart; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"gantt", detect, render};

}  // namespace quillo::mermaid::gantt
