/*
 * Lays out and fills the text elements of a scanned scene using Pango and cairo. The constructor
 * builds one Pango layout per span for each text element, under a context that carries the
 * element's full matrix. It places the spans side by side, shifts them by the text-anchor, and
 * records a padded box in the root's user space. covered_by_later_shapes tests those boxes against
 * the scene's shapes. paint turns each span that is not skipped into a glyph outline on a scratch
 * surface and fills it on the target through the element's matrix. The scene is held by reference,
 * so it must outlive the object.
 */
#include "text_paint.hpp"

#include <pango/pangocairo.h>

#include <algorithm>

namespace quillo::mermaid::raster {
namespace {

// Deleters that let unique_ptr release the GObject, cairo and Pango handles made below on every
// return path, including early continues in paint.
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontOptionsDestroy {
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PathDestroy {
  void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
struct AttrListUnref {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FontOptionsDestroy>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;
using PathPtr = std::unique_ptr<cairo_path_t, PathDestroy>;
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListUnref>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// Scales to Pango units and adds one half before truncating. For example, 12.5 at a scale of 1024
// gives 12800.5, which is stored as 12800.
int to_pango_units(double value) { return int(value * PANGO_SCALE + 0.5); }

// librsvg's text context: unhinted outlines and metrics, unrounded glyph positions, 72 dpi so a
// font size is a size in user units, and the drawing's matrix for measuring.
ContextPtr text_context(const cairo_font_options_t* options, const cairo_matrix_t& matrix) {
  ContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  // PangoMatrix takes the same six fields in the same order as cairo_matrix_t, so measuring
  // happens under the element-to-canvas transform.
  const PangoMatrix pango_matrix{matrix.xx, matrix.xy, matrix.yx, matrix.yy, matrix.x0, matrix.y0};
  pango_context_set_matrix(context.get(), &pango_matrix);
  pango_cairo_context_set_font_options(context.get(), options);
  pango_cairo_context_set_resolution(context.get(), 72.0);
  pango_context_set_base_gravity(context.get(), PANGO_GRAVITY_SOUTH);
  pango_context_set_base_dir(context.get(), PANGO_DIRECTION_LTR);
  return context;
}

// The font goes in as an attribute over the whole text, together with zero letter spacing and,
// when asked, a single underline. Pango copies the description and references the list, so both
// local handles can be freed on return while the layout keeps working.
LayoutPtr span_layout(PangoContext* context, const TextSpan& span) {
  LayoutPtr layout(pango_layout_new(context));
  FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), span.family.c_str());
  pango_font_description_set_style(font.get(), span.style);
  pango_font_description_set_weight(font.get(), PangoWeight(span.weight));
  pango_font_description_set_stretch(font.get(), PANGO_STRETCH_NORMAL);
  pango_font_description_set_size(font.get(), to_pango_units(span.font_size));
  AttrListPtr attributes(pango_attr_list_new());
  pango_attr_list_insert(attributes.get(), pango_attr_font_desc_new(font.get()));
  pango_attr_list_insert(attributes.get(), pango_attr_letter_spacing_new(0));
  if (span.underline) pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout.get(), attributes.get());
  pango_layout_set_text(layout.get(), span.text.data(), int(span.text.size()));
  // With automatic direction off, the context's left-to-right base direction holds even when the
  // text starts with right-to-left characters.
  pango_layout_set_auto_dir(layout.get(), FALSE);
  return layout;
}

// One span ready to draw. The span pointer points into the scene's vector and stays valid only
// while the scene is alive and unchanged.
struct PlacedSpan {
  LayoutPtr layout;
  double x, y;  // where the layout's top left goes, in the element's user space
  const TextSpan* span;
};

}  // namespace

// Per element: one matrix used both for measuring and for filling, the anchored spans, and the
// padded bounds that covered_by_later_shapes compares.
struct TextLayouts::Measured {
  cairo_matrix_t matrix;  // element to canvas
  std::vector<PlacedSpan> spans;
  Box bounds;  // in the root's user space
};

// Hinting of outlines and metrics is off, so measured widths are not snapped to pixels. The
// options object is copied into each context and destroyed when the constructor ends.
TextLayouts::TextLayouts(const TextScene& scene, const cairo_matrix_t& root) : scene_(scene) {
  FontOptionsPtr options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  measured_.reserve(scene.texts.size());
  for (const TextElement& text : scene.texts) {
    Measured& measured = measured_.emplace_back();
    // cairo_matrix_multiply(result, a, b) applies a first and then b, so points go through the
    // element's transform before the root's.
    cairo_matrix_multiply(&measured.matrix, &text.transform, &root);
    ContextPtr context = text_context(options.get(), measured.matrix);

    // librsvg's chunk: spans side by side, the whole run shifted by its text-anchor.
    double advance = 0, left = 0, right = 0, top = 0, bottom = 0, largest_size = 0;
    for (const TextSpan& span : text.spans) {
      LayoutPtr layout = span_layout(context.get(), span);
      int width = 0, height = 0;
      pango_layout_get_size(layout.get(), &width, &height);
      const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
      const double span_width = double(width) / PANGO_SCALE;
      // Extents are relative to the element's origin, with y measured from the baseline. The first
      // span seeds them, so they come only from the spans' own boxes.
      if (measured.spans.empty()) left = right = advance, top = bottom = -baseline;
      left = std::min(left, advance), right = std::max(right, advance + span_width);
      top = std::min(top, -baseline), bottom = std::max(bottom, -baseline + double(height) / PANGO_SCALE);
      largest_size = std::max(largest_size, span.font_size);
      // The layout's top-left goes at x plus the advance so far, and at the baseline height above
      // y, so the baseline sits on text.y. For example, a baseline of 11 at y = 20 puts the top at
      // 9.
      measured.spans.push_back({std::move(layout), text.x + advance, text.y - baseline, &span});
      advance += span_width;
    }
    // The shift of -left moves the run's left edge onto x. Middle also subtracts half the width,
    // and End subtracts all of it. For example, 60 units of spans anchored at the middle end up at
    // x-30 to x+30.
    double shift = -left;
    if (text.anchor == TextAnchor::Middle) shift -= (right - left) / 2;
    if (text.anchor == TextAnchor::End) shift -= right - left;
    for (PlacedSpan& span : measured.spans) span.x += shift;

    // Glyph ink may overhang the logical box (italics, accents); half an em covers it.
    const double margin = largest_size / 2 + 1;
    bool first = true;
    // The four padded corners go through the element's transform only, not the root's, so the box
    // lands in the root's user space. Rotated text gets the box around its rotated rectangle.
    for (double x : {text.x + left + shift - margin, text.x + right + shift + margin}) {
      for (double y : {text.y + top - margin, text.y + bottom + margin}) {
        double tx = x, ty = y;
        cairo_matrix_transform_point(&text.transform, &tx, &ty);
        if (first) measured.bounds = {tx, ty, tx, ty};
        measured.bounds = {std::min(measured.bounds.left, tx), std::min(measured.bounds.top, ty),
                           std::max(measured.bounds.right, tx), std::max(measured.bounds.bottom, ty)};
        first = false;
      }
    }
  }
}

TextLayouts::~TextLayouts() = default;

// Walks texts from last to first while a second cursor walks shapes backwards. This relies on both
// vectors being in ascending order. A covered text adds its box to later_text, so any earlier text
// that overlaps it is marked too, and moving one without the other cannot swap their stacking.
std::vector<bool> TextLayouts::covered_by_later_shapes() const {
  // From the last element back: text is covered when a later shape, or later text librsvg draws
  // in its place, may paint over it.
  std::vector<bool> covered(measured_.size(), false);
  std::vector<const Shape*> later_shapes;
  std::vector<Box> later_text;
  std::size_t shape = scene_.shapes.size();
  for (std::size_t i = measured_.size(); i-- > 0;) {
    const std::size_t order = scene_.texts[i].order;
    // The cursor only moves down, so each shape is appended once over the whole walk, as soon as
    // its order exceeds that of the text being examined.
    for (; shape > 0 && scene_.shapes[shape - 1].order > order; --shape) later_shapes.push_back(&scene_.shapes[shape - 1]);
    const Box& own = measured_[i].bounds;
    covered[i] = std::ranges::any_of(later_shapes, [&](const Shape* s) { return s->may_paint_in(own); }) ||
                 std::ranges::any_of(later_text, [&](const Box& box) { return box.intersects(own); });
    if (covered[i]) later_text.push_back(own);
  }
  return covered;
}

// skip is indexed by element, so it needs one entry for each measured element, typically the
// result of covered_by_later_shapes or a vector of that size.
void TextLayouts::paint(cairo_t* cr, const std::vector<bool>& skip) const {
  // Outlines are made at the identity matrix on a recording surface and filled through the
  // element's matrix, as librsvg does.
  SurfacePtr scratch_surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
  CairoPtr scratch(cairo_create(scratch_surface.get()));
  for (std::size_t i = 0; i < measured_.size(); ++i) {
    if (skip[i]) continue;
    const Measured& measured = measured_[i];
    for (const PlacedSpan& span : measured.spans) {
      if (!span.span->fill || span.span->text.empty()) continue;
      // This replaces the measuring matrix in the layout's context with the scratch context's
      // identity, so the outline comes out in the element's user space.
      pango_cairo_update_layout(scratch.get(), span.layout.get());
      cairo_new_path(scratch.get());
      cairo_move_to(scratch.get(), span.x, span.y);
      pango_cairo_layout_path(scratch.get(), span.layout.get());
      PathPtr path(cairo_copy_path(scratch.get()));
      // The copy keeps the outline, and clearing the scratch path here leaves it empty for the
      // next span.
      cairo_new_path(scratch.get());
      // A span whose outline failed or has no glyphs, such as one made only of spaces, is skipped
      // before cr is touched.
      if (path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0) continue;

      cairo_save(cr);
      // cairo_set_matrix replaces the whole transform of cr rather than composing with it. The
      // element-to-canvas matrix must therefore already include everything between the root and
      // the canvas.
      cairo_set_matrix(cr, &measured.matrix);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      cairo_new_path(cr);
      cairo_append_path(cr, path.get());
      const TextPaint& fill = *span.span->fill;
      cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  }
}

}  // namespace quillo::mermaid::raster
