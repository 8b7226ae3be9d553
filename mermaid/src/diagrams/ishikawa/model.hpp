#pragma once
// An Ishikawa (fishbone) diagram as written: the event at the head and its causes as a tree,
// nested by indentation.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::ishikawa {

struct Cause {
  std::string text;
  std::vector<std::size_t> children;  // indices into Model::causes
};

struct Model {
  std::string event;                // the head
  std::vector<std::size_t> causes;  // the main bones, indices into `all`
  std::vector<Cause> all;
};

// Every cause is a bone and a label; past this the picture is unreadable anyway.
inline constexpr std::size_t kMaxCauses = 2000;
// Nested causes alternate horizontal and diagonal bones; deeper ones are refused rather than
// drawn as slivers, which also bounds the layout's recursion.
inline constexpr std::size_t kMaxDepth = 32;

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::ishikawa
