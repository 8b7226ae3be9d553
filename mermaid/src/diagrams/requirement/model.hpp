#pragma once
// A requirement diagram as written: requirements of six kinds with their fields, elements that
// satisfy or verify them, and the typed relationships between the two.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "../layout/graph_layout.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::requirement {

enum class Kind { Requirement, Functional, Interface, Performance, Physical, DesignConstraint, Element };

enum class Risk { Unset, Low, Medium, High };
enum class VerifyMethod { Unset, Analysis, Demonstration, Inspection, Test };

struct Node {
  Kind kind = Kind::Requirement;
  std::string name;
  // Requirement fields.
  std::string id;
  std::string text;
  Risk risk = Risk::Unset;
  VerifyMethod verify_method = VerifyMethod::Unset;
  // Element fields.
  std::string type;
  std::string doc_ref;
  std::vector<std::string> css_classes;
  StyleMap style;
};

enum class Relation { Contains, Copies, Derives, Satisfies, Verifies, Refines, Traces };

struct Relationship {
  Relation relation = Relation::Contains;
  std::string source;  // by name: either end may be defined after the relationship
  std::string target;
};

struct Model {
  layout::Direction direction = layout::Direction::TopToBottom;
  std::vector<Node> nodes;  // in the order they were defined
  std::vector<Relationship> relationships;
  std::map<std::string, StyleMap> class_defs;
};

/// The name Mermaid shows for `kind` between guillemets, e.g. "Functional Requirement".
std::string_view kind_title(Kind kind);
/// The relationship's keyword, e.g. "satisfies".
std::string_view relation_name(Relation relation);
std::string_view risk_title(Risk risk);
std::string_view verify_method_title(VerifyMethod method);

// Graph layout grows faster than linearly with the graph; a text past these limits is refused.
inline constexpr std::size_t kMaxNodes = 2000;
inline constexpr std::size_t kMaxRelationships = 5000;

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::requirement
