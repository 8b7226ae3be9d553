#pragma once
// An architecture diagram as written: groups (nested), services and junctions placed in them,
// and edges that leave and enter their ends on named sides.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::architecture {

enum class Side { Left, Right, Top, Bottom };

struct Group {
  std::string id;
  std::string icon;   // empty when none was given
  std::string title;
  std::optional<std::size_t> parent;  // index into Model::groups
};

enum class NodeKind { Service, Junction };

struct Node {
  std::string id;
  NodeKind kind = NodeKind::Service;
  std::string icon;       // an icon name; empty when none was given
  std::string icon_text;  // a service drawn as a text box instead of an icon
  std::string title;
  std::optional<std::size_t> group;  // index into Model::groups
};

struct Edge {
  std::size_t from = 0, to = 0;  // indices into Model::nodes
  Side from_side = Side::Right, to_side = Side::Left;
  bool arrow_at_from = false, arrow_at_to = false;
  bool from_group = false, to_group = false;  // the `{group}` modifier: the end is the node's group
  std::string label;
};

struct Model {
  std::vector<Group> groups;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
};

// Every service and junction takes a grid cell and a search for a free one; past this the
// picture is unreadable anyway.
inline constexpr std::size_t kMaxNodes = 2000;
inline constexpr std::size_t kMaxGroups = 500;
inline constexpr std::size_t kMaxEdges = 5000;
// Group frames nest by padding; deeper nesting is refused rather than drawn as slivers, which
// also bounds every walk up the parent chain.
inline constexpr std::size_t kMaxGroupDepth = 16;

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::architecture
