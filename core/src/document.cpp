/*
 * Grows the node arena chunk by chunk and exposes the roots' run of the child table; moves are
 * defaulted, so they hand over the arena and text storage without copying nodes.
 */
#include "quillo/core/ast.hpp"

namespace quillo::core {

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

NodeId Document::append_node(const Node& node) {
  const auto id = static_cast<NodeId>(node_count_);
  // A new chunk is needed only when the id lands one past the last chunk: id 4096 opens chunk 1.
  if ((id >> kNodeChunkBits) == node_chunks_.size()) {
    node_chunks_.push_back(std::make_unique_for_overwrite<Node[]>(std::size_t{1} << kNodeChunkBits));
  }
  mutable_node(id) = node;
  ++node_count_;
  return id;
}

std::span<const NodeId> Document::roots() const {
  return {child_ids_.data() + roots_begin_, roots_size_};
}

}  // namespace quillo::core
