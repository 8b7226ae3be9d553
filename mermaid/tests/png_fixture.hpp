#pragma once
// Builds small, real PNG files for codec and figure tests.

#include "quillo/mermaid/codec.hpp"

#include <zlib.h>

#include <string>

namespace quillo::mermaid::testing {

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A valid 1x1 8-bit grey PNG: signature, IHDR, IDAT, IEND.
inline std::string tiny_png() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  write_chunk(png, "IHDR", be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5));
  const unsigned char row[2] = {0, 0x80};
  unsigned char deflated[64];
  uLongf size = sizeof deflated;
  compress(deflated, &size, row, sizeof row);
  write_chunk(png, "IDAT", std::string(reinterpret_cast<char*>(deflated), size));
  write_chunk(png, "IEND", "");
  return png;
}

}  // namespace quillo::mermaid::testing
