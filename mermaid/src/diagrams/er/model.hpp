#pragma once
// An entity-relationship diagram as written: entities with their attributes and the
// relationships between them with crow's-foot cardinalities.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "../layout/graph_layout.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::er {

struct Attribute {
  std::string type;
  std::string name;
  std::string keys;     // "PK", "FK", "UK" or a list like "PK, FK"
  std::string comment;
};

struct Entity {
  std::string id;
  std::string label;  // the alias when one is given, else the id
  std::vector<Attribute> attributes;
  std::vector<std::string> css_classes;
  StyleMap style;
};

// `Parent` is Mermaid's `u` marker, the parent end of a parent-child relationship
// (`PROJECT u--o{ TEAM_MEMBER`); it is written only before the line.
enum class Cardinality { ZeroOrOne, ExactlyOne, ZeroOrMore, OneOrMore, Parent };

struct Relationship {
  int first = 0;
  int second = 0;
  Cardinality first_cardinality = Cardinality::ExactlyOne;   // drawn at the first entity
  Cardinality second_cardinality = Cardinality::ExactlyOne;  // drawn at the second entity
  bool identifying = true;  // solid line; a non-identifying one is dashed
  std::string label;
};

struct Model {
  layout::Direction direction = layout::Direction::TopToBottom;
  std::vector<Entity> entities;
  std::vector<Relationship> relationships;
  std::map<std::string, StyleMap> class_defs;
};

// Graph layout grows faster than linearly with the graph; a text past these limits is refused.
inline constexpr std::size_t kMaxEntities = 2000;
inline constexpr std::size_t kMaxRelationships = 5000;
inline constexpr std::size_t kMaxAttributes = 500;  // per entity

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::er
