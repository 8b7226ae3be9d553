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

// How neighbouring Text nodes are shown: one quoted string each, or joined into one,
// for expectations that should not depend on how the parser splits text runs.
enum class TextRuns { Separate, Joined };

// Recursive on purpose: it only ever sees the small trees of expectations.
inline std::string tree_text(const Document& document, std::span<const NodeId> nodes,
                             TextRuns runs = TextRuns::Separate) {
  std::string out;
  bool after_text = false;
  for (NodeId id : nodes) {
    const Node& node = document.node(id);
    if (runs == TextRuns::Joined && after_text && node.kind == NodeKind::Text) {
      out.pop_back();
      out += quoted(node.text).substr(1);
      continue;
    }
    after_text = node.kind == NodeKind::Text;
    if (!out.empty()) out += ' ';
    switch (node.kind) {
      case NodeKind::Heading: out += "Heading(" + std::to_string(node.level) + ")"; break;
      case NodeKind::Paragraph: out += "Paragraph"; break;
      case NodeKind::CodeBlock: out += "CodeBlock(" + quoted(node.lang()) + "," + quoted(node.text) + ")"; break;
      case NodeKind::Code: out += "Code(" + quoted(node.text) + ")"; break;
      case NodeKind::BlockQuote: out += "BlockQuote"; break;
      case NodeKind::List: out += node.ordered ? "List(ordered)" : "List"; break;
      case NodeKind::Item: out += "Item"; break;
      case NodeKind::Emphasis: out += "Emphasis"; break;
      case NodeKind::Strong: out += "Strong"; break;
      case NodeKind::Link: out += "Link(" + quoted(node.url()) + "," + quoted(node.title()) + ")"; break;
      case NodeKind::Image:
        out += "Image(" + quoted(node.url()) + "," + quoted(node.alt()) + "," + quoted(node.title()) + ")";
        break;
      case NodeKind::Rule: out += "Rule"; break;
      case NodeKind::HardBreak: out += "HardBreak"; break;
      case NodeKind::SoftBreak: out += "SoftBreak"; break;
      case NodeKind::Text: out += quoted(node.text); break;
      case NodeKind::Html: out += "Html(" + quoted(node.text) + ")"; break;
    }
    const auto children = document.children(node);
    if (!children.empty()) out.append("[").append(tree_text(document, children, runs)).append("]");
  }
  return out;
}

inline std::string tree_text(const Document& document, TextRuns runs = TextRuns::Separate) {
  return tree_text(document, document.roots(), runs);
}

}  // namespace quillo::core::testing
