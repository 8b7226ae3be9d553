// The HTML writer: the markup of each event, with one state for the whole document.
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser_state.hpp"
#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

// Upper-case digits for percent-encoding in link destinations.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// What each byte becomes, by table: 0 stays as it is, else the index of its
// replacement in kReplacements. One table per context; runs of bytes that stay are
// appended whole.
enum Replacement : std::uint8_t { kKeep, kAmp, kLt, kGt, kQuot, kApos, kHrefApos, kPercent };
// Indexed by Replacement. The kKeep slot is never read, and kPercent is built per byte in
// append_escaped, so both are empty.
constexpr std::string_view kReplacements[] = {"", "&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&#x27;", ""};

struct EscapeTable {
  // Zero-initialised, so every byte not set below is kKeep.
  std::uint8_t of[256] = {};
};

// Text escaping replaces `&`, `<` and `>`; the attribute variant also replaces both quote
// characters.
constexpr EscapeTable make_text_table(bool attribute) {
  EscapeTable t;
  t.of[static_cast<unsigned char>('&')] = kAmp;
  t.of[static_cast<unsigned char>('<')] = kLt;
  t.of[static_cast<unsigned char>('>')] = kGt;
  if (attribute) {
    t.of[static_cast<unsigned char>('"')] = kQuot;
    t.of[static_cast<unsigned char>('\'')] = kApos;
  }
  return t;
}

// Link destinations: the URL-safe set stays, `&` and `'` become references, every
// other byte is percent-encoded.
constexpr EscapeTable make_href_table() {
  EscapeTable t;
  for (int c = 0; c < 256; ++c) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // `%` is in the set, so an existing escape such as `%20` passes unchanged instead of becoming
    // `%2520`.
    for (char s : std::string_view("@!#$%()*+,-./:;=?^_~")) safe = safe || c == static_cast<unsigned char>(s);
    t.of[c] = safe ? kKeep : kPercent;
  }
  // `&` and `'` are not in the safe set, so without these two lines they would be percent-encoded;
  // they become `&amp;` and `&#x27;` instead.
  t.of[static_cast<unsigned char>('&')] = kAmp;
  t.of[static_cast<unsigned char>('\'')] = kHrefApos;
  return t;
}

// Built at compile time; next_to_replace tells the tables apart by their addresses.
constexpr EscapeTable kTextTable = make_text_table(false);
constexpr EscapeTable kAttributeTable = make_text_table(true);
constexpr EscapeTable kHrefTable = make_href_table();

// The first byte at or after `p` that `table` replaces, or `end`. Text and attribute
// values replace only a handful of bytes, so where SSE2 is there (every x86-64) it
// looks at 16 bytes at a time.
template <const EscapeTable& table>
const char* next_to_replace(const char* p, const char* end) {
#if defined(__SSE2__)
  // The href table replaces most bytes, so it keeps the byte loop; the address comparison picks
  // the path at compile time. The vector tests must match the tables: quotes are tested only for
  // kAttributeTable.
  if constexpr (&table != &kHrefTable) {
    constexpr bool attribute = &table == &kAttributeTable;
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i quot = _mm_set1_epi8('"');
    const __m128i apos = _mm_set1_epi8('\'');
    // Each 16-byte block is compared with every replaced byte; movemask yields one bit per
    // matching byte and the lowest set bit is the first hit, e.g. a `<` at offset 5 sets bit 5 and
    // returns p + 5. A tail under 16 bytes goes to the byte loop below.
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(bytes, lt)),
                                  _mm_cmpeq_epi8(bytes, gt));
      if constexpr (attribute) hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, quot), _mm_cmpeq_epi8(bytes, apos)));
      if (const int mask = _mm_movemask_epi8(hits); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
  }
#endif
  while (p != end && table.of[static_cast<unsigned char>(*p)] == kKeep) ++p;
  return p;
}

