// The parse stage of every drawn Mermaid diagram type: the preamble reader, then the parser
// of the type the header names. Layout and drawing are left out; a new type is covered by its
// registry line alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diagrams/diagram_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const auto preamble = quillo::mermaid::read_preamble(source);
  if (!preamble) return 0;
  for (const auto& type : quillo::mermaid::diagram_types()) {
    if (!type.detect(preamble->keyword)) continue;
    if (type.parse_only != nullptr) (void)type.parse_only(*preamble);
    break;
  }
  return 0;
}
