#include "png_encode.hpp"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace quillo::mermaid::raster {
namespace {

// A diagram is mostly long runs of the background colour. zlib, even at level 1, hashes its way
// through those runs and spends more time there than on the drawing itself; ISA-L's level 1
// takes them about ten times faster for files within a few percent of zlib's size. Rows go
// unfiltered: a filter turns anti-aliased edges into noise, and on these pictures no filter gave
// both the fastest and the smallest files.
constexpr int kDeflateLevel = 1;
constexpr std::uint32_t kDeflateWorkspace = ISAL_DEF_LVL1_DEFAULT;
// Rows are converted and compressed this many bytes at a time (at least one row), so the
// converted copy of the picture never has to exist whole.
constexpr std::size_t kChunkBytes = 64 * 1024;
// A chunk's length is a 31-bit number.
constexpr std::size_t kMaxChunkData = 0x7fffffff;

constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kColourTypeRgb = 2, kColourTypeRgba = 6;
constexpr std::uint8_t kFilterNone = 0;

void append_be32(Bytes& out, std::uint32_t value) {
  const std::uint8_t bytes[] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                std::uint8_t(value)};
  out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = std::uint8_t(value >> 24), at[1] = std::uint8_t(value >> 16), at[2] = std::uint8_t(value >> 8);
  at[3] = std::uint8_t(value);
}

// Starts a chunk at the end of `out`: a length to fill in later and the type. Returns the offset
// of the length field.
std::size_t begin_chunk(Bytes& out, std::string_view type) {
  const std::size_t start = out.size();
  append_be32(out, 0);
  out.insert(out.end(), type.begin(), type.end());
  return start;
}

// Fills in the length of the chunk begun at `start` and appends its CRC over type and data.
void end_chunk(Bytes& out, std::size_t start) {
  const std::size_t data_length = out.size() - start - 8;
  put_be32(out.data() + start, std::uint32_t(data_length));
  const auto crc = crc32_z(0L, out.data() + start + 4, data_length + 4);
  append_be32(out, std::uint32_t(crc));
}

// cairo stores premultiplied native-endian 0xAARRGGBB words; PNG wants straight RGB(A) bytes.
std::uint32_t straight_rgb(std::uint32_t pixel, unsigned alpha) {
  unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
  if (alpha != 0) {
    red = (red * 255 + alpha / 2) / alpha;
    green = (green * 255 + alpha / 2) / alpha;
    blue = (blue * 255 + alpha / 2) / alpha;
  }
  return (red << 16) | (green << 8) | blue;
}

// One row with its filter byte in front; returns the bytes written.
std::size_t convert_row(const unsigned char* source, int width, bool opaque, std::uint8_t* row) {
  std::uint8_t* out = row;
  *out++ = kFilterNone;
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, source + 4 * std::size_t(x), 4);
    const unsigned alpha = pixel >> 24;
    // On an opaque canvas every pixel is whole: the common case needs no division.
    const std::uint32_t rgb = alpha == 255 ? pixel : straight_rgb(pixel, alpha);
    out[0] = std::uint8_t(rgb >> 16), out[1] = std::uint8_t(rgb >> 8), out[2] = std::uint8_t(rgb);
    if (opaque) {
      out += 3;
    } else {
      out[3] = std::uint8_t(alpha);
      out += 4;
    }
  }
  return std::size_t(out - row);
}

// Runs the compressor over its current input, growing `out` as the output needs. With `last`,
// also finishes the stream. `out` holds `used` bytes of output so far.
std::expected<void, std::string> deflate_into(isal_zstream& stream, Bytes& out, std::size_t& used, bool last) {
  stream.end_of_stream = last ? 1 : 0;
  while (stream.avail_in > 0 || (last && stream.internal_state.state != ZSTATE_END)) {
    if (out.size() - used < kChunkBytes) out.resize(std::max(out.size() * 2, used + kChunkBytes));
    stream.next_out = out.data() + used;
    stream.avail_out = std::uint32_t(std::min<std::size_t>(out.size() - used, UINT32_MAX));
    const int status = isal_deflate(&stream);
    used = std::size_t(stream.next_out - out.data());
    if (status != COMP_OK) return std::unexpected("deflate failed with status " + std::to_string(status));
  }
  return {};
}

}  // namespace

std::expected<Bytes, std::string> encode_png(cairo_surface_t* surface, bool opaque) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (pixels == nullptr || width <= 0 || height <= 0) return std::unexpected(std::string("no pixel data to encode"));

  Bytes out(std::begin(kSignature), std::end(kSignature));
  out.reserve(std::size_t(width) * height / 8 + 1024);
  const std::size_t header = begin_chunk(out, "IHDR");
  append_be32(out, std::uint32_t(width));
  append_be32(out, std::uint32_t(height));
  // Bit depth 8, the colour type, deflate compression, adaptive filtering, no interlace.
  const std::uint8_t format[] = {8, opaque ? kColourTypeRgb : kColourTypeRgba, 0, 0, 0};
  out.insert(out.end(), std::begin(format), std::end(format));
  end_chunk(out, header);

  const std::size_t row_bytes = 1 + std::size_t(width) * (opaque ? 3 : 4);
  const int rows_per_chunk = int(std::max<std::size_t>(1, kChunkBytes / row_bytes));
  auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes * std::size_t(rows_per_chunk));
  auto stream = std::make_unique<isal_zstream>();
  auto workspace = std::make_unique_for_overwrite<std::uint8_t[]>(kDeflateWorkspace);
  isal_deflate_init(stream.get());
  stream->level = kDeflateLevel;
  stream->level_buf = workspace.get();
  stream->level_buf_size = kDeflateWorkspace;
  stream->gzip_flag = IGZIP_ZLIB;

  const std::size_t data = begin_chunk(out, "IDAT");
  std::size_t used = out.size();
  for (int y = 0; y < height;) {
    const int count = std::min(rows_per_chunk, height - y);
    std::size_t filled = 0;
    for (int i = 0; i < count; ++i, ++y) {
      filled += convert_row(pixels + std::ptrdiff_t(y) * stride, width, opaque, rows.get() + filled);
    }
    stream->next_in = rows.get();
    stream->avail_in = std::uint32_t(filled);
    if (auto done = deflate_into(*stream, out, used, y == height); !done) {
      return std::unexpected("PNG encoding failed: " + done.error());
    }
  }
  out.resize(used);
  if (out.size() - data - 8 > kMaxChunkData) return std::unexpected(std::string("PNG encoding failed: image data too large"));
  end_chunk(out, data);
  end_chunk(out, begin_chunk(out, "IEND"));
  return out;
}

}  // namespace quillo::mermaid::raster
