// Shared internals of the parser: the block tree, the scanners and the inline pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chunked_vector.hpp"
#include "quillo/markdown/markdown.hpp"

namespace quillo::markdown::detail {

enum class BlockType : std::uint8_t {
  Document, BlockQuote, List, Item, Paragraph, Heading, ThematicBreak, CodeBlock,
  HtmlBlock, Table, FootnoteDefinition, DefinitionList, DefinitionTitle,
  DefinitionBody, Metadata,
};

inline constexpr std::int32_t kNone = -1;

// One line (or the rest of one) of a leaf block: source bytes [start, end) after
// `pad` virtual spaces left over from a tab that a container marker split.
struct LineSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t pad = 0;
};

// Data only some blocks need (list items, definition bodies, lists, code blocks,
// tables, footnote definitions), kept beside the tree so that the blocks every text
// has in numbers (quotes, paragraphs) stay small.
struct BlockExtra {
  int marker_offset = 0;             // item, definition body
  int padding = 0;                   // item, definition body
  int fence_length = 0;              // code block
  int fence_offset = 0;              // code block
  std::int32_t alignments = kNone;   // table: index into Document::table_alignments
  std::uint64_t list_start = 1;      // list
  std::size_t start_offset = 0;      // code block: where the line it opens on starts in the source
  std::string_view info;             // code block info string (unescaped), in the source or Document::buffers
  std::string_view label;            // footnote definition name, in the source
};

// A node of the block tree, 40 bytes. Nodes live in one chunked arena and link by
// index; a text of deep block quotes makes about one per input byte. A leaf's lines
// are a run of Document::lines (only the open leaf takes lines, so its run stays at
// the end of that list), and the data few blocks have sits in Document::extras.
struct Block {
  std::int32_t parent = kNone;
  std::int32_t first_child = kNone;
  std::int32_t last_child = kNone;
  std::int32_t next = kNone;
  std::int32_t prev = kNone;
  std::uint32_t first_line = 0;    // leaf: its lines are Document::lines[first_line, first_line + line_count)
  std::uint32_t line_count = 0;
  std::uint32_t depth = 0;         // blocks above it, for the nesting limit
  std::int32_t extra = kNone;      // index into Document::extras
  BlockType type = BlockType::Document;
  // Heading: level. HTML block: kind 1..7. List: bullet char or '.'/')'. Code block:
  // fence char. Metadata: MetadataKind. Block quote: alert kind + 1, 0 when none.
  std::uint8_t subtype = 0;
  bool open : 1 = true;
  bool last_line_blank : 1 = false;
  bool setext : 1 = false;         // heading from a paragraph
  bool tight : 1 = true;           // list, definition body
  bool ordered : 1 = false;        // list
  bool fenced : 1 = false;         // code block

  std::optional<AlertKind> alert() const {
    if (subtype == 0) return std::nullopt;
    return static_cast<AlertKind>(subtype - 1);
  }
};
static_assert(sizeof(Block) <= 40, "blocks are made about once per input byte on deep nesting");

// A leaf's lines, read in place in the document's line list.
class LineList {
 public:
  using Store = ChunkedVector<LineSpan, 10>;
  LineList(const Store& store, std::uint32_t first, std::uint32_t count) : store_(&store), first_(first), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const LineSpan& operator[](std::size_t i) const { return (*store_)[first_ + i]; }
  const LineSpan& front() const { return (*this)[0]; }
  const LineSpan& back() const { return (*this)[count_ - 1]; }

  class Iterator {
   public:
    Iterator(const Store& store, std::size_t index) : store_(&store), index_(index) {}
    const LineSpan& operator*() const { return (*store_)[index_]; }
    Iterator& operator++() { ++index_; return *this; }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const Store* store_;
    std::size_t index_;
  };
  Iterator begin() const { return {*store_, first_}; }
  Iterator end() const { return {*store_, std::size_t{first_} + count_}; }

 private:
  const Store* store_;
  std::uint32_t first_;
  std::uint32_t count_;
};

struct LinkDefinition {
  std::string destination;
  std::string title;
};

