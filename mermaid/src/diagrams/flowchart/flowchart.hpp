#pragma once
// The flowchart diagram type (`graph` and `flowchart`).

#include "../diagram_type.hpp"

namespace quillo::mermaid::flowchart {

/// Parses, lays out and draws a flowchart; errors list every syntax error with its position.
std::expected<std::string, ChainedError> render(const Preamble& preamble);

bool detect(std::string_view keyword);

inline constexpr DiagramType kDiagramType{"flowchart", detect, render};

}  // namespace quillo::mermaid::flowchart
