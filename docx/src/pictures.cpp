/*
 * Turns image bytes into a Picture by recognising the format from its leading bytes and reading
 * the pixel size from its header. SVG is rasterised to PNG and recognised again. load_local_image
 * resolves a Markdown destination to a file, reads it under a size cap and hands the bytes over.
 * Every size passes through sized, which rejects zero or oversized sides.
 */
#include "pictures.hpp"

#include <cctype>

#include "files.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::docx {
namespace {

// Each char is cast through uint8_t so that bytes of 0x80 and above do not sign-extend; callers
// check the bytes exist.
std::uint32_t big_endian_16(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 8) | std::uint8_t(bytes[at + 1]);
}
std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
  return (big_endian_16(bytes, at) << 16) | big_endian_16(bytes, at + 2);
}
std::uint32_t little_endian_16(std::string_view bytes, std::size_t at) {
  return std::uint8_t(bytes[at]) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 8);
}

// Pictures wider or taller than this are refused as corrupt rather than scaled.
constexpr std::uint32_t kMaxSidePx = 1u << 16;

// Both sides must lie in 1..65536, so a header claiming 0 x 40 is refused with that size in the
// message.
std::expected<Picture, std::string> sized(std::string bytes, std::string_view extension, std::uint32_t width,
                                          std::uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSidePx || height > kMaxSidePx) {
    return std::unexpected("image size " + std::to_string(width) + "x" + std::to_string(height) + " is not usable");
  }
  return Picture{std::move(bytes), extension, width, height};
}

// Walks the JPEG markers up to the first start-of-frame, which holds the size. Each step moves
// forward by a segment length, so a lying file ends the walk at the end of the bytes.
std::expected<Picture, std::string> jpeg_picture(std::string bytes) {
  // Starts past the start-of-image marker. Reads stay within at + 4 bytes, or at + 9 for the frame
  // header, both checked against the size.
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (std::uint8_t(bytes[at]) != 0xFF) return std::unexpected(std::string("malformed JPEG"));
    const std::uint8_t marker = std::uint8_t(bytes[at + 1]);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // Markers without a length field advance by two bytes.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::uint32_t length = big_endian_16(bytes, at + 2);
    // C4, C8 and CC lie in the C0 to CF range but are not frames, so they are skipped like other
    // segments. A frame stores height before width, at offsets 5 and 7.
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame && at + 9 <= bytes.size()) {
      const std::uint32_t height = big_endian_16(bytes, at + 5);
      const std::uint32_t width = big_endian_16(bytes, at + 7);
      return sized(std::move(bytes), "jpeg", width, height);
    }
    if (length < 2) return std::unexpected(std::string("malformed JPEG"));
    at += 2 + length;
  }
  return std::unexpected(std::string("JPEG without a frame header"));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only a '%' followed by two hex digits is decoded; "50%" stays "50%".
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only the first 4096 bytes are searched, so an XML prologue or comments may come before the svg
// root.
bool looks_like_svg(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 4096);
  return head.find("<svg") != std::string_view::npos;
}

}  // namespace

std::expected<Picture, std::string> picture_from_bytes(std::string bytes) {
  const std::string_view view = bytes;
  // IHDR must be the first chunk; width and height are the big-endian words at offsets 16 and 20.
  if (view.starts_with("\x89PNG\r\n\x1a\n") && view.size() >= 24 && view.substr(12, 4) == "IHDR") {
    return sized(std::move(bytes), "png", big_endian_32(view, 16), big_endian_32(view, 20));
  }
  if (view.starts_with("\xFF\xD8")) return jpeg_picture(std::move(bytes));
  if ((view.starts_with("GIF87a") || view.starts_with("GIF89a")) && view.size() >= 10) {
    return sized(std::move(bytes), "gif", little_endian_16(view, 6), little_endian_16(view, 8));
  }
  if (looks_like_svg(view)) {
    auto png = mermaid::rasterize_svg(view);
    if (!png) return std::unexpected("SVG could not be drawn: " + png.error().display());
    return picture_from_bytes(std::string(png->begin(), png->end()));
  }
  return std::unexpected(std::string("not a PNG, JPEG, GIF or SVG image"));
}

std::expected<Picture, std::string> load_local_image(const std::filesystem::path& base_folder,
                                                     std::string_view destination) {
  std::string_view local = destination;
  if (local.starts_with("file://")) local.remove_prefix(7);
  std::filesystem::path path{std::string(local)};
  if (path.is_relative()) path = base_folder / path;
  auto bytes = read_regular_file(path, kMaxImageBytes);
  // Destinations are often written percent-encoded (`my%20chart.png`); the file may be named
  // either way.
  if (!bytes && local.find('%') != std::string_view::npos) {
    std::filesystem::path decoded{percent_decoded(local)};
    if (decoded.is_relative()) decoded = base_folder / decoded;
    if (auto second = read_regular_file(decoded, kMaxImageBytes)) bytes = std::move(second);
  }
  if (!bytes) return std::unexpected(bytes.error());
  return picture_from_bytes(std::move(*bytes));
}

bool is_remote(std::string_view destination) {
  if (destination.starts_with("//")) return true;
  const std::size_t colon = destination.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" style drive letters stay local
  for (char c : destination.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return !destination.starts_with("file:");
}

}  // namespace quillo::docx
