// Picture sizes from file headers, including files that lie about themselves.
#include <gtest/gtest.h>

#include <string>

#include "pictures.hpp"

namespace quillo::docx {
namespace {

// Builds a byte string; each int is truncated to one char.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Signature, IHDR length 13, then width and height as 32-bit big-endian values. Only the low 16
// bits are set, so sizes must stay below 65536.
std::string png_header(int width, int height) {
  return "\x89PNG\r\n\x1a\n" + bytes({0, 0, 0, 13}) + "IHDR" +
         bytes({0, 0, width >> 8, width & 255, 0, 0, height >> 8, height & 255, 8, 6, 0, 0, 0});
}

// SOI, an APP0 segment of 16 bytes, then a baseline frame header.
std::string jpeg(int width, int height) {
  // The APP0 length 16 counts its own two bytes plus 14 filler bytes. The frame header stores
  // height before width.
  return bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + std::string(14, 'j') +
         bytes({0xFF, 0xC0, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3});
}

TEST(Pictures, SizesComeFromTheHeaders) {
  struct Case {
    const char* name;
    std::string file;
    std::string_view extension;
    std::uint32_t width, height;
  } const cases[] = {
      {"png", png_header(300, 200), "png", 300, 200},
      {"jpeg_after_app_segment", jpeg(640, 480), "jpeg", 640, 480},
      {"gif", "GIF87a" + bytes({0x10, 0x01, 0x20, 0}), "gif", 272, 32},
      {"svg_drawn_to_png", R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)", "png", 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = picture_from_bytes(c.file);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->extension, c.extension);
    EXPECT_EQ(picture->width_px, c.width);
    EXPECT_EQ(picture->height_px, c.height);
  }
}

// Each bad file gives its own message instead of a picture.
TEST(Pictures, LyingOrTruncatedFilesAreRefused) {
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  } const cases[] = {
      {"png_of_zero_width", png_header(0, 10), "image size 0x10 is not usable"},
      {"truncated_png", png_header(10, 10).substr(0, 20), "not a PNG, JPEG, GIF or SVG image"},
      {"jpeg_without_frame", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2}), "JPEG without a frame header"},
      {"jpeg_segment_of_length_zero", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}), "malformed JPEG"},
      {"jpeg_garbage_between_segments", bytes({0xFF, 0xD8, 0x12, 0x34, 0, 0}), "malformed JPEG"},
      {"text", "just text", "not a PNG, JPEG, GIF or SVG image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = picture_from_bytes(c.file);
    ASSERT_FALSE(picture.has_value());
    EXPECT_EQ(picture.error(), c.error);
  }
}

// Anything with a scheme other than file is remote, as is a protocol-relative "//" path. A
// one-letter prefix such as "C:" or "a:" is treated as a local path.
TEST(Pictures, RemoteMeansAnySchemeButFile) {
  for (std::string_view remote : {"https://x/a.png", "http://x/a.png", "//cdn/a.png", "data:image/png;base64,AA"}) {
    EXPECT_TRUE(is_remote(remote)) << remote;
  }
  for (std::string_view local : {"a.png", "../up/a.png", "/abs/a.png", "file:///abs/a.png", "C:/pics/a.png", "a:b.png"}) {
    EXPECT_FALSE(is_remote(local)) << local;
  }
}

}  // namespace
}  // namespace quillo::docx
