#include "png_encode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace quillo::mermaid::raster {
namespace {

// cairo's own PNG writer spends most of a small render in zlib at its default level; level 1 is
// several times faster for a few percent more bytes on flat diagrams. Rows go unfiltered: a
// diagram is long runs of one colour, which deflate's matches already take whole, and a filter
// turns anti-aliased edges into noise. Measured on C4, class, sequence, ER and Sankey diagrams,
// no filter is 10-20% faster than SUB or UP and gives 5-20% smaller files.
constexpr int kZlibLevel = 1;

struct WriteState {
  Bytes* out;
  char message[256];
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

void record_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  std::strncpy(state->message, message, sizeof state->message - 1);
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// cairo stores premultiplied native-endian 0xAARRGGBB words; PNG wants straight RGB(A) bytes.
void convert_row(const unsigned char* source, int width, bool opaque, png_byte* row) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, source + 4 * x, 4);
    unsigned alpha = pixel >> 24;
    unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
    if (alpha != 0 && alpha != 255) {
      red = (red * 255 + alpha / 2) / alpha;
      green = (green * 255 + alpha / 2) / alpha;
      blue = (blue * 255 + alpha / 2) / alpha;
    }
    if (opaque) {
      row[3 * x] = png_byte(red), row[3 * x + 1] = png_byte(green), row[3 * x + 2] = png_byte(blue);
    } else {
      row[4 * x] = png_byte(red), row[4 * x + 1] = png_byte(green), row[4 * x + 2] = png_byte(blue);
      row[4 * x + 3] = png_byte(alpha);
    }
  }
}

// Kept free of objects with destructors: libpng reports errors by longjmp.
bool encode_rows(png_structp png, png_infop info, WriteState* state, const unsigned char* pixels,
                 int width, int height, int stride, bool opaque, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, state, append_bytes, flush_nothing);
  png_set_compression_level(png, kZlibLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    convert_row(pixels + std::ptrdiff_t(y) * stride, width, opaque, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::expected<Bytes, std::string> encode_png(cairo_surface_t* surface, bool opaque) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (pixels == nullptr) return std::unexpected(std::string("no pixel data to encode"));

  Bytes out;
  out.reserve(std::size_t(width) * height / 8 + 1024);
  WriteState state{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, record_error, ignore_warning);
  if (png == nullptr) return std::unexpected(std::string("cannot create PNG writer"));
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(std::size_t(width) * 4);
  const bool ok = info != nullptr &&
                  encode_rows(png, info, &state, pixels, width, height, stride, opaque, row.data());
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!ok) return std::unexpected("PNG encoding failed: " + std::string(state.message));
  return out;
}

}  // namespace quillo::mermaid::raster
