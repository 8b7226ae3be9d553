/*
 * Converts Markdown text into the parts of a Word document: convert_markdown pulls events from
 * md::Parser and hands each one to DocumentWriter::write, which sends it to start, end or leaf.
 * The writer keeps a stack of open containers (quotes, list items, footnotes, table cells,
 * definition terms and definitions). look_here reads that stack to choose each paragraph's style,
 * indent and numbering, and append_run_properties reads the counters for bold, italic, strike and
 * links. Text goes to the body, or to the innermost open footnote's buffer, which is appended to
 * result_.footnotes when the footnote ends. Code, HTML and metadata blocks are collected whole and
 * written at their End event, and image events only gather alt text until the image ends. finish
 * must be called once, after the last event.
 */
#include "converter.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "diagrams.hpp"
#include "front_matter.hpp"
#include "markup.hpp"
#include "numbering.hpp"
#include "parts.hpp"
#include "pictures.hpp"
#include "quillo/highlight/highlight.hpp"
#include "quillo/markdown/html.hpp"
#include "quillo/markdown/markdown.hpp"
#include "xml.hpp"

namespace quillo::docx {
namespace {

namespace md = quillo::markdown;
using md::EventKind;
using md::TagKind;

// Twips, at 1440 per inch. quote_indent gives 432 at depth 1, 1152 at depth 2 and 1872 at depth 3,
// adding 720 for each level past the first.
constexpr int kQuoteIndentTwips = 432;
// Only inline code inside a table uses this; see append_run_properties.
constexpr std::string_view kMonospaceFonts =
    "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:cs=\"Consolas\" w:eastAsia=\"Consolas\"/>";
// Word opens no table wider than 63 columns; the cells of a wider row share the last one.
constexpr std::size_t kMaxTableColumns = 63;

// The containers that decide how a paragraph inside them looks, innermost last.
enum class Container { Quote, Item, Footnote, Cell, Term, Definition };

// One entry per open container, pushed at its start and popped at its end. Each field only means
// something for the kinds named in its comment.
struct ContainerState {
  Container kind;
  int num_id = 0;             // Item: its list's numbering instance
  int level = 0;              // Item: its list level (0..kMaxListLevel)
  bool numbered = false;      // Item: its first paragraph, which carries the number, is written
  // end_cell compares this with paragraphs_written_: if they are equal, the cell got no paragraph
  // and needs an empty one.
  std::size_t paragraphs = 0;  // Cell: paragraphs written before it opened
  md::Alignment alignment = md::Alignment::None;  // Cell
};

// One entry per open table, so a table inside a cell keeps its own column count and position.
struct TableState {
  std::vector<md::Alignment> alignments;
  // The grid width: the alignment count clamped to 1..kMaxTableColumns.
  std::size_t columns = 1;
  std::size_t cell = 0;  // the next cell's column in the current row
};

// One entry per open list. level is the nesting depth, capped at kMaxListLevel, and num_id is the
// instance that Numbering returned for it.
struct ListState {
  int num_id;
  int level;
};

// Returns an empty view for None.
std::string_view justification(md::Alignment alignment) {
  switch (alignment) {
    case md::Alignment::Left: return "left";
    case md::Alignment::Center: return "center";
    case md::Alignment::Right: return "right";
    case md::Alignment::None: break;
  }
  return {};
}

// Falls back to "Note" for any value outside the listed kinds.
std::string_view alert_label(md::AlertKind kind) {
  switch (kind) {
    case md::AlertKind::Note: return "Note";
    case md::AlertKind::Tip: return "Tip";
    case md::AlertKind::Important: return "Important";
    case md::AlertKind::Warning: return "Warning";
    case md::AlertKind::Caution: return "Caution";
  }
  return "Note";
}

// Exact spellings only, so "<Br>" or "<br >" stays as literal text.
bool is_html_line_break(std::string_view tag) {
  return tag == "<br>" || tag == "<br/>" || tag == "<br />" || tag == "<BR>";
}

// The line of each code block's first line, in block order: the parser's events carry no
// positions, but code blocks come out in the same order as the block pass finds them.
class CodeBlockLines {
 public:
  // The ranges come from the same parser options as the event parser, so the k-th range belongs to
  // the k-th CodeBlock event.
  CodeBlockLines(std::string_view text, md::Options options)
      : text_(text), ranges_(md::code_block_ranges(text, options)) {}

  // The 1-based line of the next code block's fence (or first line), or 0 when unknown.
  int next() {
    // Returns 0 for every call past the last range.
    if (index_ >= ranges_.size()) return 0;
    const std::size_t begin = ranges_[index_++].begin;
    // A range that starts before the text already counted would need counting backwards, so its
    // line is reported as unknown.
    if (begin < counted_to_) return 0;
    line_ += std::count(text_.begin() + counted_to_, text_.begin() + begin, '\n');
    counted_to_ = begin;
    // Clamped so that a huge newline count cannot overflow int.
    return static_cast<int>(std::min<std::size_t>(line_ + 1, INT32_MAX));
  }

