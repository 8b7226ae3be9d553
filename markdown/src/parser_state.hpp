// The pull side: walks the block tree depth-first without recursion and hands out
// its events, running the inline pass for each leaf as the walk reaches it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extensions.hpp"
#include "internal.hpp"

namespace quillo::markdown {

using detail::Block;
using detail::BlockType;
using detail::kNone;

class ParserState {
 public:
  ParserState(std::string_view text, Options options) {
    doc_.options = options;
    if (options.old_footnotes) doc_.options.footnotes = false;
    if (text.find('\0') != std::string_view::npos) {
      doc_.owned_source.reserve(text.size() + 16);
      for (char c : text) {
        if (c == '\0') doc_.owned_source += "\xEF\xBF\xBD";
        else doc_.owned_source += c;
      }
      doc_.source = doc_.owned_source;
    } else {
      doc_.source = text;
    }
    detail::parse_blocks(doc_);
    next_block_ = doc_.blocks[0].first_child;
  }

  std::vector<SourceRange> code_block_ranges() const {
    return code_ranges_ ? *code_ranges_ : detail::code_block_ranges_of(doc_);
  }

  // The next event in its compact form, or null at the end of the document. It and
  // its data stay valid until the following call.
  const detail::RawEvent* next_raw() {
    while (read_ >= buffer_.events.size()) {
      buffer_.clear();
      read_ = 0;
      if (!step()) return nullptr;
    }
    return &buffer_.events[read_++];
  }

  const TagData& data_of(const detail::RawEvent& event) const { return buffer_.data[event.data]; }

  std::optional<Event> next();

 private:
  // Emits the events of one step of the walk; false at the end of the document.
  bool step() {
    if (inline_pending_) {
      if (!inlines_.emit(buffer_, kInlineBatch)) finish_inlines();
      return true;
    }
    if (table_.table != kNone) {
      const Block& table = doc_.blocks[table_.table];
      detail::emit_table_row(doc_, table, table_, inlines_, buffer_);
      if (table_.next_row == table.line_count) table_.table = kNone;
      return true;
    }
    if (next_block_ != kNone) {
      if (open_.empty()) release_walked_blocks(next_block_);
      std::int32_t index = next_block_;
      const Block& b = doc_.blocks[index];
      if (enter(index)) {
        open_.push_back(index);
        next_block_ = b.first_child;
      } else {
        next_block_ = b.next;
      }
      return true;
    }
    if (open_.empty()) return false;
    std::int32_t index = open_.back();
    open_.pop_back();
    leave(index);
    next_block_ = doc_.blocks[index].next;
    return true;
  }

  // At a top-level block the walk is done with every block before it, but for the
  // first term of a definition list, which the list takes in after it was made; the
  // chunks of those blocks go back to the heap. The document block goes with them: the
  // walk never reads it (see parent_of). The code block ranges are kept first.
  void release_walked_blocks(std::int32_t top) {
    std::size_t keep = static_cast<std::size_t>(top);
    const Block& b = doc_.blocks[keep];
    if (b.first_child != kNone) keep = std::min(keep, static_cast<std::size_t>(b.first_child));
    if (keep < kReleaseAtLeast) return;
    if (!code_ranges_) code_ranges_ = detail::code_block_ranges_of(doc_);
    doc_.blocks.release_before(keep);
  }

  // The block's container, null for a top-level block.
  const Block* parent_of(const Block& b) const { return b.parent > 0 ? &doc_.blocks[b.parent] : nullptr; }

  bool in_tight_container(const Block& b) const {
    const Block* container = parent_of(b);
    if (container == nullptr) return false;
    const Block& parent = *container;
    if (parent.type == BlockType::Item) return doc_.blocks[parent.parent].tight;
    if (parent.type == BlockType::DefinitionBody) return parent.tight;
    return false;
  }

