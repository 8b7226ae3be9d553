// Every diagram type, one line each. Detection tries them in this order and the first match
// wins, so a type whose keyword is a prefix of another's must come after it.
#include <array>

#include "diagrams/architecture/model.hpp"
#include "diagrams/architecture/scene.hpp"
#include "diagrams/block/model.hpp"
#include "diagrams/block/scene.hpp"
#include "diagrams/c4/model.hpp"
#include "diagrams/c4/scene.hpp"
#include "diagrams/class/model.hpp"
#include "diagrams/class/scene.hpp"
#include "diagrams/cynefin/model.hpp"
#include "diagrams/cynefin/scene.hpp"
#include "diagrams/diagram_type.hpp"
#include "diagrams/er/model.hpp"
#include "diagrams/er/scene.hpp"
#include "diagrams/eventmodeling/model.hpp"
#include "diagrams/eventmodeling/scene.hpp"
#include "diagrams/flowchart/model.hpp"
#include "diagrams/flowchart/scene.hpp"
#include "diagrams/gantt/model.hpp"
#include "diagrams/gantt/scene.hpp"
#include "diagrams/mindmap/model.hpp"
#include "diagrams/mindmap/scene.hpp"
#include "diagrams/git/model.hpp"
#include "diagrams/git/scene.hpp"
#include "diagrams/ishikawa/model.hpp"
#include "diagrams/ishikawa/scene.hpp"
#include "diagrams/journey/model.hpp"
#include "diagrams/journey/scene.hpp"
#include "diagrams/kanban/model.hpp"
#include "diagrams/kanban/scene.hpp"
#include "diagrams/packet/model.hpp"
#include "diagrams/packet/scene.hpp"
#include "diagrams/pie/model.hpp"
#include "diagrams/railroad/model.hpp"
#include "diagrams/railroad/scene.hpp"
#include "diagrams/pie/scene.hpp"
#include "diagrams/quadrant/model.hpp"
#include "diagrams/quadrant/scene.hpp"
#include "diagrams/radar/model.hpp"
#include "diagrams/radar/scene.hpp"
#include "diagrams/requirement/model.hpp"
#include "diagrams/requirement/scene.hpp"
#include "diagrams/sankey/model.hpp"
#include "diagrams/sankey/scene.hpp"
#include "diagrams/sequence/model.hpp"
#include "diagrams/sequence/scene.hpp"
#include "diagrams/state/model.hpp"
#include "diagrams/state/scene.hpp"
#include "diagrams/tree_view/model.hpp"
#include "diagrams/tree_view/scene.hpp"
#include "diagrams/treemap/model.hpp"
#include "diagrams/treemap/scene.hpp"
#include "diagrams/venn/model.hpp"
#include "diagrams/venn/scene.hpp"
#include "diagrams/timeline/model.hpp"
#include "diagrams/timeline/scene.hpp"
#include "diagrams/wardley/model.hpp"
#include "diagrams/wardley/scene.hpp"
#include "diagrams/xychart/model.hpp"
#include "diagrams/xychart/scene.hpp"
#include "diagrams/zenuml/model.hpp"
#include "diagrams/zenuml/scene.hpp"

namespace quillo::mermaid {
namespace {

// Each entry pairs a type name with the keywords that select it; drawn_type also binds that type's
// parse function as a template argument, while the "info" entry comes from known_type with none.
// The array is constexpr, so the table is fixed at compile time with no runtime registration. Its
// element type is deduced from the initialisers, so every helper must yield the same DiagramType
// type.
constexpr std::array kTypes = {
    drawn_type<flowchart::parse>("flowchart", {"graph", "flowchart", "flowchart-v2", "flowchart-elk"}),
    drawn_type<sequence::parse>("sequence", {"sequenceDiagram"}),
    drawn_type<class_diagram::parse>("class", {"classDiagram", "classDiagram-v2"}),
    drawn_type<state::parse>("state", {"stateDiagram", "stateDiagram-v2"}),
    drawn_type<er::parse>("er", {"erDiagram"}),
    drawn_type<journey::parse>("journey", {"journey"}),
    drawn_type<gantt::parse>("gantt", {"gantt"}),
    drawn_type<pie::parse>("pie", {"pie"}),
    drawn_type<quadrant::parse>("quadrantChart", {"quadrantChart"}),
    drawn_type<requirement::parse>("requirement", {"requirementDiagram", "requirement"}),
    drawn_type<git::parse>("gitGraph", {"gitGraph"}),
    drawn_type<c4::parse>("c4", {"C4Context", "C4Container", "C4Component", "C4Dynamic", "C4Deployment"}),
    drawn_type<mindmap::parse>("mindmap", {"mindmap"}),
    drawn_type<timeline::parse>("timeline", {"timeline"}),
    drawn_type<zenuml::parse>("zenuml", {"zenuml"}),
    drawn_type<sankey::parse>("sankey", {"sankey-beta", "sankey"}),
    drawn_type<xychart::parse>("xychart", {"xychart-beta", "xychart"}),
    drawn_type<block::parse>("block", {"block-beta", "block"}),
    drawn_type<packet::parse>("packet", {"packet-beta", "packet"}),
    drawn_type<kanban::parse>("kanban", {"kanban"}),
    drawn_type<architecture::parse>("architecture", {"architecture-beta", "architecture"}),
    drawn_type<radar::parse>("radar", {"radar-beta", "radar"}),
    drawn_type<treemap::parse>("treemap", {"treemap-beta", "treemap"}),
    known_type("info", {"info"}),
    drawn_type<eventmodeling::parse>("eventmodeling", {"eventmodeling"}),
    drawn_type<wardley::parse>("wardley", {"wardley-beta", "wardley"}),
    drawn_type<venn::parse>("venn", {"venn-beta", "venn"}),
    drawn_type<tree_view::parse>("treeView", {"treeView-beta", "treeView"}),
    drawn_type<ishikawa::parse>("ishikawa", {"ishikawa-beta", "ishikawa"}),
    drawn_type<cynefin::parse>("cynefin", {"cynefin-beta", "cynefin"}),
    drawn_type<railroad::parse>("railroad", {"railroad-beta", "railroad", "railroad-ebnf-beta", "railroad-ebnf", "railroad-abnf-beta",
                            "railroad-abnf", "railroad-peg-beta", "railroad-peg"}),
};

}  // namespace

// Exposes the static table as a read-only span over constant storage. It lives for the whole
// program, so callers may hold it freely, and it lists the types in the same order detection tries
// them.
std::span<const DiagramType> diagram_types() { return kTypes; }

// Linear scan of the static table, so the returned pointer refers to constant storage and never
// dangles. render_detected turns a null result into an unknown-type error and a found type without
// a render function into an unsupported-type error.
const DiagramType* find_diagram_type(std::string_view keyword) {
  for (const DiagramType& type : kTypes) {
    // Returning at the first accepting entry gives first-match-wins. If two entries' detect both
    // accept a keyword, the earlier one is returned and the later one is never reached for it.
    if (type.detect(keyword)) return &type;
  }
  // Reached when no entry accepts the keyword, including an empty one unless some detect accepts
  // it.
  return nullptr;
}

}  // namespace quillo::mermaid
