// Every diagram type, one line each. Detection tries them in this order and the first match
// wins, so a type whose keyword is a prefix of another's must come after it.
#include <array>

#include "diagrams/diagram_type.hpp"
#include "diagrams/class/class.hpp"
#include "diagrams/er/er.hpp"
#include "diagrams/flowchart/flowchart.hpp"
#include "diagrams/gantt/gantt.hpp"
#include "diagrams/pie/pie.hpp"
#include "diagrams/sequence/sequence.hpp"
#include "diagrams/state/state.hpp"

namespace quillo::mermaid {
namespace {


#define QUILLO_KEYWORDS(...) [](std::string_view keyword) { \
    for (std::string_view known : {__VA_ARGS__}) if (keyword == known) return true; \
    return false; }

// Types Mermaid knows that are not drawn here yet: they are named in the error rather than
// reported as unknown.
const std::array kTypes = {
    flowchart::kDiagramType,
    sequence::kDiagramType,
    class_diagram::kDiagramType,
    state::kDiagramType,
    er::kDiagramType,
    DiagramType{"journey", QUILLO_KEYWORDS("journey"), nullptr},
    gantt::kDiagramType,
    pie::kDiagramType,
    DiagramType{"quadrantChart", QUILLO_KEYWORDS("quadrantChart"), nullptr},
    DiagramType{"requirement", QUILLO_KEYWORDS("requirementDiagram", "requirement"), nullptr},
    DiagramType{"gitGraph", QUILLO_KEYWORDS("gitGraph"), nullptr},
    DiagramType{"c4", QUILLO_KEYWORDS("C4Context", "C4Container", "C4Component", "C4Dynamic", "C4Deployment"), nullptr},
    DiagramType{"mindmap", QUILLO_KEYWORDS("mindmap"), nullptr},
    DiagramType{"timeline", QUILLO_KEYWORDS("timeline"), nullptr},
    DiagramType{"zenuml", QUILLO_KEYWORDS("zenuml"), nullptr},
    DiagramType{"sankey", QUILLO_KEYWORDS("sankey-beta", "sankey"), nullptr},
    DiagramType{"xychart", QUILLO_KEYWORDS("xychart-beta", "xychart"), nullptr},
    DiagramType{"block", QUILLO_KEYWORDS("block-beta", "block"), nullptr},
    DiagramType{"packet", QUILLO_KEYWORDS("packet-beta", "packet"), nullptr},
    DiagramType{"kanban", QUILLO_KEYWORDS("kanban"), nullptr},
    DiagramType{"architecture", QUILLO_KEYWORDS("architecture-beta", "architecture"), nullptr},
    DiagramType{"radar", QUILLO_KEYWORDS("radar-beta", "radar"), nullptr},
    DiagramType{"treemap", QUILLO_KEYWORDS("treemap-beta", "treemap"), nullptr},
};

#undef QUILLO_KEYWORDS

}  // namespace

std::span<const DiagramType> diagram_types() { return kTypes; }

}  // namespace quillo::mermaid