  // Emits the start of a block (and the whole of a leaf); true when its children follow.
  bool enter(std::int32_t index) {
    const Block& b = doc_.blocks[index];
    switch (b.type) {
      case BlockType::BlockQuote:
        buffer_.start(TagKind::BlockQuote, BlockQuote{b.alert()});
        return has_children(b, TagKind::BlockQuote);
      case BlockType::List: {
        List list;
        if (b.ordered) list.start = doc_.extra_of(b).list_start;
        buffer_.start(TagKind::List, list);
        return has_children(b, TagKind::List);
      }
      case BlockType::Item:
        buffer_.start(TagKind::Item);
        return has_children(b, TagKind::Item);
      case BlockType::FootnoteDefinition:
        buffer_.start(TagKind::FootnoteDefinition, FootnoteDefinition{CowStr(std::string(doc_.extra_of(b).label))});
        return has_children(b, TagKind::FootnoteDefinition);
      case BlockType::DefinitionList:
        buffer_.start(TagKind::DefinitionList);
        return has_children(b, TagKind::DefinitionList);
      case BlockType::DefinitionBody:
        buffer_.start(TagKind::DefinitionListDefinition);
        return has_children(b, TagKind::DefinitionListDefinition);
      case BlockType::DefinitionTitle:
        buffer_.start(TagKind::DefinitionListTitle);
        emit_inlines(content_of(b), TagKind::DefinitionListTitle);
        return false;
      case BlockType::Paragraph: emit_paragraph(index); return false;
      case BlockType::Heading: emit_heading(b); return false;
      case BlockType::ThematicBreak: buffer_.leaf(EventKind::Rule); return false;
      case BlockType::CodeBlock: emit_code_block(b); return false;
      case BlockType::HtmlBlock: emit_html_block(b); return false;
      case BlockType::Table:
        table_.table = index;
        table_.next_row = 0;
        table_.padded = 0;
        detail::emit_table_row(doc_, b, table_, inlines_, buffer_);
        if (table_.next_row == b.line_count) table_.table = kNone;
        return false;
      case BlockType::Metadata: emit_metadata(b); return false;
      case BlockType::Document: return true;
    }
    return false;
  }

  bool has_children(const Block& b, TagKind tag) {
    if (b.first_child != kNone) return true;
    buffer_.end(tag);
    return false;
  }

  void leave(std::int32_t index) {
    switch (doc_.blocks[index].type) {
      case BlockType::BlockQuote: buffer_.end(TagKind::BlockQuote); break;
      case BlockType::List: buffer_.end(TagKind::List); break;
      case BlockType::Item: buffer_.end(TagKind::Item); break;
      case BlockType::FootnoteDefinition: buffer_.end(TagKind::FootnoteDefinition); break;
      case BlockType::DefinitionList: buffer_.end(TagKind::DefinitionList); break;
      case BlockType::DefinitionBody: buffer_.end(TagKind::DefinitionListDefinition); break;
      default: break;
    }
  }

  // The inline text of a leaf: a view of the source when its lines sit next to each
  // other there, else the lines joined into a buffer the document owns.
  std::string_view content_of(const Block& b) {
    const detail::LineList lines = doc_.lines_of(b);
    if (lines.empty()) return {};
    std::string_view src = doc_.source;
    bool contiguous = true;
    for (std::size_t i = 0; i < lines.size() && contiguous; ++i) {
      if (lines[i].pad != 0) contiguous = false;
      if (i + 1 < lines.size()) {
        for (std::size_t p = lines[i].end; p < lines[i + 1].start; ++p) {
          char c = src[p];
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r') { contiguous = false; break; }
        }
      }
    }
    if (contiguous) return src.substr(lines.front().start, lines.back().end - lines.front().start);
    std::string& joined = doc_.buffers.emplace_back();
    for (const auto& line : lines) {
      joined.append(line.pad, ' ');
      joined.append(src.substr(line.start, line.end - line.start));
      joined += '\n';
    }
    return joined;
  }

  void emit_paragraph(std::int32_t index) {
    const Block& b = doc_.blocks[index];
    std::string_view content = content_of(b);
    const bool tight = in_tight_container(b);
    const Block* parent = parent_of(b);
    if (!tight) buffer_.start(TagKind::Paragraph);
    if (doc_.options.tasklists && parent && parent->type == BlockType::Item && parent->first_child == index) {
      if (auto marker = detail::task_marker(content)) {
        buffer_.task(marker->checked);
        content = content.substr(marker->length);
      }
    }
    emit_inlines(content, tight ? std::nullopt : std::optional<TagKind>(TagKind::Paragraph));
  }