// Copies unchanged spans whole, with `run` marking where the pending span starts. For `a<b`,
// next_to_replace stops at `<`, `a` is appended, then `&lt;`, `run` moves past `<`, and the final
// append writes `b`.
template <const EscapeTable& table>
void append_escaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  for (; (p = next_to_replace<table>(p, end)) != end; ++p) {
    const std::uint8_t what = table.of[static_cast<unsigned char>(*p)];
    out.append(run, p);
    if (what == kPercent) {
      const auto c = static_cast<unsigned char>(*p);
      // One `%XX` per byte: a space gives `%20` and a UTF-8 lead byte 0xC3 gives `%C3`, so
      // multi-byte characters are encoded byte by byte.
      const char encoded[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
      out.append(encoded, 3);
    } else {
      out.append(kReplacements[what]);
    }
    run = p + 1;
  }
  out.append(run, end);
}

// Alignment::None gives an empty view, so the cell gets no style attribute.
std::string_view alignment_style(Alignment a) {
  switch (a) {
    case Alignment::Left: return " style=\"text-align: left\"";
    case Alignment::Center: return " style=\"text-align: center\"";
    case Alignment::Right: return " style=\"text-align: right\"";
    case Alignment::None: break;
  }
  return {};
}

std::string_view alert_class(AlertKind kind) {
  switch (kind) {
    case AlertKind::Note: return "markdown-alert-note";
    case AlertKind::Tip: return "markdown-alert-tip";
    case AlertKind::Important: return "markdown-alert-important";
    case AlertKind::Warning: return "markdown-alert-warning";
    case AlertKind::Caution: return "markdown-alert-caution";
  }
  return {};
}

