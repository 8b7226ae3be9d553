#include "quillo/core/ast.hpp"

namespace quillo::core {

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::span<const NodeId> Document::roots() const {
  return {child_ids_.data() + roots_begin_, roots_size_};
}

}  // namespace quillo::core
