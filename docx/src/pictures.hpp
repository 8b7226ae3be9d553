#pragma once
// Pictures for the document: local image files and drawn diagrams, as bytes Word can show
// (PNG, JPEG, GIF) with their natural size in pixels.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillo::docx {

/// One picture to embed.
struct Picture {
  std::string bytes;
  std::string_view extension;     ///< "png", "jpeg" or "gif": the part name's extension
  std::uint32_t width_px = 0;     ///< natural size, at 96 pixels per inch
  std::uint32_t height_px = 0;
};

/// Image files larger than this are not embedded (their alt text stays): it bounds what one
/// `![](...)` can add to the document and to memory.
inline constexpr std::size_t kMaxImageBytes = 32u << 20;

/// The picture in `bytes` when they are a PNG, JPEG or GIF whose header gives a size, or an SVG
/// drawn to PNG (librsvg, no external resources loaded). Errors say what was wrong.
std::expected<Picture, std::string> picture_from_bytes(std::string bytes);

/// The local image `destination` of a Markdown image, relative to `base_folder` unless
/// absolute, read with `read_regular_file` (so FIFOs and devices are refused). `..` is allowed.
std::expected<Picture, std::string> load_local_image(const std::filesystem::path& base_folder,
                                                     std::string_view destination);

/// True when `destination` names something remote (a URL with a scheme other than `file:`,
/// or a protocol-relative `//host/...`); such images are never fetched.
bool is_remote(std::string_view destination);

}  // namespace quillo::docx
