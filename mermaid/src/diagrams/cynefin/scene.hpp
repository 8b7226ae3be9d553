#pragma once
// A laid-out Cynefin framework: the four quadrants, the central confusion domain, the wavy
// boundaries and the cliff, item boxes and transition curves, as plain shapes in pixels.

#include <expected>
#include <string>

#include "../draw/primitives.hpp"
#include "../draw/theme.hpp"
#include "model.hpp"

namespace quillo::mermaid::cynefin {

struct Scene {
  Drawing drawing;
};

/// Places the domains in their fixed quadrants, grown to fit their items.
std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config);

/// Writes `scene` as an SVG document; the framework keeps its own light colours in every theme.
std::string write_svg(const Scene& scene, const theme::Theme& theme);

/// The scene as indented JSON with numbers rounded to two decimals, for golden files.
std::string scene_to_json(const Scene& scene);

}  // namespace quillo::mermaid::cynefin