void append_number(std::string& out, std::uint64_t n) {
  // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room
  // and its error code is not checked.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

void escape_html_text(std::string& out, std::string_view text) { append_escaped<kTextTable>(out, text); }

void escape_html_attribute(std::string& out, std::string_view text) { append_escaped<kAttributeTable>(out, text); }

void escape_href(std::string& out, std::string_view destination) { append_escaped<kHrefTable>(out, destination); }

// A non-owning view of one event, so a public Event and the parser's raw events take the same
// path. `data` must stay valid for the write, and get<T> must only be asked for the payload the
// tag carries.
struct HtmlWriter::EventView {
  EventKind kind;
  TagKind tag;
  bool checked;
  std::string_view text;
  const TagData* data;

  bool is_end(TagKind t) const { return kind == EventKind::End && tag == t; }
  template <typename T>
  const T& get() const { return std::get<T>(*data); }
};

// `out_` is a reference: the caller's string must outlive the writer, which only appends to it.
HtmlWriter::HtmlWriter(std::string& out, const Options& options) : out_(out), tagfilter_(options.tagfilter) {}

void HtmlWriter::write(const Event& event) {
  write(EventView{event.kind, event.tag, event.checked, event.text.view(), &event.data});
}

// Starts block tags on a fresh line without doubling the newline most closing tags already end
// with; at the start of the output it writes nothing.
void HtmlWriter::newline_if_needed() {
  if (!out_.empty() && out_.back() != '\n') out_ += '\n';
}

// Numbers names by first appearance, whether as a reference or a definition; try_emplace keeps an
// existing number. References to `b` then `a` give 1 and 2, and a later definition of `a` shows 2
// again.
std::size_t HtmlWriter::footnote_number(std::string_view name) {
  auto [it, inserted] = footnote_numbers_.try_emplace(std::string(name), footnote_numbers_.size() + 1);
  return it->second;
}

void HtmlWriter::write(const EventView& event) {
  // Image mode is checked first; inside metadata every event is dropped until the metadata block
  // ends.
  if (image_depth_ > 0) {
    write_in_image(event);
    return;
  }
  if (in_metadata_) {
    if (event.is_end(TagKind::MetadataBlock)) in_metadata_ = false;
    return;
  }
  switch (event.kind) {
    case EventKind::Start: start(event); break;
    case EventKind::End: end(event.tag); break;
    default: write_leaf(event); break;
  }
}

// Inside an image only text reaches the `alt` attribute.
void HtmlWriter::write_in_image(const EventView& event) {
  // `image_depth_` counts nested images so only the outermost end closes the tag. A title is
  // pushed at every image start and popped at every end, but only the outermost one is written:
  // `![a ![b](u "t2")](v "t1")` gives alt `a b` and title `t1`.
  switch (event.kind) {
    case EventKind::Start:
      if (event.tag == TagKind::Image) ++image_depth_;
      break;
    case EventKind::End:
      if (event.tag != TagKind::Image) break;
      if (--image_depth_ == 0) {
        const std::string& title = image_titles_.back();
        if (!title.empty()) {
          out_ += "\" title=\"";
          escape_html_attribute(out_, title);
        }
        // Closes the `alt` or `title` attribute and the tag.
        out_ += "\" />";
      }
      image_titles_.pop_back();
      break;
    case EventKind::Text: case EventKind::Code: case EventKind::InlineHtml: case EventKind::Html:
    case EventKind::InlineMath: case EventKind::DisplayMath:
      escape_html_attribute(out_, event.text);
      break;
    case EventKind::SoftBreak: case EventKind::HardBreak: case EventKind::Rule:
      out_ += ' ';
      break;
    case EventKind::FootnoteReference:
      out_ += '[';
      escape_html_attribute(out_, event.text);
      out_ += ']';
      break;
    case EventKind::TaskListMarker:
      break;
  }
  // The outermost image pushed its title in start(); nested ones push theirs here.
  if (event.kind == EventKind::Start && event.tag == TagKind::Image) {
    image_titles_.emplace_back(event.get<Link>().title.view());
  }
}

void HtmlWriter::start(const EventView& event) {
  switch (event.tag) {
    case TagKind::Paragraph:
      newline_if_needed();
      out_ += "<p>";
      break;
    case TagKind::Heading: {
      const Heading& h = event.get<Heading>();
      newline_if_needed();
      // Stored as one digit character for the closing tag, which is right only for levels 0 to 9.
      heading_level_ = static_cast<char>('0' + h.level);
      out_ += "<h";
      out_ += heading_level_;
      if (h.id) {
        out_ += " id=\"";
        escape_html_attribute(out_, h.id->view());
        out_ += '"';
      }
      if (!h.classes.empty()) {
        out_ += " class=\"";
        for (std::size_t i = 0; i < h.classes.size(); ++i) {
          if (i > 0) out_ += ' ';
          escape_html_attribute(out_, h.classes[i].view());
        }
        out_ += '"';
      }
      for (const HeadingAttribute& a : h.attributes) {
        out_ += ' ';
        escape_html_attribute(out_, a.key.view());
        out_ += "=\"";
        // A key without a value is written as `key=""`.
        if (a.value) escape_html_attribute(out_, a.value->view());
        out_ += '"';
      }
      out_ += '>';
      break;
    }
    case TagKind::BlockQuote: {
      newline_if_needed();
      const BlockQuote& q = event.get<BlockQuote>();
      out_ += "<blockquote";
      if (q.alert) {
        out_ += " class=\"";
        out_ += alert_class(*q.alert);
        out_ += '"';
      }
      out_ += ">\n";
      break;
    }
    case TagKind::CodeBlock: {
      newline_if_needed();
      const CodeBlock& c = event.get<CodeBlock>();
      std::string_view info = c.info.view();
      // The language is the info string up to the first space, tab or newline: `rust ignore` gives
      // `language-rust`; an empty info string or one starting with a space gives no class.
      std::string_view lang = info.substr(0, info.find_first_of(" \t\n"));
      if (lang.empty()) {
        out_ += "<pre><code>";
      } else {
        out_ += "<pre><code class=\"language-";
        escape_html_attribute(out_, lang);
        out_ += "\">";
      }
      break;
    }
    case TagKind::HtmlBlock:
      newline_if_needed();
      break;
    case TagKind::List: {
      newline_if_needed();
      const List& l = event.get<List>();
      // End events carry only the tag kind, so this stack remembers which closing tag each open
      // list needs.
      list_ordered_.push_back(l.start.has_value());
      if (!l.start) {
        out_ += "<ul>\n";
      } else if (*l.start == 1) {
        out_ += "<ol>\n";
      } else {
        out_ += "<ol start=\"";
        append_number(out_, *l.start);
        out_ += "\">\n";
      }
      break;
    }
    case TagKind::Item:
      newline_if_needed();
      out_ += "<li>";
      break;
    case TagKind::FootnoteDefinition: {
      newline_if_needed();
      std::string_view name = event.get<FootnoteDefinition>().name.view();
      // The id is the escaped name, matching the `#name` href written for references.
      out_ += "<div class=\"footnote-definition\" id=\"";
      escape_html_attribute(out_, name);
      out_ += "\"><sup class=\"footnote-definition-label\">";
      append_number(out_, footnote_number(name));
      out_ += "</sup>";
      break;
    }
    case TagKind::Table:
      newline_if_needed();
      // Copied so each cell can look up its column; cells past the last alignment get no style.
      alignments_ = event.get<Table>().alignments;
      out_ += "<table>";
      break;
    case TagKind::TableHead:
      // `in_table_head_` picks `th` over `td` until the head ends, where `tbody` is opened; the
      // Table end closes it.
      in_table_head_ = true;
      cell_index_ = 0;
      out_ += "<thead><tr>";
      break;
    case TagKind::TableRow:
      cell_index_ = 0;
      out_ += "<tr>";
      break;
    case TagKind::TableCell:
      out_ += in_table_head_ ? "<th" : "<td";
      if (cell_index_ < alignments_.size()) out_ += alignment_style(alignments_[cell_index_]);
      out_ += '>';
      break;
    case TagKind::Emphasis: out_ += "<em>"; break;
    case TagKind::Strong: out_ += "<strong>"; break;
    case TagKind::Strikethrough: out_ += "<del>"; break;
    case TagKind::Link: {
      const Link& l = event.get<Link>();
      out_ += "<a href=\"";
      // `mailto:` is written before the escaped address.
      if (l.kind == LinkKind::Email) out_ += "mailto:";
      escape_href(out_, l.destination.view());
      if (!l.title.empty()) {
        out_ += "\" title=\"";
        escape_html_attribute(out_, l.title.view());
      }
      out_ += "\">";
      break;
    }
    case TagKind::Image: {
      const Link& l = event.get<Link>();
      out_ += "<img src=\"";
      escape_href(out_, l.destination.view());
      out_ += "\" alt=\"";
      // From here every event goes to write_in_image, with the `alt` attribute left open, until
      // this image's end.
      image_depth_ = 1;
      image_titles_.emplace_back(l.title.view());
      break;
    }
    case TagKind::DefinitionList:
      newline_if_needed();
      out_ += "<dl>\n";
      break;
    case TagKind::DefinitionListTitle:
      newline_if_needed();
      out_ += "<dt>";
      break;
    case TagKind::DefinitionListDefinition:
      newline_if_needed();
      out_ += "<dd>";
      break;
    case TagKind::MetadataBlock:
      // Events up to the metadata end are dropped in write().
      in_metadata_ = true;
      break;
  }
}

void HtmlWriter::end(TagKind tag) {
  switch (tag) {
    case TagKind::Paragraph: out_ += "</p>\n"; break;
    case TagKind::Heading:
      out_ += "</h";
      out_ += heading_level_;
      out_ += ">\n";
      break;
    case TagKind::BlockQuote: out_ += "</blockquote>\n"; break;
    case TagKind::CodeBlock: out_ += "</code></pre>\n"; break;
    case TagKind::HtmlBlock: break;
    case TagKind::List:
      // An End with no recorded List falls back to `</ul>`.
      out_ += !list_ordered_.empty() && list_ordered_.back() ? "</ol>\n" : "</ul>\n";
      if (!list_ordered_.empty()) list_ordered_.pop_back();
      break;
    case TagKind::Item: out_ += "</li>\n"; break;
    case TagKind::FootnoteDefinition: out_ += "</div>\n"; break;
    case TagKind::Table: out_ += "</tbody></table>\n"; break;
    case TagKind::TableHead:
      out_ += "</tr></thead><tbody>\n";
      in_table_head_ = false;
      break;
    case TagKind::TableRow: out_ += "</tr>\n"; break;
    case TagKind::TableCell:
      out_ += in_table_head_ ? "</th>" : "</td>";
      // Advances to the next column; each row start resets it.
      ++cell_index_;
      break;
    case TagKind::Emphasis: out_ += "</em>"; break;
    case TagKind::Strong: out_ += "</strong>"; break;
    case TagKind::Strikethrough: out_ += "</del>"; break;
    case TagKind::Link: out_ += "</a>"; break;
    // An image's end arrives while `image_depth_` is positive, so write_in_image writes it
    // instead.
    case TagKind::Image: break;
    case TagKind::DefinitionList: out_ += "</dl>\n"; break;
    case TagKind::DefinitionListTitle: out_ += "</dt>\n"; break;
    case TagKind::DefinitionListDefinition: out_ += "</dd>\n"; break;
    case TagKind::MetadataBlock: in_metadata_ = false; break;
  }
}

void HtmlWriter::write_leaf(const EventView& event) {
  switch (event.kind) {
    case EventKind::Text: escape_html_text(out_, event.text); break;
    case EventKind::Code:
      out_ += "<code>";
      escape_html_text(out_, event.text);
      out_ += "</code>";
      break;
    case EventKind::InlineHtml: case EventKind::Html:
      // With tagfilter on, raw HTML goes through append_filtered_html; otherwise it is copied
      // unescaped.
      if (tagfilter_) append_filtered_html(out_, event.text);
      else out_ += event.text;
      break;
    case EventKind::SoftBreak: out_ += '\n'; break;
    case EventKind::HardBreak: out_ += "<br />\n"; break;
    case EventKind::Rule:
      newline_if_needed();
      out_ += "<hr />\n";
      break;
    case EventKind::FootnoteReference: {
      std::string_view name = event.text;
      out_ += "<sup class=\"footnote-reference\"><a href=\"#";
      escape_html_attribute(out_, name);
      out_ += "\">";
      append_number(out_, footnote_number(name));
      out_ += "</a></sup>";
      break;
    }
    case EventKind::TaskListMarker:
      out_ += event.checked ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                            : "<input disabled=\"\" type=\"checkbox\"/>\n";
      break;
    // Math is escaped with the attribute table, so quotes also become references.
    case EventKind::InlineMath:
      out_ += "<span class=\"math math-inline\">";
      escape_html_attribute(out_, event.text);
      out_ += "</span>";
      break;
    case EventKind::DisplayMath:
      out_ += "<span class=\"math math-display\">";
      escape_html_attribute(out_, event.text);
      out_ += "</span>";
      break;
    // Start and End never reach here, since write() sends them to start() and end().
    default: break;
  }
}

std::string to_html(std::string_view text, const Options& options) {
  // The block pass first, the output buffer after it: the block tree then lies below
  // the buffer in the heap, so freeing it leaves reusable holes instead of growing the
  // heap's free top past the point where the allocator hands it back to the system
  // (and faults it in again for the next document).
  ParserState parser(text, options);
  std::string out;
  // Most real documents' HTML stays within 1.25 times their Markdown; reserving more
  // would raise the peak of inputs whose markup outgrows it anyway (`_em_` runs).
  out.reserve(text.size() + text.size() / 4);
  HtmlWriter writer(out, options);
  // Events without a payload all point at this one empty value, so `data` is never null.
  static const TagData kNoData;
  // next_raw returns null once the document's events are exhausted.
  while (const detail::RawEvent* event = parser.next_raw()) {
    const TagData* data = event->data == detail::RawEvent::kNoData ? &kNoData : &parser.data_of(*event);
    writer.write(HtmlWriter::EventView{event->kind, event->tag, event->checked, event->view(), data});
  }
  return out;
}

}  // namespace quillo::markdown
