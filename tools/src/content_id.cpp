// The one place that talks to the BLAKE3 C library.
#include "quillo/tools/lint.hpp"

#include <blake3.h>

#include <array>
#include <cstdint>

namespace quillo::tools {

// Hashes the whole source with BLAKE3 and renders the digest as lowercase hex, two digits per byte
// with the high nibble first. For example, byte 0xA7 becomes "a7", so 32 bytes become 64
// characters.
std::string content_id(std::string_view source) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, source.data(), source.size());
  std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
  blake3_hasher_finalize(&hasher, digest.data(), digest.size());

  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace quillo::tools