// ---- scanners.cpp: recognisers over one line or a text, by byte offset.
inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }
inline bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `stop`, when given, receives where a failed scan gave up: a later start on the same
// line with the same character fails too while it lies before that point.
bool scan_thematic_break(std::string_view line, std::size_t pos, std::size_t* stop = nullptr);
// Level 1..6 of an ATX heading opening at `pos`, 0 when none.
int scan_atx_heading(std::string_view line, std::size_t pos);
// Length of an opening code fence at `pos` (0 when none).
std::size_t scan_open_fence(std::string_view line, std::size_t pos);
bool scan_close_fence(std::string_view line, std::size_t pos, char fence_char, std::size_t min_length);
// HTML block kind 1..7 starting at `pos`, 0 when none. Kind 7 cannot interrupt a paragraph.
int scan_html_block_start(std::string_view line, std::size_t pos, bool in_paragraph);
bool scan_html_block_end(std::string_view line, std::size_t pos, int kind);
// 1 for a '=' underline, 2 for '-', 0 when the line is not a setext underline.
int scan_setext_underline(std::string_view line, std::size_t pos);

// Inline raw HTML at `pos` (which holds '<'): its length, or 0. `hints` remembers
// searches that failed so unclosed comments cost linear time overall.
struct HtmlScanHints {
  std::size_t no_comment_end_after = std::string_view::npos;
  std::size_t no_pi_end_after = std::string_view::npos;
  std::size_t no_cdata_end_after = std::string_view::npos;
  std::size_t no_decl_end_after = std::string_view::npos;
};
std::size_t scan_inline_html(std::string_view text, std::size_t pos, HtmlScanHints& hints);
std::size_t scan_autolink_uri(std::string_view text, std::size_t pos);
std::size_t scan_autolink_email(std::string_view text, std::size_t pos);

// Link syntax shared by reference definitions and inline links.
// Each returns the end offset, or npos when the syntax does not match.
std::size_t scan_link_label(std::string_view text, std::size_t pos);  // expects '[' at pos
std::size_t scan_link_destination(std::string_view text, std::size_t pos);
std::size_t scan_link_title(std::string_view text, std::size_t pos);

// Unescapes backslash escapes and entity/numeric references.
std::string unescape(std::string_view text);
// Case-folds and collapses whitespace, for matching reference labels.
std::string normalize_label(std::string_view label);
// Appends the UTF-8 bytes of a code point (invalid ones as U+FFFD).
void append_utf8(std::string& out, std::uint32_t code_point);
// Decodes an entity or numeric character reference at `pos` ('&'); returns its length
// and appends the decoded text, or returns 0.
std::size_t decode_entity(std::string_view text, std::size_t pos, std::string& out);

// ---- entities.cpp (generated)
std::optional<std::string_view> lookup_entity(std::string_view name);

// ---- events as the passes produce them.

// Stable storage for texts the parser changed: appended texts never move, and reset()
// keeps the first chunk for the next step, so a document of small blocks allocates once.
class TextArena {
 public:
  std::string_view store(std::string_view text);
  void reset();

 private:
  static constexpr std::size_t kChunkSize = 4096;
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
  };
  std::vector<Chunk> chunks_;
  std::size_t used_ = 0;  // bytes used in the last chunk
};

// One event in 24 bytes: the text as a pointer and length into the source, the
// document's buffers or the step's text arena, and container data as an index into
// the step's data list. Parser::next() turns it into a public Event; the HTML writer
// reads it as it is.
struct RawEvent {
  EventKind kind = EventKind::Text;
  TagKind tag = TagKind::Paragraph;
  bool checked = false;
  bool changed = false;  // text the parser changed: public events own a copy
  std::uint32_t data = kNoData;
  const char* text = nullptr;
  std::size_t length = 0;

  static constexpr std::uint32_t kNoData = 0xFFFFFFFF;
  std::string_view view() const { return {text, length}; }
};

// The events of one step of the walk (a block's start or end, or a whole leaf), with
// their container data and changed texts. Cleared, capacity kept, between steps.
struct EventBuffer {
  std::vector<RawEvent> events;
  std::vector<TagData> data;
  TextArena texts;

