// The code block ranges of a text, read from the block pass alone.
#include "internal.hpp"

namespace quillo::markdown {

using detail::Block;
using detail::BlockType;
using detail::kNone;

std::vector<SourceRange> detail::code_block_ranges_of(const Document& doc) {
  const std::string_view text = doc.source;
  std::vector<SourceRange> ranges;
  // Depth-first over the tree without recursion: blocks removed while parsing (reference
  // definitions, paragraphs turned into other blocks) are unlinked and never reached.
  std::int32_t index = doc.blocks[0].first_child;
  while (index != kNone) {
    const Block& b = doc.blocks[index];
    if (b.type == BlockType::CodeBlock) {
      const std::size_t start = doc.extra_of(b).start_offset;
      const detail::LineList lines = doc.lines_of(b);
      std::size_t end = lines.empty() ? start : lines.back().end;
      if (lines.empty()) {
        while (end < text.size() && !detail::is_line_end(text[end])) ++end;
      }
      ranges.push_back({start, end});
    }
    if (b.first_child != kNone) {
      index = b.first_child;
      continue;
    }
    while (index != kNone && doc.blocks[index].next == kNone) index = doc.blocks[index].parent;
    if (index != kNone) index = doc.blocks[index].next;
  }
  return ranges;
}

std::vector<SourceRange> code_block_ranges(std::string_view text, Options options) {
  detail::Document doc;
  doc.options = options;
  if (options.old_footnotes) doc.options.footnotes = false;
  // NUL bytes are not block syntax; reading the text as given keeps offsets into it.
  doc.source = text;
  detail::parse_blocks(doc);
  return detail::code_block_ranges_of(doc);
}

}  // namespace quillo::markdown
