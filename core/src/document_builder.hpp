// Turns a parser's event stream into a Document, one event at a time.
#pragma once

#include "quillo/core/ast.hpp"
#include "quillo/markdown/markdown.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::core {

// Builds a Document from properly nested events. Start events of the modelled
// containers open a node; their End events close it and hand it to the node below.
// Containers without a node kind (tables, strikethrough, footnote definitions, HTML
// blocks) open nothing, so their content lands in the enclosing open node. The open
// nodes are an explicit stack: nesting depth costs memory, never call depth.
class DocumentBuilder {
 public:
  void add(const markdown::Event& event);

  // Closes whatever is still open and gives the document; the builder is spent.
  Document finish() &&;

 private:
  struct OpenNode {
    NodeId id;
    std::size_t pending_begin;   // where this node's children start in pending_children_
    std::size_t child_ids_size;  // size of the child table when the node opened
  };

  void open(Node node);
  void close();
  void add_leaf(Node node);
  std::string_view store(std::string_view text);

  Document document_;
  std::vector<OpenNode> open_nodes_;
  // Children collected for every open node, innermost last; the document's own
  // top-level nodes sit at the bottom.
  std::vector<NodeId> pending_children_;
  std::string code_text_;
  char* block_cursor_ = nullptr;
  std::size_t block_room_ = 0;
};

}  // namespace quillo::core
