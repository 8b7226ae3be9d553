#pragma once
// What every diagram type offers the pipeline: its id, how to recognise it and how to render it.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/preamble.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {

struct DiagramType {
  std::string_view id;
  /// True when `keyword`, the first word of the diagram's first line, names this type.
  bool (*detect)(std::string_view keyword);
  /// Renders the diagram to SVG; nullptr for a type we recognise but cannot draw yet.
  std::expected<std::string, ChainedError> (*render)(const Preamble& preamble);
};

/// Every known type, in the order detection tries them.
std::span<const DiagramType> diagram_types();

}  // namespace quillo::mermaid
