#pragma once
// A parsed flowchart: nodes, links and subgraphs with their text and styles, before layout.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../layout/graph_layout.hpp"
#include "../draw/label.hpp"
#include "../draw/markers.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::flowchart {

using layout::Direction;

enum class Shape {
  Rect, Round, Stadium, Subroutine, Cylinder, Circle, DoubleCircle, Asymmetric, Rhombus, Hexagon,
  LeanRight, LeanLeft, Trapezoid, TrapezoidAlt, Ellipse,
  // Named shapes of the `@{ shape: ... }` form without a bracket syntax of their own.
  SmallCircle, FilledCircle, FramedCircle, Document, Card, Text, Delay, HorizontalCylinder,
  Bolt, Flag, Hourglass, TaggedRect, Triangle, FlippedTriangle, NotchedPentagon, BowTieRect, ForkBar,
  StackedRect, StackedDocument, SlopedRect, DataStore, LinedCylinder, DividedRect, WindowPane, LinedDocument,
  LinedRect, TaggedDocument, CrossedCircle, CurvedTrapezoid, BraceLeft, BraceRight, Braces, Cloud, Bang,
};

enum class Stroke { Normal, Thick, Dotted, Invisible };

/// CSS-like declarations ("fill", "stroke", "color", ...) from classDef, style and linkStyle.
using mermaid::StyleMap;

struct Text {
  std::string raw;                        // as written, quotes removed
  LabelSyntax syntax = LabelSyntax::Html;
};

struct Node {
  std::string id;
  Text text;                // the id itself when no text was given
  Shape shape = Shape::Rect;
  std::vector<std::string> classes;
  StyleMap style;
  int subgraph = -1;        // innermost subgraph holding the node
  bool declared_shape = false;
};

struct Edge {
  std::string from;         // node or subgraph id
  std::string to;
  Stroke stroke = Stroke::Normal;
  ArrowHead head = ArrowHead::None;
  ArrowHead tail = ArrowHead::None;
  int length = 1;           // extra dashes make longer links
  Text text;
  int line = 0;
  std::string curve;        // `e1@{ curve: ... }` or `linkStyle N interpolate ...`; empty: the chart's
};

struct Subgraph {
  std::string id;
  Text title;
  int parent = -1;
  std::optional<Direction> direction;
  std::vector<std::string> classes;
  StyleMap style;
};

struct Model {
  Direction direction = Direction::TopToBottom;
  std::vector<Node> nodes;
  std::map<std::string, int, std::less<>> node_index;
  std::vector<Edge> edges;
  std::vector<Subgraph> subgraphs;  // parents before children
  std::map<std::string, int, std::less<>> subgraph_index;
  std::map<std::string, StyleMap, std::less<>> class_defs;
  std::map<std::size_t, StyleMap> link_styles;
  StyleMap default_link_style;
  std::string default_curve;  // `linkStyle default interpolate ...`
  std::string accessible_title;
  std::string accessible_description;
};

// Graphviz's dot needs seconds for a few thousand nodes and recurses once per cluster level;
// these bounds keep every accepted diagram within a couple of seconds and a safe stack depth.
inline constexpr std::size_t kMaxNodes = 2000;
inline constexpr std::size_t kMaxEdges = 4000;
inline constexpr std::size_t kMaxSubgraphDepth = 32;
inline constexpr std::size_t kMaxSubgraphs = 500;
// A label past this is not something a reader can take in; measuring it would cost more than
// drawing the rest of the diagram.
inline constexpr std::size_t kMaxLabelBytes = 8 * 1024;

/// Parses the flowchart that starts at the preamble's header line. Every syntax error is
/// collected with its line and column; the error lists the first few.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

/// The shape a `@{ shape: name }` names, or nothing for a name Mermaid does not know.
std::optional<Shape> shape_by_name(std::string_view name);

}  // namespace quillo::mermaid::flowchart
