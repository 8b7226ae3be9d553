/*
 * Builds WordprocessingML fragments as text appended to the caller's buffer, escaping text and
 * attributes through the XML helpers. Paragraph properties come from a ParagraphLook. Plain and
 * highlighted code both become runs through append_run_text, with tabs and line feeds as elements.
 * Pictures are sized in EMU from their pixel size and shrunk to the text width. A heading's slug
 * and a link's fragment both pass through bookmark_name, so the bookmark a heading gets and the
 * one a link names come out equal.
 */
#include "markup.hpp"

#include <algorithm>
#include <cctype>

#include "parts.hpp"
#include "quillo/highlight/highlight.hpp"
#include "xml.hpp"

namespace quillo::docx {
namespace {

// 914400 EMU per inch divided by 96 pixels per inch.
constexpr long long kEmuPerPixel = 9525;  // at 96 pixels per inch
// Counted in characters, not bytes, with the "h_" prefix included.
constexpr std::size_t kMaxBookmarkName = 40;

// Two upper-case hex digits per channel in the order red, green, blue; for example (255, 128, 0)
// gives "FF8000".
std::string hex_colour(const highlight::Color& colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t channel : {colour.red, colour.green, colour.blue}) {
    out += kDigits[channel >> 4];
    out += kDigits[channel & 15];
  }
  return out;
}

}  // namespace

void append_paragraph_properties(std::string& out, const ParagraphLook& look) {
  // `level` and `hanging` do not count here: `level` is written only with a `num_id`, and
  // `hanging` only with an `indent_left`.
  if (look.style.empty() && look.num_id == 0 && look.spacing_after < 0 && look.indent_left < 0 && look.justification.empty()) {
    return;
  }
  out += "<w:pPr>";
  if (!look.style.empty()) {
    out += "<w:pStyle w:val=\"";
    out += look.style;
    out += "\"/>";
  }
  if (look.num_id > 0) {
    out += "<w:numPr><w:ilvl w:val=\"" + std::to_string(look.level) + "\"/><w:numId w:val=\"" +
           std::to_string(look.num_id) + "\"/></w:numPr>";
  }
  if (look.spacing_after >= 0) out += "<w:spacing w:after=\"" + std::to_string(look.spacing_after) + "\"/>";
  if (look.indent_left >= 0) {
    out += "<w:ind w:left=\"" + std::to_string(look.indent_left) + "\"";
    if (look.hanging > 0) out += " w:hanging=\"" + std::to_string(look.hanging) + "\"";
    out += "/>";
  }
  if (!look.justification.empty()) {
    out += "<w:jc w:val=\"";
    out += look.justification;
    out += "\"/>";
  }
  out += "</w:pPr>";
}

// Appends `text` as the inside of runs: tabs become <w:tab/>, line feeds <w:br/>.
void append_run_text(std::string& out, std::string_view text) {
  // For example, "a\tb\n" gives a piece "a", <w:tab/>, a piece "b" and <w:br/>. Empty pieces are
  // skipped, so two tabs in a row give two <w:tab/> with nothing between them.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = text.find_first_of("\t\n", at);
    const std::string_view piece = text.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
    if (!piece.empty()) {
      // xml:space="preserve" keeps leading and trailing spaces, which code and indented text
      // depend on.
      out += "<w:t xml:space=\"preserve\">";
      append_xml_text(out, piece);
      out += "</w:t>";
    }
    if (stop == std::string_view::npos) break;
    out += text[stop] == '\t' ? "<w:tab/>" : "<w:br/>";
    at = stop + 1;
  }
}

