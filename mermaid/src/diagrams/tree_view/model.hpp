#pragma once
// A tree view as written: an indented list of names under an implicit root "/", each row with
// its depth, an optional description, class and icon.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::tree_view {

struct Row {
  std::string name;
  std::size_t depth = 0;      // 0 for the root, 1 for the rows written at the outermost indent
  bool directory = false;     // written with a trailing '/' (or the root)
  std::string description;    // after "##"
  std::string css_class;      // after ":::"
  std::string icon;           // inside "icon(...)"; empty when none was given
  std::size_t last_child = 0; // index of the last row directly under this one; 0 for a leaf
};

struct Model {
  std::vector<Row> rows;  // in reading order; rows[0] is the root
};

// Each row is a line of text and two strokes; a listing of this size is unreadable already.
inline constexpr std::size_t kMaxRows = 5000;
// Depth costs indentation width; beyond this the labels have run off any page.
inline constexpr std::size_t kMaxDepth = 64;

/// Reads the tree after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::tree_view