  void start(TagKind tag) { events.push_back({EventKind::Start, tag, false, false, RawEvent::kNoData, nullptr, 0}); }
  void start(TagKind tag, TagData value) {
    data.push_back(std::move(value));
    events.push_back({EventKind::Start, tag, false, false, static_cast<std::uint32_t>(data.size() - 1), nullptr, 0});
  }
  void end(TagKind tag) { events.push_back({EventKind::End, tag, false, false, RawEvent::kNoData, nullptr, 0}); }
  // A text that is the source's (or a document buffer's) own bytes.
  void leaf(EventKind kind, std::string_view text = {}) {
    events.push_back({kind, TagKind::Paragraph, false, false, RawEvent::kNoData, text.data(), text.size()});
  }
  // A text the parser changed; it is copied into the step's arena.
  void changed_leaf(EventKind kind, std::string_view text) {
    std::string_view stored = texts.store(text);
    events.push_back({kind, TagKind::Paragraph, false, true, RawEvent::kNoData, stored.data(), stored.size()});
  }
  // A changed text already kept elsewhere until the step's events are consumed.
  void changed_leaf_in_place(EventKind kind, std::string_view text) {
    events.push_back({kind, TagKind::Paragraph, false, true, RawEvent::kNoData, text.data(), text.size()});
  }
  void task(bool checked) {
    events.push_back({EventKind::TaskListMarker, TagKind::Paragraph, checked, false, RawEvent::kNoData, nullptr, 0});
  }
  void clear() {
    events.clear();
    data.clear();
    texts.reset();
  }
};

// ---- the state shared by the passes.

// Chunks of 1024 blocks (40 KB) come from the heap's free lists; chunks over the
// allocator's mapping threshold would be mapped and faulted in afresh for every document.
using BlockArena = ChunkedVector<Block, 10>;

struct Document {
  std::string_view source;
  std::string owned_source;  // the text with NUL bytes replaced, when it had any
  Options options;
  BlockArena blocks;
  LineList::Store lines;                 // the leaves' lines, each leaf's in one run
  ChunkedVector<BlockExtra, 8> extras;
  std::unordered_map<std::string, LinkDefinition> links;
  std::unordered_map<std::string, bool> footnotes;  // normalised names of definitions
  std::deque<std::string> buffers;                  // stable storage for joined lines and unescaped texts
  std::vector<std::vector<Alignment>> table_alignments;  // per table, one alignment per column

  LineList lines_of(const Block& b) const { return {lines, b.first_line, b.line_count}; }
  const BlockExtra& extra_of(const Block& b) const { return extras[static_cast<std::size_t>(b.extra)]; }
};

// block_parser.cpp: fills `doc.blocks` (index 0 is the document).
void parse_blocks(Document& doc);

// The code blocks of a block-parsed document, as offsets into `doc.source`.
std::vector<SourceRange> code_block_ranges_of(const Document& doc);
// Consumes reference definitions at the start of `text`; returns bytes consumed.
std::size_t parse_reference_definitions(Document& doc, std::string_view text);

// inline_parser.cpp: appends the events of one inline text at a time, keeping its
// working memory from one text to the next.
class InlinePass {
 public:
  explicit InlinePass(const Document& doc);
  ~InlinePass();
  InlinePass(const InlinePass&) = delete;
  InlinePass& operator=(const InlinePass&) = delete;

  // Appends all the events of `text` at once (table cells); changed texts go to
  // `out`'s arena.
  void run(std::string_view text, EventBuffer& out);
  // Parses `text` and keeps its events for emit(), which hands them out a batch at a
  // time, so a long paragraph never has all its events in memory at once.
  void parse(std::string_view text);
  // Appends up to about `limit` more events of the parsed text; true while some remain.
  bool emit(EventBuffer& out, std::size_t limit);
  bool pending() const;

  struct Storage;

 private:
  const Document& doc_;
  std::unique_ptr<Storage> storage_;
};

// tables.cpp
bool scan_table_delimiter_row(std::string_view line, std::size_t pos, std::vector<Alignment>& alignments);
std::size_t count_table_cells(std::string_view row);
// A row of nothing but pipes and blanks, which ends a table.
bool is_empty_table_row(std::string_view row);
// Splits a row into cell texts (trimmed, `\|` kept as written).
void split_table_row(std::string_view row, std::vector<std::string_view>& cells);

}  // namespace quillo::markdown::detail
