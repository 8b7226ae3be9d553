// quillo-core: the Markdown document model behind the analysis tools.
//
//   quillo::core::Document document = quillo::core::parse_document(markdown_text);
//   for (std::string_view diagram : quillo::core::mermaid_sources(document)) draw(diagram);
//   std::string words = quillo::core::plain_text(document, document.roots());
//
// A Document keeps only what analysis needs: headings, code blocks, links, images and
// the inline text around them. Its nodes live in one arena and name their children by
// index, so building, walking and destroying a document never recurse: a text nested
// 100,000 block quotes deep is as safe as a flat one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::core {

/// What a node stands for. Tables, strikethrough, footnotes and HTML blocks have no
/// kind: their content belongs to the node that encloses them.
enum class NodeKind : std::uint8_t {
  Heading,    ///< level, children
  Paragraph,  ///< children
  CodeBlock,  ///< lang, text
  Code,       ///< text: an inline code span
  BlockQuote, ///< children
  List,       ///< ordered, children
  Item,       ///< children
  Emphasis,   ///< children
  Strong,     ///< children
  Link,       ///< url, title, children
  Image,      ///< url, alt, title
  Rule,       ///< a thematic break
  HardBreak,
  SoftBreak,
  Text,       ///< text: one text run
  Html,       ///< text: raw HTML, block or inline
};

/// Index of a node in its Document; valid only with the document that gave it.
using NodeId = std::uint32_t;

/// The texts that only code blocks, links and images carry. They sit apart from the
/// nodes so that the far more numerous text runs and breaks stay small.
struct NodeDetails {
  std::string_view lang;
  std::string_view url;
  std::string_view title;
  std::string_view alt;
};

/// One node. Which fields mean something depends on `kind` (see NodeKind); the others
/// are empty. Texts view bytes owned by the Document and live as long as it. Read the
/// children through Document::children. Nodes are many (one per text run, break and
/// container), so a node is kept to 40 bytes: the texts of code blocks, links and
/// images are read through the functions below.
class Node {
 public:
  NodeKind kind = NodeKind::Text;
  std::uint8_t level = 0;   ///< Heading: 1 to 6
  bool ordered = false;     ///< List: true for an ordered (numbered) list
  std::uint32_t children_begin = 0;  ///< position of the first child in the document's child table
  std::uint32_t children_size = 0;   ///< number of children
  std::string_view text;    ///< Text, Code, Html: the text; CodeBlock: its content without trailing LFs

  /// CodeBlock: the whole info string; empty for indented blocks and bare fences.
  std::string_view lang() const { return details_ ? details_->lang : std::string_view{}; }
  /// Link, Image: the destination as resolved by the parser.
  std::string_view url() const { return details_ ? details_->url : std::string_view{}; }
  /// Link, Image: the title, empty when there is none.
  std::string_view title() const { return details_ ? details_->title : std::string_view{}; }
  /// Image: plain text of its description.
  std::string_view alt() const { return details_ ? details_->alt : std::string_view{}; }

 private:
  friend class DocumentBuilder;
  NodeDetails* details_ = nullptr;  // owned by the Document; null when every detail is empty
};

/// A parsed Markdown text: the ordered top-level nodes and everything below them.
/// Owns all its texts (it never points into the source). Move-only, since nodes view
/// the document's own text storage.
class Document {
 public:
  /// An empty document.
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// The top-level nodes, in document order.
  std::span<const NodeId> roots() const;

  /// The node `id`; `id` must come from this document.
  const Node& node(NodeId id) const { return node_chunks_[id >> kNodeChunkBits][id & kNodeChunkMask]; }

  /// The children of `node` (a node of this document), in order.
  std::span<const NodeId> children(const Node& node) const {
    return {child_ids_.data() + node.children_begin, node.children_size};
  }

  /// How many nodes the document holds, at every depth.
  std::size_t node_count() const { return node_count_; }

 private:
  friend class DocumentBuilder;

  // Nodes live in fixed-size chunks rather than one growing vector: a large document
  // then writes each node once, instead of copying the whole arena into fresh memory
  // at every doubling (on big inputs that copying and its page faults cost more than
  // parsing).
  static constexpr unsigned kNodeChunkBits = 12;
  static constexpr NodeId kNodeChunkMask = (NodeId{1} << kNodeChunkBits) - 1;

  NodeId append_node(const Node& node);
  Node& mutable_node(NodeId id) { return node_chunks_[id >> kNodeChunkBits][id & kNodeChunkMask]; }
  // Forgets the nodes from `count` on; their chunks stay for the nodes that follow.
  void truncate_nodes(std::size_t count) { node_count_ = count; }

  std::vector<std::unique_ptr<Node[]>> node_chunks_;
  std::deque<NodeDetails> details_;  // a deque, since nodes point at its entries
  std::size_t node_count_ = 0;
  std::vector<NodeId> child_ids_;  // one contiguous run per node, the roots' run last
  std::uint32_t roots_begin_ = 0;
  std::uint32_t roots_size_ = 0;
  std::vector<std::unique_ptr<char[]>> text_blocks_;  // never move once written: nodes view them
};

/// Parses `markdown` (UTF-8; invalid bytes and NULs are tolerated) with tables, GFM-style
/// footnotes and strikethrough, and nothing else, into its Document. Never fails; an
/// empty text gives an empty document.
Document parse_document(std::string_view markdown);

/// The `text` of every code block whose info string has "mermaid" as its first
/// whitespace-separated word (case-sensitive), in document order, looking inside
/// headings, paragraphs, block quotes, lists, items, emphasis and links. The views
/// borrow from `document`.
std::vector<std::string_view> mermaid_sources(const Document& document);

/// The concatenated text of the Text and Code nodes among `nodes`, looking into the
/// children of Emphasis, Strong and Link nodes. Breaks, HTML, images and block nodes
/// give nothing, not even a space.
std::string plain_text(const Document& document, std::span<const NodeId> nodes);

/// Calls `visit` for each node of `document` reached depth-first in document order,
/// a node before its children, descending only into Heading, Paragraph, BlockQuote,
/// List, Item, Emphasis, Strong and Link nodes. Code blocks, images and leaves are
/// visited but not entered.
void walk_document(const Document& document, const std::function<void(const Node&)>& visit);

}  // namespace quillo::core
