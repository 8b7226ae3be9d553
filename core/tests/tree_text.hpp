// A compact one-line picture of a Document for test expectations, e.g.
//   Heading(1)["Title"] Paragraph["a " Emphasis["b"] SoftBreak]
#pragma once

#include "quillo/core/ast.hpp"

#include <string>

namespace quillo::core::testing {

// Line ends are shown escaped so that expectations stay on one line.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

// Recursive on purpose: it only ever sees the small trees of expectations.
inline std::string tree_text(const Document& document, std::span<const NodeId> nodes) {
  std::string out;
  for (NodeId id : nodes) {
    const Node& node = document.node(id);
    if (!out.empty()) out += ' ';
    switch (node.kind) {
      case NodeKind::Heading: out += "Heading(" + std::to_string(node.level) + ")"; break;
      case NodeKind::Paragraph: out += "Paragraph"; break;
      case NodeKind::CodeBlock: out += "CodeBlock(" + quoted(node.lang) + "," + quoted(node.text) + ")"; break;
      case NodeKind::Code: out += "Code(" + quoted(node.text) + ")"; break;
      case NodeKind::BlockQuote: out += "BlockQuote"; break;
      case NodeKind::List: out += node.ordered ? "List(ordered)" : "List"; break;
      case NodeKind::Item: out += "Item"; break;
      case NodeKind::Emphasis: out += "Emphasis"; break;
      case NodeKind::Strong: out += "Strong"; break;
      case NodeKind::Link: out += "Link(" + quoted(node.url) + "," + quoted(node.title) + ")"; break;
      case NodeKind::Image:
        out += "Image(" + quoted(node.url) + "," + quoted(node.alt) + "," + quoted(node.title) + ")";
        break;
      case NodeKind::Rule: out += "Rule"; break;
      case NodeKind::HardBreak: out += "HardBreak"; break;
      case NodeKind::SoftBreak: out += "SoftBreak"; break;
      case NodeKind::Text: out += quoted(node.text); break;
      case NodeKind::Html: out += "Html(" + quoted(node.text) + ")"; break;
    }
    const auto children = document.children(node);
    if (!children.empty()) out.append("[").append(tree_text(document, children)).append("]");
  }
  return out;
}

inline std::string tree_text(const Document& document) { return tree_text(document, document.roots()); }

}  // namespace quillo::core::testing
