// The parse stage of every Mermaid diagram type: the preamble reader, then the parser
// of the type the header names. Layout and drawing are left out.
#include "diagrams/class/model.hpp"
#include "diagrams/er/model.hpp"
#include "diagrams/flowchart/parse.hpp"
#include "diagrams/gantt/model.hpp"
#include "diagrams/pie/model.hpp"
#include "diagrams/sequence/model.hpp"
#include "diagrams/state/model.hpp"
#include "diagrams/common/preamble.hpp"
#include "diagrams/diagram_type.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using quillo::mermaid::Preamble;

template <auto Parse>
void parse_only(const Preamble& preamble) {
  (void)Parse(preamble);
}

// Each drawn type's id and its parser.
struct TypeParser {
  std::string_view id;
  void (*parse)(const Preamble&);
};

constexpr TypeParser kParsers[] = {
    {"flowchart", parse_only<quillo::mermaid::flowchart::parse>},
    {"sequence", parse_only<quillo::mermaid::sequence::parse>},
    {"class", parse_only<quillo::mermaid::class_diagram::parse>},
    {"state", parse_only<quillo::mermaid::state::parse>},
    {"er", parse_only<quillo::mermaid::er::parse>},
    {"gantt", parse_only<quillo::mermaid::gantt::parse>},
    {"pie", parse_only<quillo::mermaid::pie::parse>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const auto preamble = quillo::mermaid::read_preamble(source);
  if (!preamble) return 0;
  for (const auto& type : quillo::mermaid::diagram_types()) {
    if (!type.detect(preamble->keyword)) continue;
    for (const TypeParser& parser : kParsers) {
      if (parser.id == type.id) parser.parse(*preamble);
    }
    break;
  }
  return 0;
}