// Runs coloured by the highlighter's light theme; the theme's own default colour is left to the
// style, so a template's code colour still applies to plain text.
void append_code_runs(std::string& target, std::optional<std::string_view> language, std::string_view code) {
  // One shared set of grammars and themes for every call.
  const highlight::HighlightResources& resources = highlight::HighlightResources::get();
  const highlight::Syntax* syntax = nullptr;
  if (language && !language->empty()) {
    // The whole info string first, then its first word, as the HTML renderer picks grammars.
    syntax = resources.find_syntax_by_token(*language);
    const std::string_view word = highlight::info_string_first_word(*language);
    // The second lookup happens only when the first word is shorter than the info string. "python
    // title=x" tries the whole string, then "python"; a one-word string is not tried twice.
    if (syntax == nullptr && !word.empty() && word.size() < language->size()) syntax = resources.find_syntax_by_token(word);
    // A match on the plain-text grammar is handled like no match: one run with no colour.
    if (syntax == &resources.plain_text()) syntax = nullptr;
  }
  if (syntax == nullptr) {
    target += "<w:r>";
    append_run_text(target, code);
    target += "</w:r>";
    return;
  }
  // Created once for the block and fed its lines in order.
  highlight::LineHighlighter highlighter(*syntax, resources.code_theme(highlight::CodeColors::Light));
  std::size_t start = 0;
  std::string line;
  // `<=` makes even empty code go through once: the line is just "\n", which gives no runs, and
  // npos then ends the loop.
  while (start <= code.size()) {
    const std::size_t newline = code.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? code.size() : newline;
    line.assign(code.substr(start, end - start));
    line += '\n';  // the grammars expect every line to end with its line feed
    for (const highlight::StyledRun& run : highlighter.highlight_line(line)) {
      std::string_view text = run.text;
      // The line feed added above is dropped here; breaks between lines are written on their own
      // below.
      if (text.ends_with('\n')) text.remove_suffix(1);
      if (text.empty()) continue;
      target += "<w:r><w:rPr>";
      if (run.style.font_style & highlight::kBold) target += "<w:b/><w:bCs/>";
      if (run.style.font_style & highlight::kItalic) target += "<w:i/><w:iCs/>";
      target += "<w:color w:val=\"" + hex_colour(run.style.foreground) + "\"/>";
      if (run.style.font_style & highlight::kUnderline) target += "<w:u w:val=\"single\"/>";
      target += "</w:rPr>";
      append_run_text(target, text);
      target += "</w:r>";
    }
    if (newline == std::string_view::npos) break;
    // Breaks go between lines only, none after the last.
    target += "<w:r><w:br/></w:r>";
    start = newline + 1;
  }
}

void append_inline_picture(std::string& target, const InlinePicture& picture) {
  // For example, 800 pixels give 7,620,000 EMU.
  long long width = picture.width_px * kEmuPerPixel;
  long long height = picture.height_px * kEmuPerPixel;
  if (width > kTextWidthEmu) {
    // Multiplying before dividing keeps the ratio exact up to integer division. The floor of one
    // pixel keeps a very wide, thin picture from getting zero height.
    height = std::max<long long>(height * kTextWidthEmu / width, kEmuPerPixel);
    width = kTextWidthEmu;
  }
  // The same extent goes into both wp:extent and a:ext, so the frame and the picture inside it
  // stay the same size.
  const std::string extent = "cx=\"" + std::to_string(width) + "\" cy=\"" + std::to_string(height) + "\"";
  const std::string number = std::to_string(picture.number);
  target += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + extent +
            "/><wp:docPr id=\"" + number + "\" name=\"Picture " + number + "\" descr=\"";
  append_xml_attribute(target, picture.description);
  target += "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
            "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
            "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"";
  append_xml_attribute(target, picture.file_name);
  target += "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"";
  // The id goes in unescaped and must name a relationship of the part the picture sits in.
  target += picture.relationship_id;
  target += "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
            "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + extent + "/></a:xfrm><a:prstGeom prst=\"rect\">"
            "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}


// For example, "Hello, World!" gives "hello-world". Each space becomes its own hyphen, so "a  b"
// gives "a--b", and tabs are dropped.
std::string heading_slug(std::string_view text) {
  std::string slug;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') slug += static_cast<char>(std::tolower(byte));
    else if (c == ' ') slug += '-';
  }
  return slug;
}

// For example, the slug "hello-world" and the fragment "#hello-world" written as "hello-world"
// both give "h_hello_world". ASCII characters other than letters and digits become underscores,
// and bytes of multi-byte characters are kept.
std::string bookmark_name(std::string_view fragment) {
  std::string name = "h_";
  std::size_t characters = name.size();
  for (std::size_t i = 0; i < fragment.size() && characters < kMaxBookmarkName; ++i) {
    const auto byte = static_cast<unsigned char>(fragment[i]);
    if ((byte & 0xC0) != 0x80) ++characters;  // count characters, never cut one in half
    if (characters > kMaxBookmarkName) break;
    name += byte >= 0x80 || std::isalnum(byte) ? static_cast<char>(byte) : '_';
  }
  while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0xC0) name.pop_back();
  return name;
}

}  // namespace quillo::docx