 private:
  std::string_view text_;
  std::vector<md::SourceRange> ranges_;
  std::size_t index_ = 0;
  // The byte offset up to which newlines have been counted into line_.
  std::size_t counted_to_ = 0;
  std::size_t line_ = 0;
};

// Builds the XML for the body, footnotes and numbering from the parser's event stream. write is
// called for each event in order, then finish once.
class DocumentWriter {
 public:
  // options_ holds a reference, so the ConvertOptions must outlive the writer.
  DocumentWriter(std::string_view text, const ConvertOptions& options, md::Options parser_options)
      : options_(options), code_lines_(text, parser_options) {
    // Reserves three times the input size up front, since the markup outgrows the text.
    result_.body.reserve(text.size() * 3);
    result_.body += document_start();
    result_.footnotes += footnotes_start();
  }

  void write(const md::Event& event);
  ConvertedDocument finish();

 private:
  // Output targets: the body, or the footnote being written.
  std::string& out() { return footnote_buffers_.empty() ? result_.body : footnote_buffers_.back(); }
  // True while a footnote definition is open: its text goes to footnote_buffers_, and its
  // relationships to their own list.
  bool in_footnote() const { return !footnote_buffers_.empty(); }

  void start(const md::Event& event);
  void end(TagKind tag);
  void leaf(const md::Event& event);

  // Called before each block that is not a paragraph; see its definition.
  void begin_block();
  void open_paragraph(bool explicit_paragraph);
  // Inline content that comes with no Paragraph event, such as a tight list item's text or a
  // heading's bookmark, gets an implicit paragraph here.
  void ensure_paragraph() {
    if (!paragraph_open_) open_paragraph(false);
  }
  void close_paragraph();
  ParagraphLook look_here(bool explicit_paragraph);
  // Depth 0 gives 0; each level after the first adds 720 twips to kQuoteIndentTwips.
  int quote_indent() const { return quote_depth_ == 0 ? 0 : kQuoteIndentTwips + 720 * (quote_depth_ - 1); }
  ContainerState* innermost_item();

  void write_run(std::string_view text, std::string_view character_style = {});
  void append_run_properties(std::string& out, std::string_view character_style);
  void write_note_paragraph(std::string_view text);

  void end_heading();
  void start_list(const md::List& list);
  void start_item();
  void end_item();
  void start_footnote(std::string_view name);
  void end_footnote();
  void start_table(const md::Table& table);
  void start_cell();
  void end_cell();
  void close_cell();
  void end_row();
  void start_link(const md::Link& link);
  void end_image();
  void write_code_block();
  bool write_diagram(std::string_view source, int line);
  void write_text_block(std::string_view text);
  void write_rule();
  // Where a picture's bytes sit in result_.media, and its pixel size, so a repeated image path can
  // be placed again without loading it a second time.
  struct PlacedMedia {
    std::size_t index;  // in result_.media
    std::uint32_t width_px, height_px;
  };
  PlacedMedia add_media(Picture picture);
  void write_picture(const PlacedMedia& placed, std::string_view description);

  int footnote_id(std::string_view name);
  std::string add_relationship(std::string target, bool hyperlink);

  // A reference: the caller's options must stay alive until finish returns.
  const ConvertOptions& options_;
  CodeBlockLines code_lines_;
  ConvertedDocument result_;
  Numbering numbering_;

  // The stack that look_here and innermost_item read, with the innermost container last.
  std::vector<ContainerState> containers_;
  std::vector<ListState> lists_;
  std::vector<std::string> footnote_buffers_;
  std::vector<bool> footnote_ref_written_;  // per open footnote: its first paragraph holds the mark
  // Kept apart from the containers because quote_indent needs the count of quotes, not just the
  // innermost one.
  int quote_depth_ = 0;
  int heading_level_ = 0;
  std::string heading_id_;    // the heading's {#id}, or empty
  std::string heading_text_;  // its plain text, for the slug
  // How many headings have produced each slug so far, for the "-N" suffix in end_heading.
  std::unordered_map<std::string, int> slugs_used_;
  std::unordered_set<std::string> bookmarks_used_;
  int next_bookmark_ = 1;
  bool paragraph_open_ = false;
  // Counts every paragraph opened, including code-block and diagram paragraphs. Table cells use it
  // to tell whether they hold a paragraph yet.
  std::size_t paragraphs_written_ = 0;

  // Counters, not flags, so that a nested span of the same kind ending does not switch the
  // formatting off for the outer one.
  int strong_ = 0, emphasis_ = 0, strikethrough_ = 0;
  bool in_table_head_ = false;
  // The number of <w:hyperlink> elements open in the current paragraph; while it is above zero,
  // runs take the Hyperlink style.
  int hyperlinks_open_ = 0;
  std::vector<TableState> tables_;

  // Leaf blocks whose text is collected before it is written.
  enum class Collecting { None, Code, Html, Metadata };
  // While this is not None, leaf() appends every event's text to collected_ and writes nothing.
  Collecting collecting_ = Collecting::None;
  std::string collected_;
  std::string code_info_;
  bool code_fenced_ = false;

  // Images: the description's text becomes the alt text.
  std::size_t image_depth_ = 0;
  std::string image_destination_;
  std::string image_alt_;