  void emit_heading(const Block& b) {
    std::string_view content = content_of(b);
    Heading heading;
    heading.level = b.subtype;
    if (doc_.options.heading_attributes) {
      content = detail::take_heading_attributes(content, heading, !b.setext);
    } else if (!b.setext) {
      content = detail::strip_closing_hashes(content);
    }
    buffer_.start(TagKind::Heading, std::move(heading));
    emit_inlines(content, TagKind::Heading);
  }

  // Parses a leaf's inline text and hands out its first batch of events; later steps
  // hand out the rest, then `end` (the leaf's End event, when it has one).
  void emit_inlines(std::string_view content, std::optional<TagKind> end) {
    inline_end_ = end;
    if (doc_.options.autolink) {
      // Bare links are found over whole runs of text: the leaf's events come out at once.
      inlines_.run(content, buffer_);
      finish_inlines();
      return;
    }
    inlines_.parse(content);
    inline_pending_ = true;
    if (!inlines_.emit(buffer_, kInlineBatch)) finish_inlines();
  }

  void finish_inlines() {
    inline_pending_ = false;
    if (inline_end_) buffer_.end(*inline_end_);
  }

  void emit_code_block(const Block& b) {
    CodeBlock data;
    data.kind = b.fenced ? CodeBlockKind::Fenced : CodeBlockKind::Indented;
    // Owned: callers may keep an info string after the parser is gone.
    data.info = CowStr(std::string(doc_.extra_of(b).info));
    buffer_.start(TagKind::CodeBlock, std::move(data));
    emit_text_lines(b);
    buffer_.end(TagKind::CodeBlock);
  }

  void emit_html_block(const Block& b) {
    buffer_.start(TagKind::HtmlBlock);
    emit_lines(b, EventKind::Html);
    buffer_.end(TagKind::HtmlBlock);
  }

  void emit_metadata(const Block& b) {
    buffer_.start(TagKind::MetadataBlock, MetadataBlock{static_cast<MetadataKind>(b.subtype)});
    emit_text_lines(b);
    buffer_.end(TagKind::MetadataBlock);
  }

  // One event per line, each ending in LF: the source's own bytes when they already
  // do, else an owned copy.
  void emit_lines(const Block& b, EventKind kind) {
    std::string_view src = doc_.source;
    for (const auto& line : doc_.lines_of(b)) {
      if (line.pad == 0 && line.end < src.size() && src[line.end] == '\n') {
        buffer_.leaf(kind, src.substr(line.start, line.end + 1 - line.start));
        continue;
      }
      std::string& text = line_scratch_;
      text.assign(line.pad, ' ');
      text.append(src.substr(line.start, line.end - line.start));
      text += '\n';
      buffer_.changed_leaf(kind, text);
    }
  }

  // Text lines as few events as possible: lines that follow each other in the source
  // with nothing between (a top-level code block, as most are) make one event.
  void emit_text_lines(const Block& b) {
    std::string_view src = doc_.source;
    std::size_t run_start = 0;
    std::size_t run_end = 0;
    auto flush = [&] {
      if (run_end > run_start) buffer_.leaf(EventKind::Text, src.substr(run_start, run_end - run_start));
      run_start = run_end = 0;
    };
    for (const auto& line : doc_.lines_of(b)) {
      if (line.pad == 0 && line.end < src.size() && src[line.end] == '\n') {
        if (run_end != line.start || run_end == run_start) {
          flush();
          run_start = line.start;
        }
        run_end = line.end + 1;
        continue;
      }
      flush();
      std::string& text = line_scratch_;
      text.assign(line.pad, ' ');
      text.append(src.substr(line.start, line.end - line.start));
      text += '\n';
      buffer_.changed_leaf(EventKind::Text, text);
    }
    flush();
  }

  detail::Document doc_;
  detail::InlinePass inlines_{doc_};
  detail::TableCursor table_;
  // Events per step while a leaf's inline events are handed out.
  static constexpr std::size_t kInlineBatch = 256;
  bool inline_pending_ = false;
  std::optional<TagKind> inline_end_;
  detail::EventBuffer buffer_;
  std::string line_scratch_;
  std::size_t read_ = 0;
  std::int32_t next_block_ = kNone;
  std::vector<std::int32_t> open_;
  // Blocks walked before the release is worth a look (one arena chunk).
  static constexpr std::size_t kReleaseAtLeast = 1024;
  std::optional<std::vector<SourceRange>> code_ranges_;
};

}  // namespace quillo::markdown
