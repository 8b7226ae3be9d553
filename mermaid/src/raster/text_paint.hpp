#pragma once
// Draws the text found by scan_text the way librsvg 2.54 draws it: one Pango layout per span,
// measured in the element's coordinate system, its glyph outlines filled in user space.

#include <cairo.h>

#include "text_scan.hpp"

namespace quillo::mermaid::raster {

/// Fills the glyphs of every element of `scene` on `cr`, whose current matrix maps the root's
/// user space to the canvas. Leaves `cr`'s state as it found it.
void paint_text(cairo_t* cr, const TextScene& scene);

}  // namespace quillo::mermaid::raster
