// The block pass: reads the text line by line into a tree of blocks (containers and
// leaves), closing and opening containers as each line's markers say. Inline content
// stays as line spans; the inline pass reads it later.
#include <algorithm>
#include <array>
#include <cstring>

#include "internal.hpp"

namespace quillo::markdown::detail {
namespace {

// Tab stops fall every four columns. A tab at column 1 moves the cursor 3 columns, to column 4, in
// both find_first_nonspace and advance.
constexpr int kTabStop = 4;
// This many columns of indent make a line indented code. The same amount is stripped from each
// line of indented code and of a footnote definition's continuation.
constexpr int kCodeIndent = 4;

// These are the block types that take the line's text themselves. open_new_blocks stops looking
// for nested starts once it has opened one of them, and add_text's default case adds no paragraph
// to them.
bool accepts_lines(BlockType type) {
  return type == BlockType::Paragraph || type == BlockType::Heading || type == BlockType::CodeBlock ||
         type == BlockType::Table || type == BlockType::Metadata;
}

// The first characters of block starts other than indented code: quotes, headings,
// fences, HTML, setext underlines, table delimiter rows, rules, footnote and
// definition markers, list markers.
constexpr auto kBlockStartChars = [] {
  // The table is built at compile time. It has 256 entries, so every byte cast to unsigned char
  // indexes it.
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(">#`~<=-|:*_[+0123456789")) table[c] = true;
  return table;
}();

// This is a cheap first check before any scanner runs. The cast keeps bytes of 0x80 and above from
// indexing with a negative value.
bool may_open_block(char c) { return kBlockStartChars[static_cast<unsigned char>(c)]; }

// These are the types that may hold child blocks. add_child closes blocks upward until it reaches
// one of them.
bool is_container(BlockType type) {
  switch (type) {
    case BlockType::Document: case BlockType::BlockQuote: case BlockType::List: case BlockType::Item:
    case BlockType::FootnoteDefinition: case BlockType::DefinitionList: case BlockType::DefinitionBody:
      return true;
    default:
      return false;
  }
}

// Builds the block tree in the document's arena. Blocks refer to each other by int32 index through
// parent, first_child, last_child, prev and next. The cursor fields (offset_, column_,
// first_nonspace_, indent_, blank_, partial_tab_) describe only the line being read and are reset
// by process_line. tip_ is the deepest open block.
class BlockParser {
 public:
  // The parser writes straight into the document's block, line and extra stores through these
  // references, and reads the source as a view.
  explicit BlockParser(Document& doc) : doc_(doc), blocks_(doc.blocks), lines_(doc.lines), src_(doc.source) {}

  // The steps run in a fixed order: reset the stores, read every line, close every still-open
  // block from the tip upward, then decide list tightness once all blank-line flags are final.
  void run() {
    blocks_.clear();
    lines_.clear();
    doc_.extras.clear();
    // Index 0 is the document root. add_child(0, ...), tip_ = 0 and the nesting loops all assume
    // the root is there.
    blocks_.push_back(Block{});
    tip_ = 0;
    std::size_t pos = 0;
    // Metadata is tried only where a top-level block may start: the root has no children yet, or
    // its last child is already closed.
    const bool metadata = doc_.options.yaml_metadata || doc_.options.pluses_metadata;
    while (pos < src_.size()) {
      std::int32_t last = blocks_[0].last_child;
      if (metadata && (last == kNone || !blocks_[last].open)) {
        if (std::size_t after = try_metadata_block(pos)) {
          pos = after;
          continue;
        }
      }
      std::size_t end = line_end_at(pos);
      std::size_t next = end;
      if (next < src_.size()) {
        // A CR followed by LF is one line end of two bytes. A lone CR or a lone LF takes one byte.
        next += (src_[next] == '\r' && next + 1 < src_.size() && src_[next + 1] == '\n') ? 2 : 1;
      }
      std::string_view line = src_.substr(pos, end - pos);
      if (previous_line_inert_ && line == previous_line_) {
        // A repeat of a line that changed nothing but blank-line flags changes
        // nothing again; skipping it keeps runs of blank lines under deep nesting linear.
        ++line_number_;
      } else {
        // The flag is cleared first, so a line that returns early from process_line (a closing
        // fence) is never taken for an inert line.
        previous_line_inert_ = false;
        process_line(pos, end);
        previous_line_ = line;
      }
      pos = next;
    }
    while (tip_ != kNone) tip_ = finalize(tip_);
    // This must run after every block is closed, because it reads the final last_line_blank flags
    // of the whole tree.
    compute_tightness();
  }

 private:
  // ---------------------------------------------------------------- tree
  std::int32_t add_child(std::int32_t parent, BlockType type) {
    // A leaf cannot hold children: close blocks until one can.
    while (!is_container(blocks_[parent].type) ||
           (blocks_[parent].type == BlockType::List && type != BlockType::Item) ||
           (blocks_[parent].type == BlockType::DefinitionList && type != BlockType::DefinitionTitle &&
            type != BlockType::DefinitionBody)) {
      // finalize returns the parent, so each pass climbs one level. For example, a Paragraph
      // requested under a List closes the List and retries with the List's parent.
      parent = finalize(parent);
    }
    // The new block's index is the arena's size before the push.
    auto index = static_cast<std::int32_t>(blocks_.size());
    Block& block = blocks_.push_back(Block{});
    block.type = type;
    block.parent = parent;
    // The depth is what can_nest compares against kMaxBlockNesting.
    block.depth = blocks_[parent].depth + 1;
    // Only these types get an extra record, because they need marker, padding, fence, label or
    // start data. A code block also records where its opening line began.
    switch (type) {
      case BlockType::Item: case BlockType::DefinitionBody: case BlockType::List:
      case BlockType::FootnoteDefinition:
        add_extra(index);
        break;
      case BlockType::CodeBlock:
        add_extra(index).start_offset = line_start_;
        break;
      default:
        break;
    }
    Block& p = blocks_[parent];
    // The new block is linked at the end of the parent's doubly linked child list.
    if (p.last_child != kNone) blocks_[p.last_child].next = index;
    else p.first_child = index;
    blocks_[index].prev = p.last_child;
    p.last_child = index;
    return index;
  }

