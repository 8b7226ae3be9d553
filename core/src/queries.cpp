/*
 * Answers queries over a Document with one iterative walk that visits nodes depth-first and enters
 * only the kinds its predicate accepts: plain_text enters inline markup, while mermaid_sources and
 * walk_document enter the outline containers.
 */
#include "quillo/core/ast.hpp"
#include "quillo/core/whitespace.hpp"

#include <vector>

namespace quillo::core {
namespace {

bool holds_outline(NodeKind kind) {
  switch (kind) {
    case NodeKind::Heading:
    case NodeKind::Paragraph:
    case NodeKind::BlockQuote:
    case NodeKind::List:
    case NodeKind::Item:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Link:
      return true;
    default:
      return false;
  }
}

bool holds_inline_text(NodeKind kind) {
  return kind == NodeKind::Emphasis || kind == NodeKind::Strong || kind == NodeKind::Link;
}

// Visits `nodes` and, where `enter` says so, their children, depth-first in document
// order. The pending sibling runs sit on an explicit stack so depth costs no calls.
template <typename Enter, typename Visit>
void walk(const Document& document, std::span<const NodeId> nodes, Enter enter, Visit visit) {
  std::vector<std::span<const NodeId>> pending{nodes};
  while (!pending.empty()) {
    // The top span is consumed from its front, so a node's children are pushed above its remaining
    // siblings and finished before them.
    auto& siblings = pending.back();
    if (siblings.empty()) {
      pending.pop_back();
      continue;
    }
    const Node& node = document.node(siblings.front());
    siblings = siblings.subspan(1);
    visit(node);
    // A node with no children pushes no empty span, so the stack grows only with real nesting.
    if (enter(node.kind) && node.children_size > 0) pending.push_back(document.children(node));
  }
}

// The first run of non-whitespace characters of `text`, whitespace being Unicode's.
std::string_view first_word(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t length = whitespace_length(text, begin)) begin += length;
  std::size_t end = begin;
  while (end < text.size() && whitespace_length(text, end) == 0) ++end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string plain_text(const Document& document, std::span<const NodeId> nodes) {
  std::string text;
  walk(document, nodes, holds_inline_text, [&](const Node& node) {
    if (node.kind == NodeKind::Text || node.kind == NodeKind::Code) text.append(node.text);
  });
  return text;
}

std::vector<std::string_view> mermaid_sources(const Document& document) {
  std::vector<std::string_view> sources;
  walk(document, document.roots(), holds_outline, [&](const Node& node) {
    // Only the first word is compared, so "mermaid title" matches while "mermaidx" and "Mermaid"
    // do not.
    if (node.kind == NodeKind::CodeBlock && first_word(node.lang()) == "mermaid") sources.push_back(node.text);
  });
  return sources;
}

void walk_document(const Document& document, const std::function<void(const Node&)>& visit) {
  walk(document, document.roots(), holds_outline, visit);
}

}  // namespace quillo::core
