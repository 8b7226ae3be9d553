#pragma once
// A mind map as written: one root and its indented descendants, each with a shape, an optional
// icon and CSS classes.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::mindmap {

enum class Shape { Default, Rect, Rounded, Circle, Cloud, Bang, Hexagon };

struct Node {
  std::string text;
  bool markdown = false;  // a "`...`" string: **bold**, *italic* and line ends
  Shape shape = Shape::Default;
  std::string icon;       // `::icon(fa fa-book)`: drawn as a neutral mark, never fetched
  std::string classes;    // `:::urgent large`
  int parent = -1;        // index into Model::nodes; -1 for the root
  int depth = 0;          // 0 for the root
  std::vector<int> children;
};

struct Model {
  std::vector<Node> nodes;  // the root first, then every node in the order written
};

// Each node is a measured box of the picture; a map of thousands is unreadable anyway.
inline constexpr std::size_t kMaxNodes = 5000;
// Layout walks the tree recursively; a chain of nodes deeper than this is refused.
inline constexpr std::size_t kMaxDepth = 100;

/// Reads the mind map after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::mindmap
