#pragma once
// PNG encoding of a cairo image surface: unfiltered rows, deflated with ISA-L.

#include <cairo.h>

#include <expected>
#include <string>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::raster {

/// Encodes the ARGB32 `surface` as PNG bytes. With `opaque` the alpha channel is dropped (RGB).
/// Fails with the compressor's status.
std::expected<Bytes, std::string> encode_png(cairo_surface_t* surface, bool opaque);

}  // namespace quillo::mermaid::raster
