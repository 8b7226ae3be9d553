/*
 * Turns parser events into Document nodes. Start events of modelled containers push an open node;
 * End events pop it and move the children it gathered in a shared pending list into the document's
 * child table; leaves go straight into that pending list. Code block text is buffered until its
 * End, and an image's description is flattened to alt text and then dropped. Every text is copied
 * into the document's own blocks through store, and finish closes what is left and appends the
 * top-level run last.
 */
#include "document_builder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace quillo::core {
namespace {

using markdown::EventKind;
using markdown::TagKind;

// Texts are copied into blocks of this size (a longer text gets a block of its own),
// so a document with a million short text runs makes a few hundred allocations.
constexpr std::size_t kTextBlockSize = 64 * 1024;

// The node kind a container opens, or nothing for containers the model leaves out.
std::optional<NodeKind> modelled_kind(TagKind tag) {
  switch (tag) {
    case TagKind::Paragraph: return NodeKind::Paragraph;
    case TagKind::Heading: return NodeKind::Heading;
    case TagKind::BlockQuote: return NodeKind::BlockQuote;
    case TagKind::CodeBlock: return NodeKind::CodeBlock;
    case TagKind::List: return NodeKind::List;
    case TagKind::Item: return NodeKind::Item;
    case TagKind::Emphasis: return NodeKind::Emphasis;
    case TagKind::Strong: return NodeKind::Strong;
    case TagKind::Link: return NodeKind::Link;
    case TagKind::Image: return NodeKind::Image;
    default: return std::nullopt;
  }
}

Node make_node(NodeKind kind, std::string_view text = {}) {
  Node node;
  node.kind = kind;
  node.text = text;
  return node;
}

// Only LF counts, so a block ending in CR LF keeps its final CR.
std::string_view without_trailing_line_feeds(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

void DocumentBuilder::add(const markdown::Event& event) {
  switch (event.kind) {
    case EventKind::Start: {
      const auto kind = modelled_kind(event.tag);
      if (!kind) return;
      Node node = make_node(*kind);
      if (const auto* heading = std::get_if<markdown::Heading>(&event.data)) {
        // Levels outside 1 to 6 are pinned to the nearer bound: 0 becomes 1 and 9 becomes 6.
        node.level = std::clamp<std::uint8_t>(heading->level, 1, 6);
      } else if (const auto* list = std::get_if<markdown::List>(&event.data)) {
        // Any start number, even 1, marks the list as ordered; only its presence is kept.
        node.ordered = list->start.has_value();
      } else if (const auto* link = std::get_if<markdown::Link>(&event.data)) {
        // Images arrive with Link data too, so their url and title are stored here; an empty title
        // is stored as an empty view.
        node.details_ = &document_.details_.emplace_back(
            NodeDetails{.url = store(link->destination.view()), .title = store(link->title.view())});
      } else if (const auto* code = std::get_if<markdown::CodeBlock>(&event.data)) {
        if (code->kind == markdown::CodeBlockKind::Fenced && !code->info.view().empty()) {
          node.details_ = &document_.details_.emplace_back(NodeDetails{.lang = store(code->info.view())});
        }
      }
      if (node.kind == NodeKind::CodeBlock) code_text_.clear();
      open(node);
      return;
    }
    case EventKind::End: {
      const auto kind = modelled_kind(event.tag);
      // A well-formed stream closes the innermost open node; anything else is ignored
      // rather than allowed to tear the tree apart.
      if (kind && !open_nodes_.empty() && document_.node(open_nodes_.back().id).kind == *kind) close();
      return;
    }
    case EventKind::Text:
      // Text inside a code block is buffered and joined, so the block gets one text even when the
      // parser splits it into pieces; anywhere else each Text event becomes its own node.
      if (!open_nodes_.empty() && document_.node(open_nodes_.back().id).kind == NodeKind::CodeBlock) {
        code_text_.append(event.text.view());
      } else {
        add_leaf(make_node(NodeKind::Text, store(event.text.view())));
      }
      return;
    case EventKind::Code:
      add_leaf(make_node(NodeKind::Code, store(event.text.view())));
      return;
    case EventKind::InlineHtml:
    case EventKind::Html:
      add_leaf(make_node(NodeKind::Html, store(event.text.view())));
      return;
    case EventKind::SoftBreak: add_leaf(make_node(NodeKind::SoftBreak)); return;
    case EventKind::HardBreak: add_leaf(make_node(NodeKind::HardBreak)); return;
    case EventKind::Rule: add_leaf(make_node(NodeKind::Rule)); return;
    case EventKind::FootnoteReference:
    case EventKind::TaskListMarker:
    case EventKind::InlineMath:
    case EventKind::DisplayMath:
      return;
  }
}

Document DocumentBuilder::finish() && {
  while (!open_nodes_.empty()) close();
  // The roots' run must come after every other run, which is why it is copied only now; once all
  // nodes are closed pending_children_ holds exactly the top level.
  document_.roots_begin_ = static_cast<std::uint32_t>(document_.child_ids_.size());
  document_.roots_size_ = static_cast<std::uint32_t>(pending_children_.size());
  document_.child_ids_.insert(document_.child_ids_.end(), pending_children_.begin(), pending_children_.end());
  return std::move(document_);
}

void DocumentBuilder::open(Node node) {
  // The node is listed as a child of its parent before its own children arrive, so it keeps its
  // place in document order.
  const NodeId id = document_.append_node(node);
  pending_children_.push_back(id);
  open_nodes_.push_back({id, pending_children_.size(), document_.child_ids_.size()});
}

void DocumentBuilder::close() {
  const OpenNode open = open_nodes_.back();
  open_nodes_.pop_back();
  auto& child_ids = document_.child_ids_;
  // The children are the pending entries added since this node opened: a paragraph pushed at index
  // 3 records pending_begin 4, so three later leaves at 4 to 6 become its children.
  const std::span<const NodeId> children(pending_children_.data() + open.pending_begin,
                                         pending_children_.size() - open.pending_begin);
  Node& node = document_.mutable_node(open.id);
  if (node.kind == NodeKind::CodeBlock) {
    node.text = store(without_trailing_line_feeds(code_text_));
    code_text_.clear();
  } else if (node.kind == NodeKind::Image) {
    // The alt text is taken before the truncation below, while the description's nodes can still
    // be read.
    const std::string alt = plain_text(document_, children);
    if (node.details_ == nullptr) node.details_ = &document_.details_.emplace_back();
    node.details_->alt = store(alt);
    // The description's nodes are the last ones made; dropping them keeps the arena to
    // what the document shows.
    document_.truncate_nodes(open.id + 1);
    // Dropping the child ids written since the image opened removes the runs of nested description
    // containers such as Emphasis.
    child_ids.resize(open.child_ids_size);
  } else {
    // A node's children are copied as one contiguous run at the end of the table, so children()
    // can view them by begin and size alone.
    node.children_begin = static_cast<std::uint32_t>(child_ids.size());
    node.children_size = static_cast<std::uint32_t>(children.size());
    child_ids.insert(child_ids.end(), children.begin(), children.end());
  }
  // Removing the children leaves the node's own id as the last pending entry, now a child of
  // whatever encloses it.
  pending_children_.resize(open.pending_begin);
}

void DocumentBuilder::add_leaf(Node node) {
  pending_children_.push_back(document_.append_node(node));
}

std::string_view DocumentBuilder::store(std::string_view text) {
  if (text.empty()) return {};
  // When the text does not fit, the rest of the current block is abandoned: a 100-byte text with
  // 50 bytes left opens a new 64 KiB block, while a 100 KiB text gets a block of exactly its size.
  if (text.size() > block_room_) {
    const std::size_t size = std::max(text.size(), kTextBlockSize);
    document_.text_blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_cursor_ = document_.text_blocks_.back().get();
    block_room_ = size;
  }
  char* stored = block_cursor_;
  std::memcpy(stored, text.data(), text.size());
  block_cursor_ += text.size();
  block_room_ -= text.size();
  return {stored, text.size()};
}

}  // namespace quillo::core
