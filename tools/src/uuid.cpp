#include "uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <cstdio>

namespace quillo::tools {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), bytes.size()) != 1) {
    // Without a working random source no identifier can be trusted to be unique.
    std::fputs("quillo-mcp-server: the system's random source failed\n", stderr);
    std::abort();
  }
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += "0123456789abcdef"[bytes[i] >> 4];
    text += "0123456789abcdef"[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace quillo::tools