  // Maps a footnote name to its 1-based id, given at its first mention, whether that is a
  // reference or a definition.
  std::unordered_map<std::string, int> footnote_ids_;
  // Indexed by id - 1. Any entry still false at finish gets an empty footnote, so its reference
  // has a target.
  std::vector<bool> footnote_defined_;  // by id
  // Body relationships start at kFirstFreeRelationship, and footnote relationships count from 1 in
  // their own list.
  int next_relationship_ = kFirstFreeRelationship;
  int next_footnote_relationship_ = 1;
  int next_picture_id_ = 1;
  // The bytes of all pictures added so far, checked against kMaxMediaBytes before another picture
  // is loaded.
  std::size_t media_bytes_ = 0;
  std::size_t diagrams_drawn_ = 0;
  std::unordered_map<std::string, PlacedMedia> media_by_key_;  // image path as written -> its media file
};

// While an image is open, Start and End events of other tags are dropped: their counters were
// never raised, so nothing is left unbalanced.
void DocumentWriter::write(const md::Event& event) {
  if (image_depth_ > 0) {
    if (event.is_start(TagKind::Image)) ++image_depth_;
    // A nested image raised the depth, so only the outermost image's End reaches end_image.
    if (event.is_end(TagKind::Image) && --image_depth_ == 0) return end_image();
    if (event.kind == EventKind::Text || event.kind == EventKind::Code || event.kind == EventKind::InlineMath ||
        event.kind == EventKind::DisplayMath) {
      image_alt_ += event.text.view();
    } else if (event.kind == EventKind::SoftBreak || event.kind == EventKind::HardBreak) {
      image_alt_ += ' ';
    }
    return;
  }
  switch (event.kind) {
    case EventKind::Start: return start(event);
    case EventKind::End: return end(event.tag);
    default: return leaf(event);
  }
}

// Walks outward and passes over quotes only. A cell, footnote, term or definition stops the
// search, so a list around a table does not indent the cell's contents.
ContainerState* DocumentWriter::innermost_item() {
  for (auto it = containers_.rbegin(); it != containers_.rend(); ++it) {
    if (it->kind == Container::Item) return &*it;
    if (it->kind != Container::Quote) return nullptr;
  }
  return nullptr;
}

// This is not a pure query: the first call inside an item marks that item numbered, so each item's
// number appears on exactly one paragraph.
ParagraphLook DocumentWriter::look_here(bool explicit_paragraph) {
  ParagraphLook look;
  if (heading_level_ > 0) {
    static constexpr std::string_view kHeadings[] = {"Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6"};
    // Clamped so that a level outside 1..6 still picks a valid style name.
    look.style = kHeadings[std::clamp(heading_level_, 1, 6) - 1];
    return look;
  }
  // A paragraph outside every container keeps the default look.
  if (containers_.empty()) return look;
  ContainerState& inner = containers_.back();
  switch (inner.kind) {
    // Only the innermost container counts, so a paragraph in a cell within a quote takes the cell
    // look.
    case Container::Cell:
      look.spacing_after = 0;
      look.justification = justification(inner.alignment);
      return look;
    case Container::Item:
      look.style = style::kListParagraph;
      // The item's first paragraph carries the list number. Later paragraphs get the same left
      // indent and no number, so they line up with the text after the marker.
      if (!inner.numbered) {
        inner.numbered = true;
        look.num_id = inner.num_id;
        look.level = inner.level;
        // Inside a quote, the numbering's own indent would ignore the quote, so the indent is
        // stated here with a 360-twip hanging indent for the marker.
        if (quote_depth_ > 0) {
          look.indent_left = list_indent_twips(inner.level) + quote_indent();
          look.hanging = 360;
        }
      } else {
        look.indent_left = list_indent_twips(inner.level) + quote_indent();
      }
      // Only paragraphs opened by a Paragraph event get this spacing; implicit ones from
      // ensure_paragraph, such as a tight item's text, do not.
      if (explicit_paragraph) look.spacing_after = 120;
      return look;
    case Container::Quote: {
      look.style = style::kQuote;
      const ContainerState* item = innermost_item();
      // A single quote outside any list uses the Quote style's own indent. Nested quotes, or a
      // quote inside an item, add the explicit indent of the quotes and the item's list level.
      if (quote_depth_ > 1 || item != nullptr) {
        look.indent_left = quote_indent() + (item != nullptr ? list_indent_twips(item->level) : 0);
      }
      return look;
    }
    case Container::Footnote: look.style = style::kFootnoteText; return look;
    case Container::Term: look.style = style::kDefinitionTerm; return look;
    case Container::Definition: look.style = style::kDefinition; return look;
  }
  return look;
}

// Closes any open paragraph first, so a caller never nests <w:p> elements.
void DocumentWriter::open_paragraph(bool explicit_paragraph) {
  close_paragraph();
  std::string& target = out();
  target += "<w:p>";
  append_paragraph_properties(target, look_here(explicit_paragraph));
  paragraph_open_ = true;
  ++paragraphs_written_;
  // The first paragraph of each footnote begins with the footnote mark and a space.
  if (in_footnote() && !footnote_ref_written_.back()) {
    footnote_ref_written_.back() = true;
    target += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
  }
}

// Does nothing when no paragraph is open, so callers may close paragraphs freely.
void DocumentWriter::close_paragraph() {
  if (!paragraph_open_) return;
  out() += "</w:p>";
  paragraph_open_ = false;
}

// Before a block that is not a paragraph: an item that has not shown its number yet gets an
// empty numbered paragraph first, so `- ```code```` or `- - nested` still shows the marker.
void DocumentWriter::begin_block() {
  // The empty paragraph goes through look_here, which marks the item numbered, so the block that
  // follows is written without a number.
  close_paragraph();
  if (!containers_.empty() && containers_.back().kind == Container::Item && !containers_.back().numbered) {
    open_paragraph(false);
    close_paragraph();
  }
}

void DocumentWriter::append_run_properties(std::string& target, std::string_view character_style) {
  // A table head's text is bold even outside ** spans.
  const bool bold = strong_ > 0 || in_table_head_;
  // The Hyperlink style applies only when no other style was asked for, so code inside a link
  // keeps its code style.
  if (character_style.empty() && hyperlinks_open_ > 0) character_style = style::kHyperlink;
  // Plain text gets no <w:rPr> at all.
  if (character_style.empty() && !bold && emphasis_ == 0 && strikethrough_ == 0) return;
  target += "<w:rPr>";
  if (!character_style.empty()) {
    target += "<w:rStyle w:val=\"";
    target += character_style;
    target += "\"/>";
  }
  // LibreOffice lets a table's style override a character style's font, so code in a cell
  // names its font directly as well.
  if (character_style == style::kInlineCode && !tables_.empty()) target += kMonospaceFonts;
  if (bold) target += "<w:b/><w:bCs/>";
  if (emphasis_ > 0) target += "<w:i/><w:iCs/>";
  if (strikethrough_ > 0) target += "<w:strike/>";
  target += "</w:rPr>";
}

// Empty text returns before ensure_paragraph, so it cannot create an empty paragraph.
void DocumentWriter::write_run(std::string_view text, std::string_view character_style) {
  if (text.empty()) return;
  ensure_paragraph();
  std::string& target = out();
  target += "<w:r>";
  append_run_properties(target, character_style);
  append_run_text(target, text);
  target += "</w:r>";
}

// Uses the default look and the Note character style, whatever containers are open.
void DocumentWriter::write_note_paragraph(std::string_view text) {
  close_paragraph();
  std::string& target = out();
  target += "<w:p>";
  append_paragraph_properties(target, ParagraphLook{});
  target += "<w:r><w:rPr><w:rStyle w:val=\"Note\"/></w:rPr>";
  append_run_text(target, text);
  target += "</w:r></w:p>";
}

void DocumentWriter::start(const md::Event& event) {
  switch (event.tag) {
    // Explicit, so a list item's paragraph gets its 120 twips of spacing.
    case TagKind::Paragraph: open_paragraph(true); break;
    case TagKind::Heading:
      // begin_block runs before heading_level_ is set. Otherwise the marker paragraph for an
      // unnumbered item would take the heading style and never mark the item numbered.
      begin_block();
      heading_level_ = event.heading().level;
      heading_id_ = event.heading().id ? std::string(event.heading().id->view()) : std::string();
      heading_text_.clear();
      // The heading's text and, later, its bookmark all land in this one paragraph, which
      // end_heading closes.
      open_paragraph(true);
      break;
    case TagKind::BlockQuote:
      begin_block();
      containers_.push_back({Container::Quote});
      ++quote_depth_;
      // A GitHub-style alert starts with its kind as a bold paragraph of its own, inside the
      // quote.
      if (auto alert = event.block_quote().alert) {
        ++strong_;
        write_run(alert_label(*alert));
        --strong_;
        close_paragraph();
      }
      break;
    case TagKind::CodeBlock:
      begin_block();
      collecting_ = Collecting::Code;
      collected_.clear();
      code_fenced_ = event.code_block().kind == md::CodeBlockKind::Fenced;
      code_info_ = std::string(event.code_block().info.view());
      break;
    case TagKind::HtmlBlock:
      begin_block();
      collecting_ = Collecting::Html;
      collected_.clear();
      break;
    // Front matter opens no block here; its title paragraph is written at the End event.
    case TagKind::MetadataBlock:
      collecting_ = Collecting::Metadata;
      collected_.clear();
      break;
    case TagKind::List: start_list(event.list()); break;
    case TagKind::Item: start_item(); break;
    case TagKind::FootnoteDefinition: start_footnote(event.footnote().name.view()); break;
    case TagKind::Table: start_table(event.table()); break;
    case TagKind::TableHead:
      // tblHeader makes Word repeat this row at the top of each page that the table spans.
      out() += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
      in_table_head_ = true;
      // Every row counts its cells from 0; start_cell uses the count both for the alignment and
      // for the 63-column limit.
      tables_.back().cell = 0;
      break;
    case TagKind::TableRow:
      out() += "<w:tr>";
      tables_.back().cell = 0;
      break;
    case TagKind::TableCell: start_cell(); break;
    case TagKind::Emphasis: ++emphasis_; break;
    case TagKind::Strong: ++strong_; break;
    case TagKind::Strikethrough: ++strikethrough_; break;
    case TagKind::Link: start_link(event.link()); break;
    case TagKind::Image:
      // From here, write() routes every event to the alt text until the matching End.
      image_depth_ = 1;
      image_destination_ = std::string(event.link().destination.view());
      image_alt_.clear();
      break;
    case TagKind::DefinitionList: begin_block(); break;
    case TagKind::DefinitionListTitle:
      begin_block();
      containers_.push_back({Container::Term});
      break;
    case TagKind::DefinitionListDefinition:
      begin_block();
      containers_.push_back({Container::Definition});
      break;
  }
}

void DocumentWriter::end(TagKind tag) {
  switch (tag) {
    case TagKind::Paragraph: close_paragraph(); break;
    case TagKind::Heading:
      end_heading();
      break;
    case TagKind::BlockQuote:
      close_paragraph();
      // The quote's own stack entry and depth count come off together.
      containers_.pop_back();
      --quote_depth_;
      break;
    case TagKind::CodeBlock:
      // The collecting state is reset first, so the block's own output is not swallowed back into
      // collected_.
      collecting_ = Collecting::None;
      write_code_block();
      break;
    case TagKind::HtmlBlock:
      collecting_ = Collecting::None;
      write_text_block(collected_);
      break;
    case TagKind::MetadataBlock: {
      collecting_ = Collecting::None;
      // Only title and author are kept. The title is written as a Title paragraph where the block
      // stood.
      FrontMatter front = read_front_matter(collected_);
      result_.title = std::move(front.title);
      result_.author = std::move(front.author);
      if (!result_.title.empty()) {
        std::string& target = out();
        target += "<w:p>";
        ParagraphLook title;
        title.style = style::kTitle;
        append_paragraph_properties(target, title);
        target += "<w:r>";
        append_run_text(target, result_.title);
        target += "</w:r></w:p>";
      }
      break;
    }
    case TagKind::List:
      close_paragraph();
      // Leaves the list's stack entry; the numbering instance stays in numbering_ for finish.
      lists_.pop_back();
      break;
    case TagKind::Item: end_item(); break;
    case TagKind::FootnoteDefinition: end_footnote(); break;
    case TagKind::Table:
      close_paragraph();
      out() += "</w:tbl>";
      // Two tables in a row would merge into one in Word; a paragraph keeps them apart.
      out() += "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr></w:p>";
      tables_.pop_back();
      break;
    case TagKind::TableHead:
      end_row();
      in_table_head_ = false;
      break;
    case TagKind::TableRow: end_row(); break;
    case TagKind::TableCell: end_cell(); break;
    case TagKind::Emphasis: --emphasis_; break;
    case TagKind::Strong: --strong_; break;
    case TagKind::Strikethrough: --strikethrough_; break;
    case TagKind::Link:
      // start_link opens no hyperlink for an empty destination or a bare "#", so an end closes one
      // only while the counter shows it open.
      if (hyperlinks_open_ > 0) {
        --hyperlinks_open_;
        out() += "</w:hyperlink>";
      }
      break;
    case TagKind::Image: break;  // handled with the image's events
    case TagKind::DefinitionList: close_paragraph(); break;
    case TagKind::DefinitionListTitle:
    case TagKind::DefinitionListDefinition:
      close_paragraph();
      containers_.pop_back();
      break;
  }
}

void DocumentWriter::leaf(const md::Event& event) {
  const std::string_view text = event.text.view();
  // Every leaf event's text inside a code, HTML or metadata block is kept unformatted for the
  // block's end.
  if (collecting_ != Collecting::None) {
    collected_ += text;
    return;
  }
  // Only Text and Code go into the slug, so emphasis markers, HTML and footnote marks stay out of
  // the heading's bookmark name.
  if (heading_level_ > 0 && (event.kind == EventKind::Text || event.kind == EventKind::Code)) heading_text_ += text;
  switch (event.kind) {
    case EventKind::Text: write_run(text); break;
    case EventKind::Code: write_run(text, style::kInlineCode); break;
    case EventKind::InlineHtml:
      // HTML stays as its text, but for comments, which are no content, and line breaks.
      if (is_html_line_break(text)) {
        ensure_paragraph();
        out() += "<w:r><w:br/></w:r>";
      } else if (!text.starts_with("<!--")) {
        write_run(text);
      }
      break;
    case EventKind::Html: write_run(text); break;
    // A soft line break becomes one space, so the lines join into one flowing paragraph.
    case EventKind::SoftBreak: write_run(" "); break;
    case EventKind::HardBreak:
      ensure_paragraph();
      out() += "<w:r><w:br/></w:r>";
      break;
    case EventKind::Rule: write_rule(); break;
    case EventKind::FootnoteReference: {
      ensure_paragraph();
      // A reference before its definition claims the id, so footnotes are numbered by first
      // mention.
      const int id = footnote_id(text);
      out() += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"" +
               std::to_string(id) + "\"/></w:r>";
      break;
    }
    // U+2612 for a checked task, U+2610 for an unchecked one.
    case EventKind::TaskListMarker: write_run(event.checked ? "\xE2\x98\x92 " : "\xE2\x98\x90 "); break;  // ☒ ☐
    case EventKind::InlineMath: write_run(text, style::kMath); break;
    // Display math sits on its own line inside the current paragraph, set off by a break before
    // and after.
    case EventKind::DisplayMath:
      ensure_paragraph();
      out() += "<w:r><w:br/></w:r>";
      write_run(text, style::kMath);
      out() += "<w:r><w:br/></w:r>";
      break;
    case EventKind::Start:
    case EventKind::End: break;
  }
}

// The heading's bookmark, named from its {#id} or its slug (the second "Usage" is "usage-1", as
// on GitHub), so `[see](#usage)` finds it.
void DocumentWriter::end_heading() {
  // Writes nothing new for a heading that did open its paragraph; it only guards the bookmark
  // against an empty heading.
  ensure_paragraph();
  std::string slug = heading_id_.empty() ? heading_slug(heading_text_) : heading_id_;
  if (heading_id_.empty()) {
    // The count is taken before the increment. The first "usage" sees 0 and stays "usage", the
    // second sees 1 and becomes "usage-1". An explicit {#id} never gets a suffix.
    const int seen = slugs_used_[slug]++;
    if (seen > 0) slug += "-" + std::to_string(seen);
  }
  // Names must be unique; a heading whose name is taken (the same {#id} twice, or two slugs
  // that differ only in punctuation) gets no bookmark, and links reach the first.
  std::string name = bookmark_name(slug);
  // insert().second is false when the name is already taken, and then no bookmark is written.
  if (bookmarks_used_.insert(name).second) {
    const std::string id = std::to_string(next_bookmark_++);
    std::string& target = out();
    target += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"";
    append_xml_attribute(target, name);
    target += "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
  }
  // heading_level_ goes back to 0 only after the paragraph closes, so the bookmark and the last
  // runs stay in the heading.
  close_paragraph();
  heading_level_ = 0;
}

void DocumentWriter::start_list(const md::List& list) {
  begin_block();
  // A nested list goes one level deeper than the list around it, capped at kMaxListLevel. Deeper
  // lists share the last level.
  const int level = lists_.empty() ? 0 : std::min(lists_.back().level + 1, kMaxListLevel);
  // Passes whether the list has a start number and that number, 1 when it has none.
  lists_.push_back({numbering_.add_list(list.start.has_value(), list.start.value_or(1), level), level});
}

// Needs an open list, since it reads lists_.back() to learn which numbering instance and level to
// use.
void DocumentWriter::start_item() {
  close_paragraph();
  const ListState& list = lists_.back();
  ContainerState item{Container::Item};
  item.num_id = list.num_id;
  item.level = list.level;
  containers_.push_back(item);
}

void DocumentWriter::end_item() {
  close_paragraph();
  // An empty item ("-" with nothing after it) still gets a numbered empty paragraph, so its marker
  // shows.
  if (!containers_.back().numbered) {
    open_paragraph(false);
    close_paragraph();
  }
  containers_.pop_back();
}

// try_emplace keeps the first id for a name. For example, references to a, b, then a again give
// ids 1, 2, 1, and footnote_defined_ grows by one for each new name.
int DocumentWriter::footnote_id(std::string_view name) {
  auto [it, added] = footnote_ids_.try_emplace(std::string(name), static_cast<int>(footnote_defined_.size()) + 1);
  if (added) footnote_defined_.push_back(false);
  return it->second;
}

void DocumentWriter::start_footnote(std::string_view name) {
  begin_block();
  int id = footnote_id(name);
  // A second definition of the same name gets a new, unreferenced id.
  if (footnote_defined_[id - 1]) {
    // A second definition of the same name: kept, under a number of its own, unreferenced.
    id = static_cast<int>(footnote_defined_.size()) + 1;
    footnote_defined_.push_back(false);
  }
  footnote_defined_[id - 1] = true;
  // The footnote's XML collects in its own buffer until end_footnote, because a footnote can open
  // inside another block's paragraph.
  footnote_buffers_.emplace_back("<w:footnote w:id=\"" + std::to_string(id) + "\">");
  footnote_ref_written_.push_back(false);
  containers_.push_back({Container::Footnote});
}

void DocumentWriter::end_footnote() {
  close_paragraph();
  // A definition with no paragraph still gets one, which carries the footnote mark.
  if (!footnote_ref_written_.back()) {
    open_paragraph(false);
    close_paragraph();
  }
  containers_.pop_back();
  std::string footnote = std::move(footnote_buffers_.back());
  footnote_buffers_.pop_back();
  footnote_ref_written_.pop_back();
  footnote += "</w:footnote>";
  result_.footnotes += footnote;
}

void DocumentWriter::start_table(const md::Table& table) {
  begin_block();
  // For example, zero alignments give 1 column and 100 alignments give 63.
  TableState state{table.alignments, std::clamp<std::size_t>(table.alignments.size(), 1, kMaxTableColumns), 0};
  std::string& target = out();
  target += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/>"
            "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
            "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
  // Each column's width is kTextWidthTwips divided evenly among the columns, and never less than 1
  // twip.
  const std::string column =
      "<w:gridCol w:w=\"" + std::to_string(std::max<std::size_t>(kTextWidthTwips / state.columns, 1)) + "\"/>";
  for (std::size_t i = 0; i < state.columns; ++i) target += column;
  target += "</w:tblGrid>";
  tables_.push_back(std::move(state));
}

void DocumentWriter::start_cell() {
  TableState& table = tables_.back();
  // The post-increment leaves the count one past this cell, which end_cell and end_row read.
  const std::size_t column = table.cell++;
  // With 65 cells in a row, cells 64 and 65 are written into cell 63, each after " | ".
  if (column >= kMaxTableColumns) {
    // Past Word's last column: the text joins the last cell, whose paragraph is still open.
    ContainerState cell{Container::Cell};
    // One less than paragraphs_written_, so end_cell never sees equality and adds no empty
    // paragraph to the shared cell.
    cell.paragraphs = paragraphs_written_ - 1;
    containers_.push_back(cell);
    write_run(" | ");
    return;
  }
  close_paragraph();
  std::string& target = out();
  target += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(std::max<std::size_t>(kTextWidthTwips / table.columns, 1)) +
            "\" w:type=\"dxa\"/></w:tcPr>";
  ContainerState cell{Container::Cell};
  cell.paragraphs = paragraphs_written_;
  // Cells past the alignment row have no alignment.
  if (column < table.alignments.size()) cell.alignment = table.alignments[column];
  containers_.push_back(cell);
}

void DocumentWriter::end_cell() {
  // A cell must hold a paragraph, even an empty one.
  if (containers_.back().paragraphs == paragraphs_written_) open_paragraph(false);
  containers_.pop_back();
  // The last column stays open for the cells past it; the row's end closes it.
  if (tables_.back().cell < kMaxTableColumns) close_cell();
}

void DocumentWriter::close_cell() {
  close_paragraph();
  out() += "</w:tc>";
}

void DocumentWriter::end_row() {
  // A row that reached the last column left that cell open in end_cell.
  if (tables_.back().cell >= kMaxTableColumns) close_cell();
  out() += "</w:tr>";
}

std::string DocumentWriter::add_relationship(std::string target, bool hyperlink) {
  // Body and footnote relationships go to separate lists with separate numbering, so the same
  // "rId" string can appear in both.
  std::string id = "rId" + std::to_string(in_footnote() ? next_footnote_relationship_++ : next_relationship_++);
  auto& list = in_footnote() ? result_.footnote_relationships : result_.body_relationships;
  list.push_back({id, std::move(target), hyperlink});
  return id;
}

void DocumentWriter::start_link(const md::Link& link) {
  ensure_paragraph();
  std::string_view destination = link.destination.view();
  std::string& target = out();
  // "#name" links to a heading's bookmark. bookmark_name turns it into the same name that
  // end_heading produced from the slug or {#id}.
  if (destination.starts_with('#') && destination.size() > 1) {
    ++hyperlinks_open_;
    target += "<w:hyperlink w:anchor=\"";
    append_xml_attribute(target, bookmark_name(destination.substr(1)));
    target += "\" w:history=\"1\">";
    return;
  }
  // A link with no destination leaves hyperlinks_open_ unchanged, so its text stays plain and its
  // End closes nothing.
  if (destination.empty() || destination == "#") return;  // nothing to go to: the text stays plain
  std::string href;
  // Email autolinks get a mailto: scheme before the address is escaped.
  if (link.kind == md::LinkKind::Email) href = "mailto:";
  md::escape_href(href, destination);
  const std::string id = add_relationship(std::move(href), true);
  ++hyperlinks_open_;
  target += "<w:hyperlink r:id=\"" + id + "\" w:history=\"1\">";
}

void DocumentWriter::end_image() {
  // Moved out, so these fields are empty for the next image.
  const std::string destination = std::move(image_destination_);
  const std::string alt = std::move(image_alt_);
  if (is_remote(destination)) {
    // Never fetched: the alt text (or the address) becomes a link to the picture, or stays
    // text inside the link that holds it (a badge).
    if (hyperlinks_open_ > 0) return write_run(alt.empty() ? destination : alt);
    std::string href;
    md::escape_href(href, destination);
    ensure_paragraph();
    const std::string id = add_relationship(std::move(href), true);
    out() += "<w:hyperlink r:id=\"" + id + "\" w:history=\"1\">";
    // The counter is raised so that write_run gives the alt text the Hyperlink style.
    ++hyperlinks_open_;
    write_run(alt.empty() ? destination : alt);
    --hyperlinks_open_;
    out() += "</w:hyperlink>";
    return;
  }
  // An image path seen before reuses its media file; only a new relationship and placement are
  // added.
  if (auto known = media_by_key_.find(destination); known != media_by_key_.end()) {
    return write_picture(known->second, alt);
  }
  std::string reason;
  if (destination.empty()) {
    reason = "no image path";
  } else if (media_bytes_ >= kMaxMediaBytes) {
    reason = "the document's pictures already take " + std::to_string(kMaxMediaBytes >> 20) + " MiB";
  } else if (auto picture = load_local_image(options_.base_folder, destination)) {
    const PlacedMedia placed = add_media(std::move(*picture));
    media_by_key_.emplace(destination, placed);
    return write_picture(placed, alt);
  } else {
    reason = picture.error();
  }
  // Every image left out produces a warning, and its alt text, or its path when there is none,
  // stays in the text.
  result_.warnings.push_back("image " + destination + " left out: " + reason);
  write_run(alt.empty() ? destination : alt);
}

DocumentWriter::PlacedMedia DocumentWriter::add_media(Picture picture) {
  const PlacedMedia placed{result_.media.size(), picture.width_px, picture.height_px};
  media_bytes_ += picture.bytes.size();
  // Files are named from their 1-based index and the picture's extension: image1.png, image2.jpg
  // and so on.
  result_.media.push_back({"image" + std::to_string(placed.index + 1) + "." + std::string(picture.extension),
                           std::move(picture.bytes)});
  return placed;
}

void DocumentWriter::write_picture(const PlacedMedia& placed, std::string_view description) {
  // Each placement gets its own relationship and picture id, even when the media file is shared.
  const std::string id = add_relationship("media/" + result_.media[placed.index].name, false);
  ensure_paragraph();
  append_inline_picture(out(), {id, next_picture_id_++, result_.media[placed.index].name, description, placed.width_px,
                                placed.height_px});
}

void DocumentWriter::write_rule() {
  begin_block();
  // A horizontal rule is an empty paragraph with a bottom border.
  out() += "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>"
           "</w:pPr></w:p>";
}

// HTML blocks stay as their text, line by line, in the paragraph style of where they stand.
void DocumentWriter::write_text_block(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  // A block that is one HTML comment after trailing newlines are removed writes nothing.
  if (text.empty() || (text.starts_with("<!--") && text.ends_with("-->"))) return;
  // write_run opens the paragraph with the look of the container the block stands in.
  write_run(text);
  close_paragraph();
}

void DocumentWriter::write_code_block() {
  // Called for every code block, including ones written as code, so CodeBlockLines stays in step
  // with the events.
  const int line = code_lines_.next();
  std::string code = std::move(collected_);
  collected_.clear();
  const std::string_view first_word = highlight::info_string_first_word(code_info_);
  if (code_fenced_ && first_word == "mermaid" && options_.diagrams) {
    // The count includes diagrams that failed to draw, since it is raised before each attempt.
    if (diagrams_drawn_ >= kMaxDiagrams) {
      const std::string note = "Diagram at line " + std::to_string(line) + " not drawn: more than " +
                               std::to_string(kMaxDiagrams) + " diagrams in one document.";
      result_.warnings.push_back(note);
      write_note_paragraph(note);
    } else {
      ++diagrams_drawn_;
      // When drawing fails, write_diagram has already written its note, and the source is then
      // written as a code block below.
      if (write_diagram(code, line)) return;
    }
  }
  std::string& target = out();
  // look_here supplies the container's indent. The style, numbering and spacing are then
  // overridden for code.
  ParagraphLook look = look_here(false);
  look.style = style::kCodeBlock;
  look.num_id = 0;
  look.spacing_after = -1;
  // When the look gave no left indent (a negative value), the code takes the indent of the
  // enclosing item and quotes.
  if (look.indent_left < 0 && !containers_.empty()) {
    if (const ContainerState* item = innermost_item()) look.indent_left = list_indent_twips(item->level) + quote_indent();
    else if (quote_depth_ > 0) look.indent_left = quote_indent();
  }
  look.hanging = 0;
  target += "<w:p>";
  append_paragraph_properties(target, look);
  // Counted, so that a cell holding only code is not given an extra empty paragraph.
  ++paragraphs_written_;
  // In a footnote that has no mark yet, the code paragraph carries it, without the trailing space
  // that open_paragraph adds.
  if (in_footnote() && !footnote_ref_written_.back()) {
    footnote_ref_written_.back() = true;
    target += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>";
  }
  // Drops the single newline that ends the block's last line, so no empty line shows below the
  // code.
  if (code.ends_with('\n')) code.pop_back();
  // Mermaid reaches this point only when diagrams are off, over the limit or failed, and it is
  // never highlighted.
  const bool highlighted = code_fenced_ && !code_info_.empty() && first_word != "mermaid";
  append_code_runs(target, highlighted ? std::optional<std::string_view>(code_info_) : std::nullopt, code);
  target += "</w:p>";
}

bool DocumentWriter::write_diagram(std::string_view source, int line) {
  auto drawn = draw_diagram(source);
  if (!drawn) {
    const std::string note = "Diagram at line " + std::to_string(line) + " could not be drawn: " + drawn.error();
    result_.warnings.push_back(note);
    write_note_paragraph(note);
    return false;
  }
  close_paragraph();
  std::string& target = out();
  target += "<w:p>";
  ParagraphLook look = look_here(false);
  // Centred, except as an item's numbered paragraph, where the number decides the layout.
  if (look.num_id == 0) look.justification = "center";
  append_paragraph_properties(target, look);
  // Marked open so that write_picture's ensure_paragraph places the picture in this paragraph
  // rather than a new one.
  paragraph_open_ = true;
  ++paragraphs_written_;
  write_picture(add_media(std::move(*drawn)), "Mermaid diagram");
  close_paragraph();
  return true;
}

ConvertedDocument DocumentWriter::finish() {
  close_paragraph();
  // A reference whose definition never came still needs a footnote to point at.
  for (std::size_t i = 0; i < footnote_defined_.size(); ++i) {
    if (footnote_defined_[i]) continue;
    result_.footnotes += "<w:footnote w:id=\"" + std::to_string(i + 1) +
                         "\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r><w:rPr><w:rStyle "
                         "w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r></w:p></w:footnote>";
  }
  result_.numbering = numbering_.xml();
  result_.body += document_end();
  result_.footnotes += kFootnotesEnd;
  // The writer is spent after this; it must not be given more events.
  return std::move(result_);
}

}  // namespace

ConvertedDocument convert_markdown(std::string_view text, const ConvertOptions& options) {
  // The same options go to the parser and to CodeBlockLines; CodeBlockLines depends on both
  // finding the same code blocks.
  const md::Options parser_options = md::Options::everything();
  DocumentWriter writer(text, options, parser_options);
  md::Parser parser(text, parser_options);
  while (auto event = parser.next()) writer.write(*event);
  return writer.finish();
}

}  // namespace quillo::docx
