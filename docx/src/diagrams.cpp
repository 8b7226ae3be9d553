/*
 * Turns a Mermaid source into a picture in three steps: the renderer's PNG, then a fresh random
 * UUID, then the PNG with the source and that UUID embedded, handed to picture_from_bytes. The
 * first step that fails ends the chain, and its error comes back as a plain message with no
 * picture.
 */
#include "diagrams.hpp"

#include <openssl/rand.h>

#include <array>

#include "quillo/mermaid/codec.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::docx {
namespace {

std::expected<std::string, std::string> new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  // RAND_bytes returns 1 on success; any other result gives an error instead of an id built from
  // the zeroed array.
  if (RAND_bytes(bytes.data(), bytes.size()) != 1) return std::unexpected(std::string("the system's random source failed"));
  // The high nibble of byte 6 becomes 4, so the first digit of the third group always reads "4".
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  // The top two bits of byte 8 become 10, so the first digit of the fourth group is 8, 9, a or b.
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += "0123456789abcdef"[bytes[i] >> 4];
    text += "0123456789abcdef"[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

std::expected<Picture, std::string> draw_diagram(std::string_view source) {
  auto png = mermaid::render_png(source);
  if (!png) return std::unexpected(png.error().display());
  auto uuid = new_uuid_v4();
  if (!uuid) return std::unexpected(uuid.error());
  // The string_view only looks at the PNG's bytes as characters; `png` must stay alive until
  // embed_payload returns.
  auto with_payload = mermaid::embed_payload(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()),
                                             source, *uuid);
  if (!with_payload) return std::unexpected(with_payload.error().display());
  return picture_from_bytes(std::move(*with_payload));
}

}  // namespace quillo::docx
