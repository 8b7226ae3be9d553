#pragma once
// What every diagram type offers the pipeline: its id, the keywords that name it and how to
// render it. A drawn type is one line of the registry:
//
//   drawn_type<pie::parse>("pie", {"pie"})
//
// where the type's folder declares, in its own namespace,
//
//   std::expected<Model, ChainedError> parse(const Preamble&);                      // model.hpp
//   std::expected<Scene, ChainedError> lay_out(const Model&, const DiagramConfig&);  // scene.hpp
//   std::string write_svg(const Scene&, const theme::Theme&);                        // scene.hpp
//   std::string scene_to_json(const Scene&);                                         // scene.hpp
//
// `lay_out` and `write_svg` are found through the model's and the scene's namespace.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "draw/theme.hpp"
#include "quillo/mermaid/render.hpp"
#include "source/preamble.hpp"

namespace quillo::mermaid {

/// The first words of a header line that name a type; unused slots stay empty.
using Keywords = std::array<std::string_view, 8>;

struct DiagramType {
  std::string_view id;
  Keywords keywords;
  /// Renders the diagram to SVG; nullptr for a type we recognise but cannot draw yet.
  std::expected<std::string, ChainedError> (*render)(const Preamble& preamble) = nullptr;
  /// The laid-out scene as JSON, for golden files; nullptr when `render` is.
  std::expected<std::string, ChainedError> (*scene_json)(const Preamble& preamble) = nullptr;
  /// The parse stage alone (the fuzz target drives it); nullptr when `render` is.
  std::expected<void, ChainedError> (*parse_only)(const Preamble& preamble) = nullptr;

  /// True when `keyword`, the first word of the diagram's first line, names this type.
  [[nodiscard]] constexpr bool detect(std::string_view keyword) const {
    for (std::string_view known : keywords) {
      if (!known.empty() && known == keyword) return true;
    }
    return false;
  }
};

/// The whole pipeline of one type: text to model, model to scene, scene to SVG.
template <auto parse>
std::expected<std::string, ChainedError> render_diagram(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(std::move(model).error());
  auto scene = lay_out(*model, preamble.config);
  if (!scene) return std::unexpected(std::move(scene).error());
  return write_svg(*scene, theme::find_theme(preamble.config.theme));
}

/// The first two stages, and the scene as JSON instead of SVG.
template <auto parse>
std::expected<std::string, ChainedError> scene_json_of(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(std::move(model).error());
  auto scene = lay_out(*model, preamble.config);
  if (!scene) return std::unexpected(std::move(scene).error());
  return scene_to_json(*scene);
}

/// The first stage only: text to model, the model dropped.
template <auto parse>
std::expected<void, ChainedError> parse_stage(const Preamble& preamble) {
  auto model = parse(preamble);
  if (!model) return std::unexpected(std::move(model).error());
  return {};
}

/// A type drawn by the stages of its folder, `parse` being its model.hpp entry point.
template <auto parse>
constexpr DiagramType drawn_type(std::string_view id, Keywords keywords) {
  return {id, keywords, &render_diagram<parse>, &scene_json_of<parse>, &parse_stage<parse>};
}

/// A type Mermaid knows that is not drawn here yet: it is named in the error rather than
/// reported as unknown.
constexpr DiagramType known_type(std::string_view id, Keywords keywords) { return {id, keywords}; }

/// Every known type, in the order detection tries them.
std::span<const DiagramType> diagram_types();

/// The type whose keywords include `keyword`, or nullptr for one no type claims.
const DiagramType* find_diagram_type(std::string_view keyword);

}  // namespace quillo::mermaid
