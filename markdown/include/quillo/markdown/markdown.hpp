// quillo-markdown: a CommonMark 0.31.2 pull parser with extensions.
//
// The simplest use turns Markdown into HTML (see html.hpp):
//
//   quillo::markdown::Options options = quillo::markdown::Options::everything();
//   std::string html = quillo::markdown::to_html(text, options);
//
// To consume the document yourself, iterate the parser's events:
//
//   quillo::markdown::Parser parser(text, options);
//   while (auto event = parser.next()) handle(*event);
//
// The stream is flat and properly nested: every Start event is matched by an End
// event of the same TagKind, and leaf events (text, code, breaks, ...) sit between.
// Parsing never fails: every text is a document; only the named limits below apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillo::markdown {

/// Text of an event: a view into the source (or into the parser's own buffers) when
/// the parser could deliver it unchanged, or an owned string when it changed it
/// (entities, backslash escapes, smart punctuation, joined lines). Read it with view().
class CowStr {
 public:
  CowStr() = default;
  /// Borrows `text`; the caller keeps the viewed bytes alive.
  CowStr(std::string_view text) : value_(text) {}
  /// Owns `text`.
  CowStr(std::string text) : value_(std::move(text)) {}
  CowStr(const char* text) : value_(std::string_view(text)) {}

  /// The text, valid while this object (and, when borrowed, its source) lives.
  std::string_view view() const {
    if (auto* borrowed = std::get_if<std::string_view>(&value_)) return *borrowed;
    return std::get<std::string>(value_);
  }
  /// True when the text is a view into the source rather than an owned copy.
  bool borrowed() const { return std::holds_alternative<std::string_view>(value_); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const CowStr& a, const CowStr& b) { return a.view() == b.view(); }
  friend bool operator==(const CowStr& a, std::string_view b) { return a.view() == b; }

 private:
  std::variant<std::string_view, std::string> value_;
};

/// What an event is.
enum class EventKind : std::uint8_t {
  Start,              ///< opens a container; tag() and data() say which and with what
  End,                ///< closes the container of the same TagKind
  Text,               ///< text(): literal text (already unescaped); code block content too
  Code,               ///< text(): an inline code span's content
  InlineHtml,         ///< text(): raw HTML inside a paragraph, written unchanged
  Html,               ///< text(): one line (or part) of an HTML block, written unchanged
  SoftBreak,          ///< a line end inside a paragraph
  HardBreak,          ///< a backslash or two-space line break
  Rule,               ///< a thematic break
  FootnoteReference,  ///< text(): the footnote's name as written, `[^name]`
  TaskListMarker,     ///< checked(): `[x]` (true) or `[ ]` (false) at the start of an item
  InlineMath,         ///< text(): the TeX between single dollar signs
  DisplayMath,        ///< text(): the TeX between double dollar signs
};

/// Which container a Start or End event opens or closes.
enum class TagKind : std::uint8_t {
  Paragraph,           ///< not emitted for the paragraphs of tight list items
  Heading,             ///< data: Heading
  BlockQuote,          ///< data: BlockQuote
  CodeBlock,           ///< data: CodeBlock; content arrives as Text events
  HtmlBlock,           ///< content arrives as Html events
  List,                ///< data: List
  Item,
  FootnoteDefinition,  ///< data: FootnoteDefinition
  Table,               ///< data: Table
  TableHead,           ///< holds the header cells directly (no TableRow)
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,                ///< data: Link
  Image,               ///< data: Link; the description arrives as the events inside
  DefinitionList,
  DefinitionListTitle,       ///< a term
  DefinitionListDefinition,  ///< a definition of the preceding term(s)
  MetadataBlock,       ///< data: MetadataBlock; content arrives as Text events
};

/// GFM block quote alerts, `> [!NOTE]` and friends.
enum class AlertKind : std::uint8_t { Note, Tip, Important, Warning, Caution };

/// Column alignment of a table, from its delimiter row.
enum class Alignment : std::uint8_t { None, Left, Center, Right };

