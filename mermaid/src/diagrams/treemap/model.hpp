#pragma once
// A treemap as written: an indented tree of sections and `"Name": value` leaves, with
// `classDef` styles.

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::treemap {

struct Item {
  std::string name;
  double value = 0;        // a leaf's own value; sections add their children's
  bool has_value = false;  // written with ": value"
  std::string style_class;
  std::vector<std::size_t> children;  // indices into Model::items
  std::size_t line = 0;               // 1-based, for errors found after parsing
};

struct Model {
  std::string title;
  std::vector<Item> items;          // items[0] is the unnamed root above the top-level items
  std::map<std::string, StyleMap> classes;
};

// Every item is a box and up to two labels; the squarified layout is linear per section.
inline constexpr std::size_t kMaxItems = 10000;
// Each level adds padding; far before this the inner boxes have no room left.
inline constexpr std::size_t kMaxDepth = 64;

/// Reads the treemap after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::treemap
