// The figure payload codec on arbitrary PNG bytes: chunk parsing, payload reading and
// verification, and embedding. A payload embedded into a file that had none must read
// back whole and verified.
#include "quillo/mermaid/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillo::mermaid::CodecError;
  const std::string_view png(reinterpret_cast<const char*>(data), size);
  (void)quillo::mermaid::parse_chunks(png);
  (void)quillo::mermaid::read_verified_payload(png);
  const auto before = quillo::mermaid::read_payload(png);
  constexpr std::string_view kSource = "graph TD\n  A[\"é\"] --> B\n";
  constexpr std::string_view kUuid = "0b9e3c1e-5d4c-4a7e-9a51-2f1d1c7e8a60";
  const auto embedded = quillo::mermaid::embed_payload(png, kSource, kUuid);
  if (!embedded || before || before.error().kind != CodecError::Kind::NotFound) return 0;
  const auto back = quillo::mermaid::read_verified_payload(*embedded);
  // A file without an IEND chunk gets no payload; anything else must come back as sent.
  if (!back) {
    if (back.error().kind != CodecError::Kind::NotFound) __builtin_trap();
    return 0;
  }
  if (back->source != kSource || back->uuid != kUuid || !back->verification) __builtin_trap();
  return 0;
}
