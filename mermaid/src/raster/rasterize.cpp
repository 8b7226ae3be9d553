// The one unit that talks to librsvg and cairo: SVG text in, PNG bytes out.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "errors.hpp"
#include "png_encode.hpp"
#include "quillo/mermaid/render.hpp"
#include "raster_config.hpp"

namespace quillo::mermaid {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct FreeMemory {
  void operator()(unsigned char* memory) const { std::free(memory); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;
using StreamPtr = std::unique_ptr<GInputStream, GObjectUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

ChainedError from_gerror(std::string context, GError* error) {
  std::string message = std::move(context);
  if (error != nullptr) {
    message += ": ";
    message += error->message;
    g_error_free(error);
  }
  return errors::raster_failed(std::move(message));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Rgba {
  double red, green, blue, alpha;
};

// Reads "#rgb", "#rrggbb" or "#rrggbbaa"; anything else leaves the canvas transparent.
std::optional<Rgba> parse_hex_colour(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  text.remove_prefix(1);
  std::string expanded;
  if (text.size() == 3) {
    for (char c : text) expanded += {c, c};
  } else if (text.size() == 6 || text.size() == 8) {
    expanded = text;
  } else {
    return std::nullopt;
  }
  double channels[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < expanded.size() / 2; ++i) {
    const int high = hex_digit(expanded[2 * i]), low = hex_digit(expanded[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = (high * 16 + low) / 255.0;
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

std::expected<HandlePtr, ChainedError> load_svg(std::string_view svg) {
  // No base file or URL: with none, librsvg resolves no external reference at all.
  StreamPtr stream(g_memory_input_stream_new_from_data(svg.data(), gssize(svg.size()), nullptr));
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE,
                                                    nullptr, &error));
  if (!handle) return std::unexpected(from_gerror("invalid SVG", error));
  const auto& config = raster::default_raster_config();
  const std::string stylesheet = "svg { font-family: " + std::string(config.font_family) + "; }";
  if (!rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(stylesheet.data()),
                                  stylesheet.size(), &error)) {
    return std::unexpected(from_gerror("default style sheet rejected", error));
  }
  return handle;
}

struct CanvasSize {
  int width, height;
};

// The drawing's own size at one pixel per unit, or scaled down as little as fits the limits.
std::expected<CanvasSize, ChainedError> canvas_size(RsvgHandle* handle) {
  const auto& config = raster::default_raster_config();
  double width = config.default_width, height = config.default_height;
  double own_width = 0, own_height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &own_width, &own_height)) {
    width = own_width, height = own_height;
  }
  if (!std::isfinite(width) || !std::isfinite(height)) {
    return std::unexpected(errors::raster_failed("the SVG's size is not a finite number"));
  }
  const double rounded_width = std::max(1.0, std::round(width)), rounded_height = std::max(1.0, std::round(height));
  if (rounded_width <= raster::kMaxCanvasSide && rounded_height <= raster::kMaxCanvasSide &&
      rounded_width * rounded_height <= double(raster::kMaxCanvasPixels)) {
    return CanvasSize{int(rounded_width), int(rounded_height)};
  }
  const double scale = raster::scale_to_fit(rounded_width, rounded_height);
  if (scale < raster::kMinLegibleScale) {
    return std::unexpected(errors::picture_too_large(width, height, scale, raster::kMinLegibleScale));
  }
  // Rounded down, so the scaled canvas never passes a limit the scale was chosen to meet.
  return CanvasSize{std::max(1, int(std::floor(rounded_width * scale))),
                    std::max(1, int(std::floor(rounded_height * scale)))};
}

}  // namespace

std::expected<Bytes, ChainedError> rasterize_svg(std::string_view svg) {
  auto handle = load_svg(svg);
  if (!handle) return std::unexpected(handle.error());
  auto size = canvas_size(handle->get());
  if (!size) return std::unexpected(size.error());

  // The canvas is painted whole below, so its memory is taken as it comes: cairo's own
  // allocation clears it first, a pass over megabytes that the paint then repeats.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size->width);
  std::unique_ptr<unsigned char, FreeMemory> pixels(
      stride > 0 ? static_cast<unsigned char*>(std::malloc(std::size_t(stride) * std::size_t(size->height))) : nullptr);
  if (!pixels) return std::unexpected(errors::raster_failed("cannot allocate canvas: out of memory"));
  SurfacePtr surface(cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32, size->width, size->height, stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(errors::raster_failed(std::string("cannot allocate canvas: ") +
                                                 cairo_status_to_string(cairo_surface_status(surface.get()))));
  }
  CairoPtr cr(cairo_create(surface.get()));
  const auto background = parse_hex_colour(raster::default_raster_config().background);
  const Rgba fill = background.value_or(Rgba{0, 0, 0, 0});
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr.get(), fill.red, fill.green, fill.blue, fill.alpha);
  cairo_paint(cr.get());
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
  const RsvgRectangle viewport{0, 0, double(size->width), double(size->height)};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(handle->get(), cr.get(), &viewport, &error)) {
    return std::unexpected(from_gerror("cannot draw SVG", error));
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(errors::raster_failed(std::string("cairo: ") + cairo_status_to_string(cairo_status(cr.get()))));
  }
  cr.reset();
  auto png = raster::encode_png(surface.get(), background && background->alpha >= 1.0);
  if (!png) return std::unexpected(errors::raster_failed(png.error()));
  return std::move(*png);
}

}  // namespace quillo::mermaid

// librsvg asks cairo for the fill extents of every text run and every shape it draws, only to
// keep a bounding box for its geometry queries; it draws nothing from it. cairo answers by
// tessellating the whole path, and for text that is each glyph's outline again: a third of the
// time of a text-heavy diagram, more than filling the glyphs. This definition takes the place
// of cairo's in the programs (the executable's symbol comes first): the path's own extents,
// which cairo documents as the same box for any path that encloses an area, and the empty box
// cairo gives for a lone point or a level or upright line.
extern "C" void cairo_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  double left = 0, top = 0, right = 0, bottom = 0;
  cairo_path_extents(cr, &left, &top, &right, &bottom);
  if (left == right || top == bottom) left = top = right = bottom = 0;
  if (x1 != nullptr) *x1 = left;
  if (y1 != nullptr) *y1 = top;
  if (x2 != nullptr) *x2 = right;
  if (y2 != nullptr) *y2 = bottom;
}
