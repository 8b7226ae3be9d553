// The PNG writer, checked against an independent reader: cairo's own PNG loader (libpng) must
// give back exactly the premultiplied pixels that were encoded.
#include "raster/png_encode.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillo/mermaid/codec.hpp"

namespace quillo::mermaid {
namespace {

// Deleter that lets unique_ptr release a cairo surface with cairo_surface_destroy.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// A premultiplied ARGB32 pixel from straight components.
std::uint32_t premultiplied(unsigned alpha, unsigned red, unsigned green, unsigned blue) {
  // Rounds c × alpha / 255 to the nearest integer. For alpha 128 and c 255: (32640 + 127) / 255 =
  // 128.
  const auto scale = [&](unsigned c) { return (c * alpha + 127) / 255; };
  // Packs alpha into the top byte and then red, green and blue, which is cairo's native-endian
  // ARGB32 word.
  return (alpha << 24) | (scale(red) << 16) | (scale(green) << 8) | scale(blue);
}

using PixelAt = std::function<std::uint32_t(int x, int y)>;

SurfacePtr make_surface(int width, int height, const PixelAt& pixel_at) {
  // Cairo needs a flush before its data is written directly, and mark_dirty afterwards so it knows
  // the pixels changed.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = pixel_at(x, y);
      // Rows are addressed by stride, which can exceed 4 × width. The ptrdiff_t cast keeps y ×
      // stride from being computed in int.
      std::memcpy(data + std::ptrdiff_t(y) * stride + 4 * x, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

struct Reader {
  std::string_view bytes;
  // Cairo's read callback hands out the next length bytes and advances the view. It reports a read
  // error when fewer bytes remain than were asked for.
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    if (reader->bytes.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data(), length);
    reader->bytes.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  }
};

// reader is a local, so the stream has to be consumed within this call. On failure cairo returns a
// surface in an error state, which expect_same_pixels checks before anything else.
SurfacePtr decode(std::string_view png) {
  Reader reader{png};
  return SurfacePtr(cairo_image_surface_create_from_png_stream(&Reader::read, &reader));
}

// Compares every pixel of the decoded PNG with the source; the first mismatch is reported.
void expect_same_pixels(cairo_surface_t* source, cairo_surface_t* decoded) {
  // Checked first, because a surface in an error state has no pixels to compare.
  ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS) << cairo_status_to_string(cairo_surface_status(decoded));
  const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
  ASSERT_EQ(cairo_image_surface_get_width(decoded), width);
  ASSERT_EQ(cairo_image_surface_get_height(decoded), height);
  // Flushed before its data is read directly.
  cairo_surface_flush(decoded);
  const unsigned char* a = cairo_image_surface_get_data(source);
  const unsigned char* b = cairo_image_surface_get_data(decoded);
  const int stride_a = cairo_image_surface_get_stride(source), stride_b = cairo_image_surface_get_stride(decoded);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pa, pb;
      std::memcpy(&pa, a + std::ptrdiff_t(y) * stride_a + 4 * x, 4);
      std::memcpy(&pb, b + std::ptrdiff_t(y) * stride_b + 4 * x, 4);
      // A decoded RGB image is opaque; the alpha byte is compared only for RGBA.
      if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_RGB24) pa |= 0xff000000u, pb |= 0xff000000u;
      ASSERT_EQ(pa, pb) << "pixel " << x << "," << y;
    }
  }
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct RoundTripCase {
  const char* name;
  int width, height;
  bool opaque;
  PixelAt pixel_at;
};

TEST(EncodePng, DecodesToTheSamePixels) {
  const auto opaque_pattern = [](int x, int y) {
    // Alpha is 255, so premultiplied and straight colours are equal here.
    return premultiplied(255, unsigned(x * 7 + y) & 0xff, unsigned(x ^ y) & 0xff, unsigned(y * 13) & 0xff);
  };
  // Every alpha with colours that stress the rounding of un-premultiplying.
  const auto translucent_pattern = [](int x, int y) {
    // Alpha is (x + 16y) & 0xff. For example pixel (3, 2) has alpha 35, and a 16 × 16 image
    // reaches every value from 0 to 255.
    return premultiplied(unsigned(x + 16 * y) & 0xff, unsigned(x * 57 + y) & 0xff, unsigned(x * 31) & 0xff,
                         unsigned(y * 89 + x) & 0xff);
  };
  const RoundTripCase cases[] = {
      {"one_pixel", 1, 1, true, [](int, int) { return 0xff123456u; }},
      {"odd_sizes", 3, 5, true, opaque_pattern},
      {"flat_background", 640, 480, true, [](int, int) { return 0xffffffffu; }},
      // More rows than one compressed piece holds, and a row wider than a piece.
      {"many_pieces", 300, 400, true, opaque_pattern},
      {"row_wider_than_a_piece", 20000, 3, true, opaque_pattern},
      // A hole in an opaque canvas comes out black.
      {"opaque_with_holes", 9, 6, true, [&](int x, int y) { return (x + y) % 5 ? opaque_pattern(x, y) : 0u; }},
      {"translucent", 16, 16, false, translucent_pattern},
      {"fully_transparent", 7, 3, false, [](int, int) { return 0u; }},
      {"translucent_wide", 17000, 2, false, translucent_pattern},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto surface = make_surface(test.width, test.height, test.pixel_at);
    // The same source surface is encoded and then decoded again by cairo's loader, so the two
    // surfaces can be compared pixel for pixel.
    auto png = raster::encode_png(surface.get(), test.opaque);
    ASSERT_TRUE(png) << png.error();
    auto decoded = decode(as_text(*png));
    EXPECT_EQ(cairo_image_surface_get_format(decoded.get()), test.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32);
    expect_same_pixels(surface.get(), decoded.get());
  }
}

TEST(EncodePng, WritesHeaderImageDataAndEndAndTakesAPayload) {
  // A 5 × 4 opaque image whose columns alternate between white and black.
  auto surface = make_surface(5, 4, [](int x, int) { return x % 2 ? 0xff000000u : 0xffffffffu; });
  auto png = raster::encode_png(surface.get(), true);
  ASSERT_TRUE(png) << png.error();
  auto chunks = parse_chunks(as_text(*png));
  ASSERT_TRUE(chunks) << chunks.error().display();
  std::vector<std::string> types;
  // The chunk type is four bytes long and is copied as a string so the chunk order can be
  // compared.
  for (const auto& chunk : *chunks) types.emplace_back(chunk.type.data(), 4);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Width 5, height 4, 8 bits, RGB, deflate, no filter method but the standard, no interlace.
  EXPECT_EQ(chunks->front().data, std::string("\0\0\0\5\0\0\0\4\x08\x02\0\0\0", 13));

  auto embedded = embed_payload(as_text(*png), "flowchart LR\n  A --> B\n", "uuid-1");
  ASSERT_TRUE(embedded) << embedded.error().display();
  auto payload = read_verified_payload(*embedded);
  ASSERT_TRUE(payload) << payload.error().display();
  EXPECT_EQ(payload->source, "flowchart LR\n  A --> B\n");
  ASSERT_TRUE(payload->verification.has_value());
  expect_same_pixels(surface.get(), decode(*embedded).get());
}

}  // namespace
}  // namespace quillo::mermaid