  // `text` with its escapes and entities resolved: a view of the source when it has
  // none, else a copy the document keeps.
  std::string_view unescaped(std::string_view text) {
    // Text without a backslash or ampersand has nothing to resolve, so it stays a view into the
    // source. Otherwise the resolved copy is stored in doc_.buffers, so the returned view outlives
    // this call.
    if (text.find_first_of("\\&") == std::string_view::npos) return text;
    return doc_.buffers.emplace_back(unescape(text));
  }

  void remove_last_child(std::int32_t parent) { remove_block(blocks_[parent].last_child); }

  BlockExtra& add_extra(std::int32_t index) {
    // The block stores the position of its extra record. The extras are cleared at the start of
    // run, so positions count from zero.
    blocks_[index].extra = static_cast<std::int32_t>(doc_.extras.size());
    return doc_.extras.push_back(BlockExtra{});
  }
  BlockExtra& extra(std::int32_t index) { return doc_.extras[static_cast<std::size_t>(blocks_[index].extra)]; }

  // Lines go to the open leaf, whose run is the last of the line list; a run that is
  // not (a leaf that gave up lines at its end) moves there first.
  void append_line(std::int32_t index, LineSpan span) {
    // Lines are kept in one shared list so each block's lines form one contiguous run.
    Block& b = blocks_[index];
    if (b.line_count == 0) {
      b.first_line = static_cast<std::uint32_t>(lines_.size());
    } else if (b.first_line + b.line_count != lines_.size()) {
      const auto first = static_cast<std::uint32_t>(lines_.size());
      for (std::uint32_t i = 0; i < b.line_count; ++i) lines_.push_back(lines_[b.first_line + i]);
      b.first_line = first;
    }
    lines_.push_back(span);
    ++b.line_count;
  }
  LineList lines_of(std::int32_t index) const { return doc_.lines_of(blocks_[index]); }
  // Skipping lines only moves the block's window forward, for consumed reference definitions or an
  // alert marker. The list itself is untouched.
  void drop_first_lines(std::int32_t index, std::uint32_t count) {
    blocks_[index].first_line += count;
    blocks_[index].line_count -= count;
  }

