#pragma once
// A Sankey diagram as written: CSV rows of `source,target,value`, nodes named by their first use.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::sankey {

struct Flow {
  std::size_t source = 0;  // index into Model::nodes
  std::size_t target = 0;
  double value = 0;
  std::size_t line = 0;  // 1-based source line, for errors found after parsing
};

struct Model {
  std::vector<std::string> nodes;  // in order of first appearance
  std::vector<Flow> flows;
};

// Every flow is a path and every node a box and a label; beyond these the diagram is a smear
// and the layout's relaxation passes grow with nodes times flows.
inline constexpr std::size_t kMaxFlows = 5000;
inline constexpr std::size_t kMaxNodes = 2000;

/// Reads the Sankey rows after `preamble`'s header line. Errors name the line and column;
/// flows that form a cycle are an error naming the nodes on it.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::sankey