/// How a link or image was written.
enum class LinkKind : std::uint8_t {
  Inline,     ///< [text](destination "title")
  Reference,  ///< [text][label], [label][] or [label] resolved against a definition
  Autolink,   ///< <https://example.com>; with Options::autolink also a bare URL (a `www.`
              ///< link's destination starts "http://") or a `mailto:` / `xmpp:` address
  Email,      ///< <user@example.com>, or bare with Options::autolink; the destination has no "mailto:"
};

enum class CodeBlockKind : std::uint8_t { Indented, Fenced };
enum class MetadataKind : std::uint8_t { Yaml, Pluses };

/// One `key=value` (or bare `key`) of a heading's attribute block.
struct HeadingAttribute {
  CowStr key;
  std::optional<CowStr> value;
};

/// Heading data: level 1..6 and, with heading attributes on, `{#id .class key=value}`.
struct Heading {
  std::uint8_t level = 1;
  std::optional<CowStr> id;
  std::vector<CowStr> classes;
  std::vector<HeadingAttribute> attributes;
};

/// Block quote data: the alert kind when GFM alerts are on and the quote starts with one.
struct BlockQuote {
  std::optional<AlertKind> alert;
};

/// Code block data. `info` is the fenced block's whole info string, unescaped and
/// trimmed (empty for indented blocks and bare fences).
struct CodeBlock {
  CodeBlockKind kind = CodeBlockKind::Indented;
  CowStr info;
};

/// List data: the start number of an ordered list, nothing for a bullet list.
struct List {
  std::optional<std::uint64_t> start;
};

/// Footnote definition data: the name as written in `[^name]:`.
struct FootnoteDefinition {
  CowStr name;
};

/// Table data: one alignment per column.
struct Table {
  std::vector<Alignment> alignments;
};

/// Link and image data. `destination` is unescaped but not percent-encoded; `id` is
/// the reference label for LinkKind::Reference, empty otherwise.
struct Link {
  LinkKind kind = LinkKind::Inline;
  CowStr destination;
  CowStr title;
  CowStr id;
};

/// Metadata block data: `---` (YAML) or `+++` delimiters.
struct MetadataBlock {
  MetadataKind kind = MetadataKind::Yaml;
};

/// The data a Start event carries; monostate for containers without data.
using TagData = std::variant<std::monostate, Heading, BlockQuote, CodeBlock, List,
                             FootnoteDefinition, Table, Link, MetadataBlock>;

/// One event of the stream. Which accessors mean something depends on kind():
/// tag() for Start and End, data() and the typed getters for Start, text() for the
/// leaf kinds that carry text, checked() for TaskListMarker.
struct Event {
  EventKind kind = EventKind::Text;
  TagKind tag = TagKind::Paragraph;
  TagData data;
  CowStr text;
  bool checked = false;

  /// Builders used by the parser and handy in tests.
  static Event start(TagKind tag, TagData data = {}) { return {EventKind::Start, tag, std::move(data), {}, false}; }
  static Event end(TagKind tag) { return {EventKind::End, tag, {}, {}, false}; }
  static Event leaf(EventKind kind, CowStr text = {}) { return {kind, TagKind::Paragraph, {}, std::move(text), false}; }
  static Event task(bool checked) { return {EventKind::TaskListMarker, TagKind::Paragraph, {}, {}, checked}; }

  bool is_start(TagKind t) const { return kind == EventKind::Start && tag == t; }
  bool is_end(TagKind t) const { return kind == EventKind::End && tag == t; }
  /// The typed data of a Start event. Asking for the wrong kind is a programming
  /// error (std::bad_variant_access); check `tag` first.
  const Heading& heading() const { return std::get<Heading>(data); }
  const BlockQuote& block_quote() const { return std::get<BlockQuote>(data); }
  const CodeBlock& code_block() const { return std::get<CodeBlock>(data); }
  const List& list() const { return std::get<List>(data); }
  const FootnoteDefinition& footnote() const { return std::get<FootnoteDefinition>(data); }
  const Table& table() const { return std::get<Table>(data); }
  const Link& link() const { return std::get<Link>(data); }
  const MetadataBlock& metadata() const { return std::get<MetadataBlock>(data); }
};

