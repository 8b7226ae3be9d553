#pragma once
// A laid-out railroad diagram: a row per rule with its name, the track with its start and end
// dots, boxes for terminals and non-terminals and the branches between them, in pixels.

#include <expected>
#include <string>

#include "../draw/primitives.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::railroad {

struct Scene {
  Drawing drawing;
};

/// Lays every rule out as a track, one under the other.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document; the diagram keeps its own light colours in every theme.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::railroad