  // Where the line at `pos` ends: at its CR or LF, or at the end of the text. Both are
  // found with memchr; the next LF is remembered, so a text of CR-only line ends is
  // not searched to its end for every line.
  std::size_t line_end_at(std::size_t pos) {
    // The remembered LF is found again only once the cursor has passed it. In "a\rb\rc\n", the
    // first call finds the LF at 5, and later calls only search [pos, 5) for a CR.
    if (next_lf_ < pos || next_lf_ == std::string_view::npos) {
      const void* lf = std::memchr(src_.data() + pos, '\n', src_.size() - pos);
      next_lf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - src_.data()) : src_.size();
    }
    const void* cr = std::memchr(src_.data() + pos, '\r', next_lf_ - pos);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - src_.data()) : next_lf_;
  }

  // ---------------------------------------------------------------- line cursor
  char peek(std::size_t offset) const { return offset < line_.size() ? line_[offset] : '\n'; }

  // The scan is skipped while the cached position still lies ahead of the cursor. Columns follow
  // the tab stops. For "  \tx" from column 0, the two spaces reach column 2, the tab reaches
  // column 4, and indent_ is 4.
  void find_first_nonspace() {
    if (first_nonspace_ <= offset_) {
      first_nonspace_ = offset_;
      first_nonspace_column_ = column_;
      int chars_to_tab = kTabStop - (column_ % kTabStop);
      for (;;) {
        char c = peek(first_nonspace_);
        if (c == ' ') {
          ++first_nonspace_;
          ++first_nonspace_column_;
          if (--chars_to_tab == 0) chars_to_tab = kTabStop;
        } else if (c == '\t') {
          ++first_nonspace_;
          first_nonspace_column_ += chars_to_tab;
          chars_to_tab = kTabStop;
        } else {
          break;
        }
      }
    }
    indent_ = first_nonspace_column_ - column_;
    // The line counts as blank from the cursor when only spaces and tabs come before its end.
    blank_ = is_line_end(peek(first_nonspace_));
  }

  // With `columns` set, `count` is in columns and a tab may be partly consumed. At column 2,
  // advance(1, true) on a tab moves to column 3, leaves offset_ on the tab and sets partial_tab_.
  // Otherwise each tab counts as one character.
  void advance(int count, bool columns) {
    while (count > 0 && offset_ < line_.size()) {
      if (line_[offset_] == '\t') {
        int chars_to_tab = kTabStop - (column_ % kTabStop);
        if (columns) {
          partial_tab_ = chars_to_tab > count;
          int step = std::min(count, chars_to_tab);
          column_ += step;
          offset_ += partial_tab_ ? 0 : 1;
          count -= step;
        } else {
          partial_tab_ = false;
          column_ += chars_to_tab;
          offset_ += 1;
          count -= 1;
        }
      } else {
        partial_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  // The step is in characters, so a tab on the way is consumed whole.
  void advance_to(std::size_t offset) { advance(static_cast<int>(offset - offset_), false); }

  void add_line(std::int32_t block) {
    LineSpan span;
    // After a partly consumed tab, the tab byte is skipped and the columns it still spans are kept
    // as pad. At column 3 this gives a pad of 1.
    if (partial_tab_) {
      ++offset_;
      span.pad = static_cast<std::uint8_t>(kTabStop - (column_ % kTabStop));
    }
    // The span runs from the cursor to the end of the line, without the line end. The start is
    // clamped to the line's length.
    span.start = line_start_ + std::min(offset_, line_.size());
    span.end = line_start_ + line_.size();
    append_line(block, span);
  }

  // ---------------------------------------------------------------- metadata
  std::size_t line_after(std::size_t p) const {
    // Only LF ends a line here, unlike line_end_at. A CR before it stays in the line.
    std::size_t e = src_.find('\n', p);
    return e == std::string_view::npos ? src_.size() : e + 1;
  }

  // The line at `p` is `fence` (three characters) and nothing but trailing blanks.
  bool is_fence_line(std::size_t p, std::string_view fence) const {
    if (src_.substr(p, 3) != fence) return false;
    std::size_t q = p + 3;
    while (q < src_.size() && (is_space_or_tab(src_[q]) || src_[q] == '\r')) ++q;
    return q >= src_.size() || src_[q] == '\n';
  }

  // A `---` (YAML) or `+++` block where a top-level block may start, whose first
  // line is not blank and which a closing line ends (`---` or `...` for YAML).
  // Returns the offset after the block, or 0 when the line does not open one.
  std::size_t try_metadata_block(std::size_t start) {
    const Options& o = doc_.options;
    std::string_view fence;
    if (o.yaml_metadata && is_fence_line(start, "---")) fence = "---";
    else if (o.pluses_metadata && is_fence_line(start, "+++")) fence = "+++";
    else return 0;
    std::size_t content = line_after(start);
    // A first line that is empty or at the end of the text does not open a block.
    if (content >= src_.size() || is_line_end(src_[content])) return 0;
    // Once a search for a closing line has failed, no later one can succeed: this
    // keeps a text of many unclosed openers linear.
    std::size_t& no_close_after = fence == "---" ? no_yaml_close_after_ : no_pluses_close_after_;
    if (content >= no_close_after) return 0;
    for (std::size_t p = content; p < src_.size(); p = line_after(p)) {
      if (!is_fence_line(p, fence) && !(fence == "---" && is_fence_line(p, "..."))) continue;
      if (p == content) return 0;  // `---` twice: two rules
      // Block 0 is the root, so no block is closed to add this one. The block holds the lines
      // between the fences and is closed at once, so the tip goes back to the root.
      std::int32_t block = add_child(0, BlockType::Metadata);
      blocks_[block].subtype = static_cast<std::uint8_t>(fence == "---" ? MetadataKind::Yaml : MetadataKind::Pluses);
      for (std::size_t q = content; q < p; q = line_after(q)) {
        std::size_t e = q;
        while (e < src_.size() && src_[e] != '\n') ++e;
        // Each span drops its LF and a CR before it.
        if (e > q && src_[e - 1] == '\r') --e;
        append_line(block, {q, e, 0});
      }
      blocks_[block].open = false;
      tip_ = 0;
      return line_after(p);
    }
    // No closing line follows `content`, so no later opener of the same kind can find one either.
    no_close_after = content;
    return 0;
  }

  // ---------------------------------------------------------------- per line
  void process_line(std::size_t start, std::size_t end) {
    // All the per-line cursor state is reset here. The index of the next block to be created marks
    // which blocks this line opened.
    ++line_number_;
    line_start_ = start;
    line_ = src_.substr(start, end - start);
    offset_ = 0;
    column_ = 0;
    first_nonspace_ = 0;
    first_nonspace_column_ = 0;
    indent_ = 0;
    blank_ = false;
    partial_tab_ = false;
    rule_fail_char_ = 0;
    first_block_of_line_ = blocks_.size();

    bool all_matched = true;
    std::int32_t container = 0;
    // From the root, each open last child is asked in turn whether the line continues it. A
    // continuing container consumes its own markers. The first one that fails ends the walk, and
    // its parent becomes the container.
    for (;;) {
      std::int32_t last = blocks_[container].last_child;
      if (last == kNone || !blocks_[last].open) break;
      container = last;
      find_first_nonspace();
      bool matched = false;
      switch (blocks_[container].type) {
        case BlockType::BlockQuote: matched = continue_block_quote(); break;
        case BlockType::Item:
        case BlockType::DefinitionBody: matched = continue_item(container); break;
        case BlockType::FootnoteDefinition: matched = continue_footnote(container); break;
        case BlockType::CodeBlock:
          if (!continue_code_block(container)) {
            // A closing fence ends the code block and uses up the whole line, so nothing is opened
            // or added for it.
            if (line_done_) { line_done_ = false; return; }
            matched = false;
          } else {
            matched = true;
          }
          break;
        case BlockType::HtmlBlock:
          // HTML blocks of kinds 1 to 5 run on over blank lines and end only at their end
          // condition, which add_text checks. The other kinds end at a blank line.
          matched = blocks_[container].subtype <= 5 || !blank_;
          break;
        case BlockType::Paragraph:
        case BlockType::DefinitionTitle:
          matched = !blank_;
          break;
        case BlockType::Table:
          // A table ends at a blank line or at an empty row.
          matched = !blank_ && !is_empty_table_row(line_.substr(first_nonspace_));
          break;
        case BlockType::List:
        case BlockType::DefinitionList:
          // A list always continues. Its items decide whether the line belongs to them.
          matched = true;
          break;
        default:
          matched = false;
      }
      if (!matched) {
        container = blocks_[container].parent;
        all_matched = false;
        break;
      }
    }
    // last_matched_ is a member because term_from_paragraph may move it to a definition list while
    // blocks are opened.
    last_matched_ = container;
    container = open_new_blocks(container, all_matched);
    add_text(container, last_matched_);
  }

  // A quote line needs at most 3 columns of indent, a `>`, and one optional space or tab. These
  // are consumed in columns, so a tab after `>` may be split.
  bool continue_block_quote() {
    if (indent_ > 3 || peek(first_nonspace_) != '>') return false;
    advance(indent_ + 1, true);
    if (is_space_or_tab(peek(offset_))) advance(1, true);
    return true;
  }

  // The line must reach the item's content column. For "- foo", the marker offset is 0 and the
  // padding is 2, so the next line needs 2 columns of indent. A blank line continues only an item
  // that already has content, so an empty item ends at a blank line.
  bool continue_item(std::int32_t item) {
    const BlockExtra& e = extra(item);
    if (indent_ >= e.marker_offset + e.padding) {
      advance(e.marker_offset + e.padding, true);
      return true;
    }
    if (blank_ && blocks_[item].first_child != kNone) {
      advance_to(first_nonspace_);
      return true;
    }
    return false;
  }

  // A definition continues with 4 columns of indent, which are stripped, or with a blank line.
  bool continue_footnote(std::int32_t footnote) {
    if (indent_ >= kCodeIndent) {
      advance(kCodeIndent, true);
      return true;
    }
    if (blank_) {
      advance_to(first_nonspace_);
      return true;
    }
    // Under the older rules a definition runs on until a blank line.
    if (doc_.options.old_footnotes && !blocks_[footnote].last_line_blank) return true;
    return false;
  }

  bool continue_code_block(std::int32_t code) {
    const Block& b = blocks_[code];
    if (!b.fenced) {
      if (indent_ >= kCodeIndent) { advance(kCodeIndent, true); return true; }
      if (blank_) { advance_to(first_nonspace_); return true; }
      return false;
    }
    // The fence character is kept in the block's subtype.
    const char fence_char = static_cast<char>(b.subtype);
    const BlockExtra& e = extra(code);
    // A closing fence has the same character and at most 3 columns of indent. scan_close_fence is
    // given the opening fence's length to judge it.
    if (indent_ <= 3 && peek(first_nonspace_) == fence_char &&
        scan_close_fence(line_, first_nonspace_, fence_char, static_cast<std::size_t>(e.fence_length))) {
      tip_ = finalize(code);
      line_done_ = true;
      return false;
    }
    // Up to the opening fence's indent in spaces or tabs is stripped from each content line, one
    // column at a time.
    for (int i = e.fence_offset; i > 0 && is_space_or_tab(peek(offset_)); --i) advance(1, true);
    return true;
  }

  // A line like `- - - - … x` is asked at every nesting level whether the rest is
  // a rule; remembering where the last answer failed keeps that line linear.
  bool thematic_break_at(std::size_t pos) {
    char c = peek(pos);
    // rule_fail_char_ is cleared for each line in process_line, so a cached failure applies only
    // within the line that produced it.
    if (c == rule_fail_char_ && pos < rule_fail_stop_) return false;
    std::size_t stop = 0;
    if (scan_thematic_break(line_, pos, &stop)) return true;
    rule_fail_char_ = c;
    rule_fail_stop_ = stop;
    return false;
  }

  // A container that would reach kMaxBlockNesting is not opened. The line then falls through to
  // the later branches of open_new_blocks.
  bool can_nest(std::int32_t container) const { return blocks_[container].depth + 1 < kMaxBlockNesting; }

  // Block starts are tried in a fixed order, and the order decides ambiguous lines. `---` under a
  // paragraph becomes a setext underline, or a table delimiter row, before it is tried as a rule.
  // A rule is tried before a list item. The loop ends once a leaf is opened or nothing more opens.
  std::int32_t open_new_blocks(std::int32_t container, bool all_matched) {
    // A paragraph at the tip means an unmatched line may be a lazy continuation. While that holds,
    // an indented line does not start code. It is cleared once any block opens on this line.
    bool maybe_lazy = blocks_[tip_].type == BlockType::Paragraph;
    const Options& o = doc_.options;
    while (blocks_[container].type != BlockType::CodeBlock && blocks_[container].type != BlockType::HtmlBlock) {
      find_first_nonspace();
      const bool indented = indent_ >= kCodeIndent;
      const char c = peek(first_nonspace_);
      // Most lines start with a letter, which opens no block.
      if (!indented && !may_open_block(c)) break;
      const BlockType ctype = blocks_[container].type;
      int level = 0;
      int html = 0;
      int setext = 0;
      std::size_t fence = 0;
      // The marker and one optional space are consumed, and the loop runs again to look for more
      // markers on the same line.
      if (!indented && c == '>' && can_nest(container)) {
        advance(indent_ + 1, true);
        if (is_space_or_tab(peek(offset_))) advance(1, true);
        container = add_child(container, BlockType::BlockQuote);
      } else if (!indented && c == '#' && (level = scan_atx_heading(line_, first_nonspace_)) > 0) {
        // The cursor is left right after the hashes. add_atx_content takes the rest of the line as
        // the heading text.
        advance_to(first_nonspace_ + static_cast<std::size_t>(level));
        container = add_child(container, BlockType::Heading);
        blocks_[container].subtype = static_cast<std::uint8_t>(level);
      } else if (!indented && (fence = scan_open_fence(line_, first_nonspace_)) > 0) {
        container = add_child(container, BlockType::CodeBlock);
        blocks_[container].fenced = true;
        blocks_[container].subtype = static_cast<std::uint8_t>(c);
        BlockExtra& e = extra(container);
        e.fence_length = static_cast<int>(fence);
        e.fence_offset = indent_;
        // The info string is the rest of the line after the fence, trimmed of spaces and tabs and
        // then unescaped. The fence line adds no content.
        std::size_t info_start = first_nonspace_ + fence;
        std::size_t info_end = line_.size();
        while (info_start < info_end && is_space_or_tab(line_[info_start])) ++info_start;
        while (info_end > info_start && is_space_or_tab(line_[info_end - 1])) --info_end;
        e.info = unescaped(line_.substr(info_start, info_end - info_start));
        advance_to(line_.size());
      } else if (!indented && c == '<' &&
                 (html = scan_html_block_start(line_, first_nonspace_,
                                               ctype == BlockType::Paragraph || (maybe_lazy && !all_matched))) > 0) {
        container = add_child(container, BlockType::HtmlBlock);
        blocks_[container].subtype = static_cast<std::uint8_t>(html);
      } else if (!indented && ctype == BlockType::Paragraph &&
                 (setext = scan_setext_underline(line_, first_nonspace_)) > 0 &&
                 to_setext_heading(container, setext)) {
        advance_to(line_.size());
      } else if (!indented && ctype == BlockType::Paragraph && o.tables && start_table(container)) {
        // start_table reports the table through last_opened_. It may be the paragraph itself,
        // converted.
        container = last_opened_;
        advance_to(line_.size());
      } else if (!indented && !(ctype == BlockType::Paragraph && !all_matched) &&
                 thematic_break_at(first_nonspace_)) {
        container = add_child(container, BlockType::ThematicBreak);
        advance_to(line_.size());
      } else if (!indented && c == '[' && (o.footnotes || o.old_footnotes) && can_nest(container) &&
                 start_footnote(container)) {
        container = last_opened_;
      } else if (!indented && c == ':' && o.definition_lists && can_nest(container) &&
                 start_definition(container)) {
        container = last_opened_;
      } else if (!indented && can_nest(container) &&
                 start_list_item(container)) {
        container = last_opened_;
      } else if (indented && !maybe_lazy && !blank_) {
        advance(kCodeIndent, true);
        container = add_child(container, BlockType::CodeBlock);
      } else {
        break;
      }
      // Once a leaf that takes lines is opened, no further starts are looked for. After containers
      // such as `> - `, the loop goes on with the rest of the line.
      if (accepts_lines(blocks_[container].type)) break;
      maybe_lazy = false;
    }
    return container;
  }

  // The paragraph is turned into a heading in place, with the level given by the underline. The
  // underline itself adds no text.
  bool to_setext_heading(std::int32_t paragraph, int level) {
    if (!resolve_paragraph_definitions(paragraph)) return false;
    Block& b = blocks_[paragraph];
    b.type = BlockType::Heading;
    b.setext = true;
    b.subtype = static_cast<std::uint8_t>(level);
    return true;
  }

  // Consumes leading reference definitions of a paragraph; false when nothing is left.
  bool resolve_paragraph_definitions(std::int32_t paragraph) {
    const LineList lines = lines_of(paragraph);
    // Only a paragraph whose first line starts with `[` can begin with a definition.
    if (lines.empty() || src_[lines[0].start] != '[') return true;
    std::string joined;
    std::vector<std::size_t> line_offsets;
    for (const LineSpan& l : lines) {
      line_offsets.push_back(joined.size());
      joined.append(src_.substr(l.start, l.end - l.start));
      joined += '\n';
    }
    // The lines are joined with '\n', and the parser reports how many bytes it consumed. Every
    // line that starts before that point is dropped. For "[a]: /u" and "text", line offsets are 0
    // and 8; 8 bytes consumed drops one line.
    std::size_t consumed = parse_reference_definitions(doc_, joined);
    if (consumed == 0) return true;
    std::uint32_t drop = 0;
    while (drop < line_offsets.size() && line_offsets[drop] < consumed) ++drop;
    drop_first_lines(paragraph, drop);
    return blocks_[paragraph].line_count != 0;
  }

  // A delimiter row under the paragraph's last line makes that line a table header.
  // Under a longer paragraph the header must start with a pipe.
  bool start_table(std::int32_t paragraph) {
    const LineList lines = lines_of(paragraph);
    if (lines.empty()) return false;
    const LineSpan header_span = lines.back();
    std::string_view header = src_.substr(header_span.start, header_span.end - header_span.start);
    // A header under other paragraph lines must start with a pipe.
    if (lines.size() > 1 && !header.starts_with('|')) return false;
    // A header ending in an unescaped backslash runs on into the next line (a hard break).
    std::size_t backslashes = 0;
    while (backslashes < header.size() && header[header.size() - 1 - backslashes] == '\\') ++backslashes;
    // An odd count means the last backslash is not escaped. `a\\` has two and passes; `a\` has one
    // and fails.
    if (backslashes % 2 == 1) return false;
    std::vector<Alignment> alignments;
    if (!scan_table_delimiter_row(line_, first_nonspace_, alignments)) return false;
    // The header's cell count must equal the number of delimiter columns.
    if (count_table_cells(header) != alignments.size()) return false;
    std::int32_t table = paragraph;
    // For a longer paragraph, the last line leaves it and heads a new table after it. The
    // paragraph is closed without that line, which also resolves its definitions. A one-line
    // paragraph becomes the table in place.
    if (lines.size() > 1) {
      --blocks_[paragraph].line_count;
      std::int32_t parent = finalize(paragraph);
      table = add_child(parent, BlockType::Table);
      append_line(table, header_span);
    }
    blocks_[table].type = BlockType::Table;
    // The alignments are stored in the document, and the table keeps their position.
    add_extra(table).alignments = static_cast<std::int32_t>(doc_.table_alignments.size());
    doc_.table_alignments.push_back(std::move(alignments));
    last_opened_ = table;
    return true;
  }

  // The label ends at `]`. A backslash skips the character after it, and a `[`, space or tab in
  // the label fails. For "[^1]: text", q stops at 3, the label is "1", and the cursor moves to 5
  // and then to the text.
  bool start_footnote(std::int32_t container) {
    std::size_t p = first_nonspace_;
    if (peek(p + 1) != '^') return false;
    std::size_t q = p + 2;
    while (q < line_.size() && line_[q] != ']' && line_[q] != '[' && !is_space_or_tab(line_[q])) {
      if (line_[q] == '\\' && q + 1 < line_.size()) ++q;
      ++q;
    }
    if (q >= line_.size() || line_[q] != ']' || q == p + 2 || peek(q + 1) != ':') return false;
    // Definitions do not nest: a new one closes the one it would land in.
    if (blocks_[container].type == BlockType::Paragraph) container = finalize(container);
    while (blocks_[container].type == BlockType::FootnoteDefinition) container = finalize(container);
    std::int32_t footnote = add_child(container, BlockType::FootnoteDefinition);
    extra(footnote).label = line_.substr(p + 2, q - p - 2);
    // The normalized label is recorded as defined.
    doc_.footnotes[normalize_label(extra(footnote).label)] = true;
    advance_to(q + 2);
    find_first_nonspace();
    advance_to(first_nonspace_);
    last_opened_ = footnote;
    return true;
  }

  // `: definition` after a paragraph (the term), or after an earlier definition.
  bool start_definition(std::int32_t container) {
    // A definition needs at most 3 columns of indent and some text after the colon and its spaces.
    if (indent_ > 3) return false;
    std::size_t p = first_nonspace_ + 1;
    while (p < line_.size() && is_space_or_tab(line_[p])) ++p;
    if (p >= line_.size()) return false;
    std::int32_t list = kNone;
    bool loose = false;
    const Block& cb = blocks_[container];
    std::int32_t last = cb.last_child;
    // There are three cases. The container is a paragraph, which becomes the term. The container
    // is a definition list, so the line starts another definition and the previous body is closed;
    // it is loose if that body was loose or ended blank. Or a closed paragraph was followed by a
    // blank line, so the term is loose.
    if (cb.type == BlockType::Paragraph) {
      list = term_from_paragraph(cb.parent, container, false);
    } else if (cb.type == BlockType::DefinitionList) {
      list = container;
      std::int32_t body = cb.last_child;
      if (body == kNone || blocks_[body].type != BlockType::DefinitionBody) return false;
      loose = !blocks_[body].tight || ends_with_blank(body);
      if (blocks_[body].open) finalize(body);
    } else if (last != kNone && blocks_[last].type == BlockType::Paragraph && blocks_[last].last_line_blank) {
      list = term_from_paragraph(container, last, true);
      loose = true;
    }
    if (list == kNone) return false;
    // The list may have been closed before, so it is reopened to take the new body.
    blocks_[list].open = true;
    advance_to(first_nonspace_ + 1);
    std::size_t save_offset = offset_;
    int save_column = column_;
    bool save_partial = partial_tab_;
    while (column_ - save_column <= 5 && is_space_or_tab(peek(offset_))) advance(1, true);
    int spaces = column_ - save_column;
    int padding = 1 + spaces;
    if (spaces >= 5) {
      offset_ = save_offset;
      column_ = save_column;
      partial_tab_ = save_partial;
      advance(1, true);
      padding = 2;
    }
    std::int32_t body = add_child(list, BlockType::DefinitionBody);
    extra(body).marker_offset = indent_;
    extra(body).padding = padding;
    blocks_[body].tight = !loose;
    last_opened_ = body;
    return true;
  }

  // Turns `paragraph` into a term of a new or the preceding definition list.
  std::int32_t term_from_paragraph(std::int32_t container, std::int32_t paragraph, bool closed) {
    if (!closed && !resolve_paragraph_definitions(paragraph)) return kNone;
    if (blocks_[paragraph].line_count == 0) return kNone;
    std::int32_t prev = blocks_[paragraph].prev;
    const bool was_tip = tip_ == paragraph;
    remove_block(paragraph);
    std::int32_t list = prev != kNone && blocks_[prev].type == BlockType::DefinitionList
                            ? prev
                            : add_child(container, BlockType::DefinitionList);
    Block& l = blocks_[list];
    if (l.last_child != kNone) blocks_[l.last_child].next = paragraph;
    else l.first_child = paragraph;
    blocks_[paragraph].prev = l.last_child;
    l.last_child = paragraph;
    blocks_[paragraph].parent = list;
    blocks_[paragraph].type = BlockType::DefinitionTitle;
    blocks_[paragraph].open = false;
    blocks_[paragraph].depth = blocks_[list].depth + 1;
    if (was_tip) tip_ = list;
    if (last_matched_ == paragraph) last_matched_ = list;
    return list;
  }

  // At most 9 digits are read, followed by `.` or `)`. "12) x" gives start 12, delimiter `)` and
  // length 3. A tenth digit leaves no delimiter after the ninth, so the marker fails.
  std::size_t parse_ordered_marker(std::size_t p, std::uint64_t& start, char& delimiter) {
    std::size_t q = p;
    start = 0;
    while (q < line_.size() && line_[q] >= '0' && line_[q] <= '9' && q - p < 9) {
      start = start * 10 + static_cast<std::uint64_t>(line_[q] - '0');
      ++q;
    }
    if (q == p || q >= line_.size() || (line_[q] != '.' && line_[q] != ')')) return 0;
    delimiter = line_[q];
    return q + 1 - p;
  }

  bool start_list_item(std::int32_t container) {
    const bool interrupts = blocks_[container].type == BlockType::Paragraph;
    std::size_t p = first_nonspace_;
    char c = peek(p);
    std::size_t marker_length = 0;
    bool ordered = false;
    std::uint64_t start = 1;
    char marker = 0;
    // A bullet must be followed by a space, a tab or the line end.
    if ((c == '*' || c == '-' || c == '+') && (is_space_or_tab(peek(p + 1)) || is_line_end(peek(p + 1)))) {
      marker_length = 1;
      marker = c;
    } else if (c >= '0' && c <= '9') {
      marker_length = parse_ordered_marker(p, start, marker);
      if (marker_length == 0) return false;
      if (!is_space_or_tab(peek(p + marker_length)) && !is_line_end(peek(p + marker_length))) return false;
      ordered = true;
    } else {
      return false;
    }
    // An item interrupting a paragraph may not be empty. If ordered, it must start at 1.
    if (interrupts) {
      if (ordered && start != 1) return false;
      std::size_t q = p + marker_length;
      while (q < line_.size() && is_space_or_tab(line_[q])) ++q;
      if (q >= line_.size()) return false;
    }
    // A line like "* * *" is a rule, not a bullet item.
    if (!ordered && thematic_break_at(p)) return false;
    const int marker_offset = indent_;
    advance_to(p + marker_length);
    std::size_t save_offset = offset_;
    int save_column = column_;
    bool save_partial = partial_tab_;
    while (column_ - save_column <= 5 && is_space_or_tab(peek(offset_))) advance(1, true);
    int spaces = column_ - save_column;
    int padding = static_cast<int>(marker_length) + spaces;
    // Normally the padding is the marker plus the spaces after it; "1.  x" gives 4. When the
    // spaces are 5 or more, or the item is empty, only one space is consumed and the padding is
    // the marker plus 1. "-      code" then leaves indented code in the item.
    if (spaces >= 5 || spaces < 1 || is_line_end(peek(offset_))) {
      padding = static_cast<int>(marker_length) + 1;
      offset_ = save_offset;
      column_ = save_column;
      partial_tab_ = save_partial;
      if (spaces > 0) advance(1, true);
    }
    const Block& cb = blocks_[container];
    // An item joins the list only if the ordered flag and the marker character match. `-` followed
    // by `+` starts a new list. The container is the list here when its previous item did not
    // continue.
    bool same_list = cb.type == BlockType::List && cb.ordered == ordered && cb.subtype == static_cast<std::uint8_t>(marker);
    std::int32_t list = container;
    if (!same_list) {
      list = add_child(container, BlockType::List);
      Block& l = blocks_[list];
      l.ordered = ordered;
      l.subtype = static_cast<std::uint8_t>(marker);
      // A list's start number comes from its first item only.
      extra(list).list_start = start;
    }
    std::int32_t item = add_child(list, BlockType::Item);
    extra(item).marker_offset = marker_offset;
    extra(item).padding = padding;
    last_opened_ = item;
    return true;
  }

  void add_text(std::int32_t container, std::int32_t last_matched) {
    // Blank-line bookkeeping decides later whether lists are loose.
    if (blank_ && blocks_[container].last_child != kNone) blocks_[blocks_[container].last_child].last_line_blank = true;
    const Block& cb = blocks_[container];
    // An item, definition body or footnote opened empty on this very line does not count the blank
    // that follows its marker.
    const bool empty_and_opened_here = cb.first_child == kNone && opened_on_this_line(container);
    const bool last_line_blank =
        blank_ && cb.type != BlockType::BlockQuote && cb.type != BlockType::Heading &&
        cb.type != BlockType::ThematicBreak && !(cb.type == BlockType::CodeBlock && cb.fenced) &&
        !(cb.type == BlockType::Item && empty_and_opened_here) &&
        !(cb.type == BlockType::DefinitionBody && empty_and_opened_here) &&
        !(cb.type == BlockType::FootnoteDefinition && empty_and_opened_here);
    blocks_[container].last_line_blank = last_line_blank;
    // Only the deepest container keeps the flag; every ancestor's flag is cleared.
    for (std::int32_t t = container; blocks_[t].parent != kNone; t = blocks_[t].parent) {
      blocks_[blocks_[t].parent].last_line_blank = false;
    }

    // This is a lazy continuation. The line matched fewer containers than the tip needs and opened
    // no block, yet it is text, so it joins the open paragraph or term without closing anything.
    // For example, "> a" followed by "b" adds b to the quoted paragraph.
    if (tip_ != last_matched && container == last_matched && !blank_ &&
        (blocks_[tip_].type == BlockType::Paragraph || blocks_[tip_].type == BlockType::DefinitionTitle)) {
      find_first_nonspace();
      advance_to(first_nonspace_);
      add_line(tip_);
      return;
    }
    // A blank line that closed and opened nothing, outside code and HTML, which keep their blank
    // lines, lets run skip an identical next line.
    previous_line_inert_ = blank_ && tip_ == last_matched && container == last_matched &&
                           blocks_[container].type != BlockType::CodeBlock &&
                           blocks_[container].type != BlockType::HtmlBlock;
    while (tip_ != last_matched && tip_ != kNone) tip_ = finalize(tip_);
    Block& b = blocks_[container];
    switch (b.type) {
      case BlockType::CodeBlock:
        // The opening fence line holds the info string, not content.
        if (!(b.fenced && opened_on_this_line(container))) add_line(container);
        break;
      case BlockType::HtmlBlock:
        add_line(container);
        // The line that holds the end condition is added before the block closes, so it is part of
        // the block.
        if (b.subtype <= 5 && scan_html_block_end(line_, first_nonspace_, b.subtype)) {
          container = finalize(container);
        }
        break;
      case BlockType::Heading:
        // A setext heading already has its text, and its underline adds none.
        if (!b.setext) add_atx_content(container);
        break;
      case BlockType::Paragraph:
      case BlockType::Table:
        find_first_nonspace();
        if (!blank_) {
          advance_to(first_nonspace_);
          add_line(container);
        }
        break;
      default:
        // Text that lands in a container, or after a block that takes no lines, starts a new
        // paragraph there.
        if (!blank_ && accepts_lines(b.type) == false) {
          find_first_nonspace();
          advance_to(first_nonspace_);
          container = add_child(container, BlockType::Paragraph);
          add_line(container);
        }
        break;
    }
    // When an HTML block was just closed, the tip becomes its parent.
    tip_ = container;
  }

  // The heading's text with its closing hashes still on: they go when the events are
  // made, after an attribute block at the very end has had its chance.
  void add_atx_content(std::int32_t heading) {
    // The span runs from the cursor to the line end, trimmed of spaces and tabs at both ends.
    std::size_t start = offset_;
    std::size_t end = line_.size();
    while (start < end && is_space_or_tab(line_[start])) ++start;
    while (end > start && is_space_or_tab(line_[end - 1])) --end;
    append_line(heading, {line_start_ + start, line_start_ + end, 0});
  }

  // Block indexes only grow, so every index at or above the mark was created on this line.
  bool opened_on_this_line(std::int32_t index) const { return static_cast<std::size_t>(index) >= first_block_of_line_; }

  // The check looks for a trailing blank through the last children of lists, items and definition
  // bodies.
  bool ends_with_blank(std::int32_t block) const {
    for (std::int32_t b = block; b != kNone;) {
      if (blocks_[b].last_line_blank) return true;
      BlockType t = blocks_[b].type;
      if (t == BlockType::List || t == BlockType::Item || t == BlockType::DefinitionBody) b = blocks_[b].last_child;
      else break;
    }
    return false;
  }

  // Closes `index`; returns its parent.
  std::int32_t finalize(std::int32_t index) {
    Block& b = blocks_[index];
    std::int32_t parent = b.parent;
    // Closing a block twice is harmless: a closed block just yields its parent.
    if (!b.open) return parent;
    b.open = false;
    switch (b.type) {
      case BlockType::Paragraph:
        // A paragraph that was nothing but reference definitions is unlinked from the tree.
        if (!resolve_paragraph_definitions(index)) {
          remove_block(index);
        }
        break;
      case BlockType::CodeBlock:
        // Indented code drops its trailing blank lines. Blank lines in the middle and all lines of
        // fenced code stay.
        if (!b.fenced) {
          while (b.line_count != 0 && is_blank_span(lines_[b.first_line + b.line_count - 1])) --b.line_count;
        }
        break;
      case BlockType::BlockQuote:
        if (doc_.options.gfm_alerts) detect_alert(index);
        break;
      default:
        break;
    }
    return parent;
  }

  bool is_blank_span(const LineSpan& l) const {
    for (std::size_t p = l.start; p < l.end; ++p) {
      if (!is_space_or_tab(src_[p])) return false;
    }
    return true;
  }

  // The block leaves its parent's child list but stays in the arena, keeping its parent field, so
  // its index stays valid. A tip pointing at it moves to the parent.
  void remove_block(std::int32_t index) {
    Block& b = blocks_[index];
    Block& p = blocks_[b.parent];
    if (b.prev == kNone) p.first_child = b.next;
    else blocks_[b.prev].next = b.next;
    if (b.next == kNone) p.last_child = b.prev;
    else blocks_[b.next].prev = b.prev;
    if (tip_ == index) tip_ = b.parent;
    b.prev = b.next = kNone;
  }

  // Looseness needs to know whether a block ends with a blank line, looking through
  // the last items of nested lists. Asking that per list would walk the nesting
  // again for every level, so it is worked out once, children before parents
  // (a child's index is larger, except for definition terms, which are no lists).
  void compute_tightness() {
    std::vector<bool> ends_blank(blocks_.size(), false);
    for (std::size_t i = blocks_.size(); i-- > 0;) {
      const Block& b = blocks_[i];
      bool through = b.type == BlockType::List || b.type == BlockType::Item || b.type == BlockType::DefinitionBody;
      // A block ends blank if its own flag is set or, for lists, items and definition bodies, if
      // its last child ends blank.
      ends_blank[i] = b.last_line_blank || (through && b.last_child != kNone && ends_blank[b.last_child]);
    }
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      Block& b = blocks_[i];
      if (b.type == BlockType::List) {
        for (std::int32_t item = b.first_child; item != kNone && b.tight; item = blocks_[item].next) {
          const Block& it = blocks_[item];
          // An item that ends in a blank line and is followed by another item makes the list
          // loose.
          if (it.last_line_blank && it.next != kNone) b.tight = false;
          for (std::int32_t c = it.first_child; c != kNone; c = blocks_[c].next) {
            // A child ending blank makes the list loose when anything follows it: another child of
            // the same item, or a later item.
            if (ends_blank[c] && (it.next != kNone || blocks_[c].next != kNone)) b.tight = false;
          }
        }
      } else if (b.type == BlockType::DefinitionBody && b.tight) {
        for (std::int32_t c = b.first_child; c != kNone; c = blocks_[c].next) {
          // A definition body is loose when one of its children ends blank and another child
          // follows it.
          if (ends_blank[c] && blocks_[c].next != kNone) b.tight = false;
        }
      }
    }
  }

  // `> [!NOTE]` alone on the quote's first line makes the quote an alert.
  void detect_alert(std::int32_t quote) {
    // Only a paragraph at the very start of the quote can hold the marker. Its first line already
    // starts at its first non-space character.
    std::int32_t first = blocks_[quote].first_child;
    if (first == kNone || blocks_[first].type != BlockType::Paragraph) return;
    const LineSpan& l = lines_of(first).front();
    std::string_view text = src_.substr(l.start, l.end - l.start);
    while (!text.empty() && is_space_or_tab(text.back())) text.remove_suffix(1);
    static constexpr std::pair<std::string_view, AlertKind> kinds[] = {
        {"[!NOTE]", AlertKind::Note}, {"[!TIP]", AlertKind::Tip}, {"[!IMPORTANT]", AlertKind::Important},
        {"[!WARNING]", AlertKind::Warning}, {"[!CAUTION]", AlertKind::Caution}};
    for (auto [word, kind] : kinds) {
      if (text.size() != word.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < word.size() && same; ++i) {
        char c = text[i];
        // The comparison is case-insensitive for ASCII letters, and the length must match exactly
        // after trailing blanks are trimmed.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        same = c == word[i];
      }
      if (!same) continue;
      // The subtype is the kind plus one, so 0 keeps meaning a plain quote. The marker line is
      // dropped, and an empty paragraph is removed.
      blocks_[quote].subtype = static_cast<std::uint8_t>(static_cast<int>(kind) + 1);
      drop_first_lines(first, 1);
      if (blocks_[first].line_count == 0) remove_block(first);
      return;
    }
  }

  Document& doc_;
  BlockArena& blocks_;
  LineList::Store& lines_;
  std::string_view src_;
  std::size_t first_block_of_line_ = 0;  // blocks from this index on were opened on the current line
  // This is the deepest open block, and the one that takes a lazy continuation line.
  std::int32_t tip_ = 0;
  // The start_* helpers set this to the block they opened, which may be deeper than the one
  // add_child returned.
  std::int32_t last_opened_ = kNone;
  std::int32_t last_matched_ = kNone;  // the deepest container this line continued
  std::size_t line_number_ = 0;
  std::size_t line_start_ = 0;
  std::string_view line_;
  // The byte position in line_. column_ is the visual column after tab expansion, and the two
  // differ inside a partly consumed tab.
  std::size_t offset_ = 0;
  int column_ = 0;
  std::size_t first_nonspace_ = 0;
  int first_nonspace_column_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  bool partial_tab_ = false;
  // Set when a closing fence has used up the line, so process_line adds nothing more.
  bool line_done_ = false;
  char rule_fail_char_ = 0;
  std::size_t rule_fail_stop_ = 0;
  std::size_t next_lf_ = std::string_view::npos;  // the first LF at or after the line being read, or the text's size
  // A view into the source, compared by content with the next line in run.
  std::string_view previous_line_;
  bool previous_line_inert_ = false;
  // The content offset after which a failed search found no closing line. npos means no search has
  // failed yet.
  std::size_t no_yaml_close_after_ = std::string_view::npos;
  std::size_t no_pluses_close_after_ = std::string_view::npos;
};

}  // namespace

// A new parser is used for each call. The results are left in the document's blocks, lines and
// extras, together with footnote labels, table alignments and unescaped buffers.
void parse_blocks(Document& doc) { BlockParser(doc).run(); }

}  // namespace quillo::markdown::detail