/// The extensions, each off by default (plain CommonMark).
struct Options {
  bool tables = false;              ///< GFM pipe tables
  bool footnotes = false;           ///< `[^name]` footnotes, GFM-style rules
  bool old_footnotes = false;       ///< footnotes with the older rules (wins over `footnotes`)
  bool strikethrough = false;       ///< `~text~` and `~~text~~`
  bool tasklists = false;           ///< `[ ]` / `[x]` at the start of a list item
  bool smart_punctuation = false;   ///< curly quotes, en and em dashes, ellipses
  bool heading_attributes = false;  ///< `# Heading {#id .class key=value}`
  bool yaml_metadata = false;       ///< `---` metadata block at the start of the document
  bool pluses_metadata = false;     ///< `+++` metadata block at the start of the document
  bool math = false;                ///< `$inline$` and `$$display$$`
  bool gfm_alerts = false;          ///< `> [!NOTE]` block quote alerts
  bool definition_lists = false;    ///< term lines followed by `: definition`
  /// GFM extended autolinks: `www.example.com`, bare `http://`, `https://` and `ftp://`
  /// URLs and e-mail addresses (also `mailto:` / `xmpp:` ones) become links, found in
  /// text outside links and raw HTML anchors, without trailing punctuation.
  bool autolink = false;
  /// GFM tag filter: the HTML writer writes the `<` of raw `title`, `textarea`, `style`,
  /// `xmp`, `iframe`, `noembed`, `noframes`, `script` and `plaintext` tags as `&lt;`.
  bool tagfilter = false;

  /// The render pipeline's set: every extension on except `autolink` and `tagfilter`,
  /// footnotes under the older rules.
  static Options everything();
  /// Switches on the extension with this runner name (tables, footnotes,
  /// old_footnotes, strikethrough, tasklists, smart_punct, heading_attributes,
  /// yaml_metadata, pluses_metadata, math, gfm, definition_list, autolink, tagfilter);
  /// false when the name is unknown, leaving the options unchanged.
  bool enable(std::string_view name);
};

/// Containers nested deeper than this (block quotes, list items, footnote
/// definitions, ...) are not opened: their markers stay in the text of the innermost
/// container. Nothing in the parser or the writer recurses on depth, so the limit is
/// there for consumers that build trees and for memory, not for the parser's stack.
inline constexpr std::size_t kMaxBlockNesting = 1u << 17;
/// A table body row shorter than its header is padded with empty cells only while the
/// table's total of padded cells stays under this; later short rows keep their own
/// cells. A 3k-column header over 3k one-cell rows would otherwise produce 9M cells.
inline constexpr std::size_t kMaxTablePaddingCells = 1u << 16;

/// A byte range [begin, end) of a source text.
struct SourceRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

/// Where the code blocks of `text` lie, in source order, as byte ranges into `text`: a
/// fenced block from the start of its opening fence line (info string included) to the
/// end of its last content line, an indented block from the start of its first line to
/// the end of its last. Line ends after the last line are outside. Reads the block
/// structure only (linear time, no inline parsing), for callers that must treat code
/// differently before the text is parsed for real.
std::vector<SourceRange> code_block_ranges(std::string_view text, Options options);

class ParserState;

/// Streams the events of a Markdown text. Borrowed event text points into `text` or
/// into buffers the parser owns: keep both alive while you use the events (copy
/// what you keep longer). The constructor reads the block structure of the whole
/// text (linear time); inline content is parsed lazily as next() reaches it.
class Parser {
 public:
  /// `text` is UTF-8 and must outlive the parser; NUL bytes become U+FFFD.
  Parser(std::string_view text, Options options);
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;

  /// The next event, or nothing at the end of the document.
  std::optional<Event> next();

  /// All remaining events.
  std::vector<Event> collect();

  /// What `code_block_ranges` gives for the text, from the block pass this parser has
  /// already made. When the text held NUL bytes the offsets are into the parser's copy,
  /// where each became the three bytes of U+FFFD.
  std::vector<SourceRange> code_block_ranges() const;

 private:
  std::unique_ptr<ParserState> state_;
};

}  // namespace quillo::markdown
