#pragma once
// The pie chart diagram type (`pie`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::pie {

bool detect(std::string_view keyword);

/// Parses, lays out and draws a pie chart; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

inline constexpr DiagramType kDiagramType{"pie", detect, render};

}  // namespace quillo::mermaid::pie
