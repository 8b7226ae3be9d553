#pragma once
// A class diagram as written: classes with their members, relations between them, namespaces
// and notes.

#include <expected>
#include <string>
#include <vector>

#include "../layout/graph_layout.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::class_diagram {

struct Member {
  std::string text;  // as displayed: generics as <T>, a method's return type after " : "
  bool is_static = false;    // drawn underlined
  bool is_abstract = false;  // drawn in italics
};

struct ClassBox {
  std::string id;
  std::string label;  // the name as displayed, with generics
  std::vector<std::string> annotations;  // "interface" for <<interface>>
  std::vector<Member> attributes;
  std::vector<Member> methods;
  int namespace_index = -1;
  std::vector<std::string> css_classes;
  StyleMap style;  // from `style`
};

/// The end of a relation line, as drawn at that end.
enum class End { None, Triangle, FilledDiamond, HollowDiamond, Arrow, Lollipop };

struct Relation {
  int from = 0;
  int to = 0;
  End from_end = End::None;
  End to_end = End::None;
  bool dashed = false;
  std::string label;
  std::string from_cardinality;
  std::string to_cardinality;
};

struct Namespace {
  std::string label;
  int parent = -1;
  bool declared = false;  // named by a `namespace` line, not only made as a dotted name's ancestor
};

struct Note {
  std::string text;
  int target = -1;  // the class it is attached to, or -1
};

struct Model {
  layout::Direction direction = layout::Direction::TopToBottom;
  std::vector<ClassBox> classes;
  std::vector<Relation> relations;
  std::vector<Namespace> namespaces;
  std::vector<Note> notes;
  std::map<std::string, StyleMap> class_defs;
};

// Graph layout grows faster than linearly with the graph; a text past these limits is refused.
inline constexpr std::size_t kMaxClasses = 2000;
inline constexpr std::size_t kMaxRelations = 5000;
inline constexpr std::size_t kMaxMembers = 200;  // per class
inline constexpr std::size_t kMaxNamespaceDepth = 20;

/// Reads the class diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::class_diagram
