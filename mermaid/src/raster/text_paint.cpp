#include "text_paint.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace quillo::mermaid::raster {
namespace {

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

int to_pango_units(double value) { return int(value * PANGO_SCALE + 0.5); }

// librsvg's text context: unhinted outlines and metrics, unrounded glyph positions, 72 dpi so a
// font size is a size in user units, and the drawing's matrix for measuring.
ContextPtr text_context(const cairo_font_options_t* options, const cairo_matrix_t& matrix) {
  ContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  const PangoMatrix pango_matrix{matrix.xx, matrix.xy, matrix.yx, matrix.yy, matrix.x0, matrix.y0};
  pango_context_set_matrix(context.get(), &pango_matrix);
  pango_cairo_context_set_font_options(context.get(), options);
  pango_cairo_context_set_resolution(context.get(), 72.0);
  pango_context_set_base_gravity(context.get(), PANGO_GRAVITY_SOUTH);
  pango_context_set_base_dir(context.get(), PANGO_DIRECTION_LTR);
  return context;
}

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
  pango_layout_set_auto_dir(layout.get(), FALSE);
  return layout;
}

struct PlacedSpan {
  LayoutPtr layout;
  double x, y;
  const TextSpan* span;
};

}  // namespace

void paint_text(cairo_t* cr, const TextScene& scene) {
  if (scene.texts.empty()) return;
  FontOptionsPtr options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  // Outlines are made at the identity matrix on a recording surface and filled through the
  // element's matrix, as librsvg does; the canvas only ever sees paths.
  SurfacePtr scratch_surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
  CairoPtr scratch(cairo_create(scratch_surface.get()));

  cairo_matrix_t root;
  cairo_get_matrix(cr, &root);
  std::vector<PlacedSpan> placed;
  for (const TextElement& text : scene.texts) {
    cairo_matrix_t matrix;
    cairo_matrix_multiply(&matrix, &text.transform, &root);
    ContextPtr context = text_context(options.get(), matrix);

    placed.clear();
    double advance = 0, left = 0, right = 0;
    for (const TextSpan& span : text.spans) {
      LayoutPtr layout = span_layout(context.get(), span);
      int width = 0, height = 0;
      pango_layout_get_size(layout.get(), &width, &height);
      const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
      const double span_width = double(width) / PANGO_SCALE;
      if (placed.empty()) left = advance, right = advance + span_width;
      left = std::min(left, advance), right = std::max(right, advance + span_width);
      placed.push_back({std::move(layout), advance, -baseline, &span});
      advance += span_width;
    }
    const double chunk_width = right - left;
    double shift = -left;
    if (text.anchor == TextAnchor::Middle) shift -= chunk_width / 2;
    if (text.anchor == TextAnchor::End) shift -= chunk_width;

    for (PlacedSpan& span : placed) {
      if (!span.span->fill || span.span->text.empty()) continue;
      pango_cairo_update_layout(scratch.get(), span.layout.get());
      cairo_new_path(scratch.get());
      cairo_move_to(scratch.get(), text.x + shift + span.x, text.y + span.y);
      pango_cairo_layout_path(scratch.get(), span.layout.get());
      PathPtr path(cairo_copy_path(scratch.get()));
      cairo_new_path(scratch.get());
      if (path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0) continue;

      cairo_save(cr);
      cairo_set_matrix(cr, &matrix);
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
