// The HTML writer: the markup of each event, with one state for the whole document.
#include <charconv>

#include "quillo/markdown/html.hpp"
#include "quillo/text/escape.hpp"

namespace quillo::markdown {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool is_href_safe(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '@': case '!': case '#': case '$': case '%': case '(': case ')': case '*': case '+':
    case ',': case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '^':
    case '_': case '~':
      return true;
    default:
      return false;
  }
}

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
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

void escape_html_text(std::string& out, std::string_view text) { text::append_html_text(out, text); }

void escape_html_attribute(std::string& out, std::string_view text) { text::append_html_attribute(out, text); }

void escape_href(std::string& out, std::string_view destination) {
  for (char ch : destination) {
    auto c = static_cast<unsigned char>(ch);
    if (is_href_safe(c)) {
      out += ch;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
}

HtmlWriter::HtmlWriter(std::string& out, const Options& options) : out_(out), tagfilter_(options.tagfilter) {}

void HtmlWriter::newline_if_needed() {
  if (!out_.empty() && out_.back() != '\n') out_ += '\n';
}

std::size_t HtmlWriter::footnote_number(std::string_view name) {
  auto [it, inserted] = footnote_numbers_.try_emplace(std::string(name), footnote_numbers_.size() + 1);
  return it->second;
}

void HtmlWriter::write(const Event& event) {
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
void HtmlWriter::write_in_image(const Event& event) {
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
        out_ += "\" />";
      }
      image_titles_.pop_back();
      break;
    case EventKind::Text: case EventKind::Code: case EventKind::InlineHtml: case EventKind::Html:
    case EventKind::InlineMath: case EventKind::DisplayMath:
      escape_html_attribute(out_, event.text.view());
      break;
    case EventKind::SoftBreak: case EventKind::HardBreak: case EventKind::Rule:
      out_ += ' ';
      break;
    case EventKind::FootnoteReference:
      out_ += '[';
      escape_html_attribute(out_, event.text.view());
      out_ += ']';
      break;
    case EventKind::TaskListMarker:
      break;
  }
  if (event.kind == EventKind::Start && event.tag == TagKind::Image) {
    image_titles_.emplace_back(event.link().title.view());
  }
}

void HtmlWriter::start(const Event& event) {
  switch (event.tag) {
    case TagKind::Paragraph:
      newline_if_needed();
      out_ += "<p>";
      break;
    case TagKind::Heading: {
      const Heading& h = event.heading();
      newline_if_needed();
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
        if (a.value) escape_html_attribute(out_, a.value->view());
        out_ += '"';
      }
      out_ += '>';
      break;
    }
    case TagKind::BlockQuote: {
      newline_if_needed();
      const BlockQuote& q = event.block_quote();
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
      const CodeBlock& c = event.code_block();
      std::string_view info = c.info.view();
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
      const List& l = event.list();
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
      std::string_view name = event.footnote().name.view();
      out_ += "<div class=\"footnote-definition\" id=\"";
      escape_html_attribute(out_, name);
      out_ += "\"><sup class=\"footnote-definition-label\">";
      append_number(out_, footnote_number(name));
      out_ += "</sup>";
      break;
    }
    case TagKind::Table:
      newline_if_needed();
      alignments_ = event.table().alignments;
      out_ += "<table>";
      break;
    case TagKind::TableHead:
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
      const Link& l = event.link();
      out_ += "<a href=\"";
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
      const Link& l = event.link();
      out_ += "<img src=\"";
      escape_href(out_, l.destination.view());
      out_ += "\" alt=\"";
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
      ++cell_index_;
      break;
    case TagKind::Emphasis: out_ += "</em>"; break;
    case TagKind::Strong: out_ += "</strong>"; break;
    case TagKind::Strikethrough: out_ += "</del>"; break;
    case TagKind::Link: out_ += "</a>"; break;
    case TagKind::Image: break;
    case TagKind::DefinitionList: out_ += "</dl>\n"; break;
    case TagKind::DefinitionListTitle: out_ += "</dt>\n"; break;
    case TagKind::DefinitionListDefinition: out_ += "</dd>\n"; break;
    case TagKind::MetadataBlock: in_metadata_ = false; break;
  }
}

void HtmlWriter::write_leaf(const Event& event) {
  switch (event.kind) {
    case EventKind::Text: escape_html_text(out_, event.text.view()); break;
    case EventKind::Code:
      out_ += "<code>";
      escape_html_text(out_, event.text.view());
      out_ += "</code>";
      break;
    case EventKind::InlineHtml: case EventKind::Html:
      if (tagfilter_) append_filtered_html(out_, event.text.view());
      else out_ += event.text.view();
      break;
    case EventKind::SoftBreak: out_ += '\n'; break;
    case EventKind::HardBreak: out_ += "<br />\n"; break;
    case EventKind::Rule:
      newline_if_needed();
      out_ += "<hr />\n";
      break;
    case EventKind::FootnoteReference: {
      std::string_view name = event.text.view();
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
    case EventKind::InlineMath:
      out_ += "<span class=\"math math-inline\">";
      escape_html_attribute(out_, event.text.view());
      out_ += "</span>";
      break;
    case EventKind::DisplayMath:
      out_ += "<span class=\"math math-display\">";
      escape_html_attribute(out_, event.text.view());
      out_ += "</span>";
      break;
    default: break;
  }
}

std::string to_html(std::string_view text, const Options& options) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  HtmlWriter writer(out, options);
  Parser parser(text, options);
  while (auto event = parser.next()) writer.write(*event);
  return out;
}

}  // namespace quillo::markdown
