#pragma once
// A C4 diagram as written: people, systems, containers and components (each plain, external,
// database or queue), the boundaries and deployment nodes that hold them, and the
// relationships between them, with the style and layout updates applied.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::c4 {

enum class Level { Context, Container, Component, Dynamic, Deployment };

enum class ElementKind { Person, System, Container, Component };
enum class Variant { Plain, Database, Queue };

struct Colours {
  std::string background;  // empty: the kind's own colour
  std::string border;
  std::string text;
};

struct Element {
  ElementKind kind = ElementKind::System;
  Variant variant = Variant::Plain;
  bool external = false;
  std::string alias;
  std::string label;
  std::string technology;  // containers and components: "[Container: technology]"
  std::string description;
  int boundary = -1;  // innermost boundary holding it, -1 for none
  Colours colours;
};

struct Boundary {
  std::string alias;
  std::string label;
  std::string type;         // shown as "[type]" under the label
  std::string description;  // deployment nodes only
  bool deployment_node = false;  // drawn with a solid outline
  int parent = -1;
  Colours colours;
};

enum class RelKind { Rel, BiRel, Up, Down, Left, Right, Back };

struct Rel {
  RelKind kind = RelKind::Rel;
  std::string from;
  std::string to;
  std::string label;
  std::string technology;
  std::string text_colour;
  std::string line_colour;
  double offset_x = 0;
  double offset_y = 0;
};

struct Model {
  Level level = Level::Context;
  std::string title;
  std::vector<Element> elements;
  std::vector<Boundary> boundaries;
  std::vector<Rel> rels;
  int shapes_in_row = 4;
  int boundaries_in_row = 2;
};

// The row layout is linear in the elements, but every one is measured text; past these limits a
// text is refused.
inline constexpr std::size_t kMaxElements = 2000;
inline constexpr std::size_t kMaxBoundaries = 500;
inline constexpr std::size_t kMaxRels = 5000;
inline constexpr std::size_t kMaxNesting = 50;  // boundaries inside boundaries
inline constexpr int kMaxInRow = 100;           // `$c4ShapeInRow`, `$c4BoundaryInRow`

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::c4
