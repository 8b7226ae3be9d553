#pragma once
// Draws the text found by scan_text the way librsvg 2.54 draws it: one Pango layout per span,
// measured in the element's coordinate system, its glyph outlines filled in user space.

#include <cairo.h>

#include <memory>
#include <vector>

#include "text_scan.hpp"

namespace quillo::mermaid::raster {

/// The laid-out text of a scene, ready to fill.
class TextLayouts {
 public:
  /// Lays out every element of `scene` under `root`, the matrix from the root's user space to
  /// the canvas. `scene` must outlive the result.
  TextLayouts(const TextScene& scene, const cairo_matrix_t& root);
  ~TextLayouts();
  TextLayouts(const TextLayouts&) = delete;
  TextLayouts& operator=(const TextLayouts&) = delete;

  /// For each element, whether a shape drawn after it overlaps it (directly or through later
  /// text in the same position): drawn last, it would cover that shape, so librsvg must draw it
  /// in its place.
  [[nodiscard]] std::vector<bool> covered_by_later_shapes() const;

  /// Fills the glyphs of every element not marked in `skip` on `cr`. Leaves `cr`'s state as it
  /// found it.
  void paint(cairo_t* cr, const std::vector<bool>& skip) const;

 private:
  struct Measured;
  const TextScene& scene_;
  std::vector<Measured> measured_;
};

}  // namespace quillo::mermaid::raster
