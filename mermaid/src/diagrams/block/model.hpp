#pragma once
// A parsed block diagram: a tree of blocks laid out on a grid of columns, with edges between
// blocks, before layout.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "../draw/label.hpp"
#include "../draw/markers.hpp"
#include "../flowchart/model.hpp"
#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::block {

using flowchart::Shape;
using flowchart::Stroke;
using flowchart::Text;

enum class Kind {
  Node,   // a shape with a label
  Arrow,  // a block arrow, `id<["label"]>(right, down)`
  Space,  // an empty cell, `space` or one of the cells of `space:N`
  Group,  // `block ... end` or `block:id ... end`, with children of its own
};

// The ways a block arrow points; `x` and `y` are left and right, up and down.
enum ArrowDirection : unsigned { kRight = 1, kLeft = 2, kUp = 4, kDown = 8 };

struct Block {
  std::string id;
  Kind kind = Kind::Node;
  Text text;                 // the id itself when no text was given; empty for groups and spaces
  Shape shape = Shape::Rect;
  unsigned directions = 0;   // block arrows: a set of ArrowDirection bits
  int span = 1;              // columns taken, `a:3`
  int parent = -1;           // -1 only for the root (block 0)
  std::vector<int> children;
  int columns = -1;          // groups: `columns N`; -1 for as many as there are children
  std::vector<std::string> classes;
  StyleMap style;
};

struct Edge {
  int from = -1;
  int to = -1;
  Stroke stroke = Stroke::Normal;
  ArrowHead head = ArrowHead::None;
  ArrowHead tail = ArrowHead::None;
  Text text;
};

struct Model {
  std::vector<Block> blocks;  // blocks[0] is the diagram itself, the root group
  std::map<std::string, int, std::less<>> block_index;
  std::vector<Edge> edges;
  std::map<std::string, StyleMap, std::less<>> class_defs;
  std::string accessible_title;
  std::string accessible_description;
};

// The grid layout is linear in the number of blocks, so these bound the drawing, not the time:
// past them the picture is too large to read or to rasterise.
inline constexpr std::size_t kMaxBlocks = 5000;       // every block, space cell and group
inline constexpr std::size_t kMaxEdges = 5000;
inline constexpr std::size_t kMaxNestingDepth = 32;   // `block ... end` inside one another
inline constexpr int kMaxColumns = 500;               // `columns N`
inline constexpr int kMaxSpan = 500;                  // `a:N` and `space:N`
inline constexpr std::size_t kMaxLabelBytes = 8 * 1024;

/// Parses the block diagram that starts at the preamble's header line. Every syntax error is
/// collected with its line and column; the error lists the first few.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::block
