// Markdown snippets and the WordprocessingML they must produce.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "converter.hpp"
#include "quillo/mermaid/codec.hpp"

namespace quillo::docx {
namespace {

// Picks which output of a ConvertedDocument a case is matched against. Relationships has no single
// string of its own, so part_text flattens it.
enum class Part { Body, Footnotes, Numbering, Relationships };

// One snippet check. The fragment only has to occur somewhere in the chosen part, so a case pins
// one piece of markup and ignores the rest of the part.
struct Case {
  const char* name;
  std::string markdown;
  Part part;
  std::string fragment;  // must appear in the part
};

// Returns the chosen part by reference. For Relationships it first builds the text into the
// caller's scratch string, so scratch must outlive the returned reference; that is why the caller
// owns it.
const std::string& part_text(const ConvertedDocument& document, Part part, std::string& scratch) {
  switch (part) {
    case Part::Body: return document.body;
    case Part::Footnotes: return document.footnotes;
    case Part::Numbering: return document.numbering;
    case Part::Relationships:
      scratch.clear();
      for (const Relationship& r : document.body_relationships) scratch += r.id + " " + r.target + "\n";
      return scratch;
  }
  // Reached only for a value outside the four enumerators; it falls back to the body.
  return document.body;
}

// Diagrams stay off unless asked for. Relative image paths resolve against the temporary folder,
// and the missing-image case relies on its file not existing there.
ConvertedDocument convert(const std::string& markdown, bool diagrams = false) {
  return convert_markdown(markdown, ConvertOptions{diagrams, std::filesystem::temp_directory_path()});
}

// Worked values the fragments rely on. The table width of 9360 is split evenly: four columns give
// 2340 each, two give 4680, one gives 9360. "Set-up & Use" slugs to h_set_up__use: the hyphen and
// both spaces become underscores and the ampersand is dropped. "B[^b] A[^a]" numbers b as 1 and a
// as 2 by first use, so footnote 2 holds "a". In the 65-column header, cells 64 and 65 join cell
// 63 after bold " | " runs. In these cases the first relationship the body adds is rId10.
const Case kCases[] = {
    {"heading_one", "# One\n", Part::Body,
     R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve">One</w:t></w:r><w:bookmarkStart )"},
    {"heading_six", "###### Six\n", Part::Body, R"(<w:p><w:pPr><w:pStyle w:val="Heading6"/></w:pPr>)"},
    {"plain_paragraph_has_no_style", "just text\n", Part::Body,
     R"(<w:p><w:r><w:t xml:space="preserve">just text</w:t></w:r></w:p>)"},
    {"emphasis_strong_strike_nest", "***~~all~~***\n", Part::Body,
     R"(<w:r><w:rPr><w:b/><w:bCs/><w:i/><w:iCs/><w:strike/></w:rPr><w:t xml:space="preserve">all</w:t></w:r>)"},
    {"inline_code_is_escaped", "`a<b & c`\n", Part::Body,
     R"(<w:rPr><w:rStyle w:val="HTMLCode"/></w:rPr><w:t xml:space="preserve">a&lt;b &amp; c</w:t>)"},
    {"soft_break_is_a_space", "one\ntwo\n", Part::Body, R"(<w:t xml:space="preserve"> </w:t>)"},
    {"hard_break", "one\\\ntwo\n", Part::Body, "<w:r><w:br/></w:r>"},
    {"block_quote", "> quoted\n", Part::Body, R"(<w:pStyle w:val="Quote"/>)"},
    {"nested_quote_indents", "> > inner\n", Part::Body, R"(<w:pStyle w:val="Quote"/><w:ind w:left="1152"/>)"},
    {"alert_label", "> [!TIP]\n> Do this.\n", Part::Body, R"(<w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">Tip</w:t>)"},
    {"bullet_levels", "- a\n  - b\n", Part::Body,
     R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"
     R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="1"/><w:numId w:val="2"/></w:numPr>)"},
    {"ordered_list_start", "7. seven\n8. eight\n", Part::Numbering,
     R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="7"/>)"},
    {"bullet_list_uses_bullets", "- a\n", Part::Numbering, R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/>)"},
    {"loose_item_second_paragraph_is_indented", "1. first\n\n   second\n", Part::Body,
     R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:spacing w:after="120"/><w:ind w:left="720"/></w:pPr>)"
     R"(<w:r><w:t xml:space="preserve">second</w:t>)"},
    {"empty_item_keeps_its_number", "-\n", Part::Body,
     R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr></w:p>)"},
    {"list_in_quote_is_indented", "> - a\n", Part::Body,
     R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:ind w:left="1152" w:hanging="360"/>)"},
    {"task_boxes", "- [ ] open\n- [x] done\n", Part::Body,
     "<w:t xml:space=\"preserve\">\xE2\x98\x90 </w:t></w:r><w:r><w:t xml:space=\"preserve\">open</w:t>"},
    {"checked_task_box", "- [x] done\n", Part::Body, "\xE2\x98\x92 "},
    {"table_head_row_repeats_and_is_bold", "| a |\n|---|\n| b |\n", Part::Body,
     R"(<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w="9360" w:type="dxa"/></w:tcPr><w:p><w:pPr>)"
     R"(<w:spacing w:after="0"/></w:pPr><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">a</w:t>)"},
    {"table_alignment", "| l | c | r |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n", Part::Body,
     R"(<w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">2</w:t>)"},
    {"table_grid_divides_width", "| a | b | c | d |\n|---|---|---|---|\n", Part::Body,
     R"(<w:tblGrid><w:gridCol w:w="2340"/><w:gridCol w:w="2340"/><w:gridCol w:w="2340"/><w:gridCol w:w="2340"/></w:tblGrid>)"},
    {"empty_cell_has_a_paragraph", "| a | b |\n|---|---|\n| | x |\n", Part::Body,
     R"(<w:tcW w:w="4680" w:type="dxa"/></w:tcPr><w:p><w:pPr><w:spacing w:after="0"/></w:pPr></w:p></w:tc>)"},
    {"cells_past_the_last_column_join_it",
     std::string("|") + [] { std::string h; for (int i = 1; i <= 65; ++i) h += " c" + std::to_string(i) + " |"; return h; }() +
         "\n" + [] { std::string d; for (int i = 0; i < 65; ++i) d += "---|"; return d; }() + "\n",
     Part::Body, R"(c63</w:t></w:r><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve"> | </w:t></w:r><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">c64</w:t></w:r><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve"> | </w:t></w:r><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">c65</w:t></w:r></w:p></w:tc></w:tr>)"},
    {"inline_formatting_in_cell", "| h |\n|---|\n| *i* |\n", Part::Body, R"(<w:rPr><w:i/><w:iCs/></w:rPr><w:t xml:space="preserve">i</w:t>)"},
    {"hyperlink", "[site](https://example.com/a?b=1&c=2)\n", Part::Body,
     R"(<w:hyperlink r:id="rId10" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>)"},
    {"hyperlink_target_is_escaped", "[site](<https://example.com/a b?x=1&y=\"2\">)\n", Part::Relationships,
     "rId10 https://example.com/a%20b?x=1&amp;y=%222%22"},
    {"email_autolink", "<me@example.com>\n", Part::Relationships, "rId10 mailto:me@example.com"},
    {"fragment_link_is_an_anchor", "[up](#intro)\n", Part::Body, R"(<w:hyperlink w:anchor="h_intro" w:history="1">)"},
    {"heading_bookmark_is_its_slug", "## Set-up & Use\n", Part::Body,
     R"(Use</w:t></w:r><w:bookmarkStart w:id="1" w:name="h_set_up__use"/><w:bookmarkEnd w:id="1"/></w:p>)"},
    {"repeated_heading_slug_is_numbered", "# Usage\n# Usage\n", Part::Body, R"(w:name="h_usage_1")"},
    {"heading_id_names_the_bookmark", "# Title {#top}\n", Part::Body, R"(w:name="h_top")"},
    {"footnote_reference", "Claim[^a].\n\n[^a]: Because.\n", Part::Body,
     R"(<w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/>)"},
    {"footnote_body", "Claim[^a].\n\n[^a]: Because.\n", Part::Footnotes,
     R"(<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr><w:r><w:rPr><w:rStyle )"
     R"(w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>)"},
    {"footnotes_numbered_by_first_use", "B[^b] A[^a]\n\n[^a]: a\n[^b]: b\n", Part::Footnotes,
     R"(<w:footnote w:id="2"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr><w:r><w:rPr><w:rStyle )"
     R"(w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">a</w:t>)"},
    {"code_block_style_and_lines", "```\nline 1\n\tline 2\n```\n", Part::Body,
     R"(<w:pStyle w:val="HTMLPreformatted"/></w:pPr><w:r><w:t xml:space="preserve">line 1</w:t><w:br/><w:tab/>)"
     R"(<w:t xml:space="preserve">line 2</w:t></w:r></w:p>)"},
    {"highlighted_code_is_coloured", "```python\ndef f():\n    return 1\n```\n", Part::Body,
     R"(<w:color w:val="A71D5D"/></w:rPr><w:t xml:space="preserve">def</w:t>)"},
    {"rule", "a\n\n---\n", Part::Body, R"(<w:pBdr><w:bottom w:val="single")"},
    {"html_block_is_text", "<div class=\"x\">\n", Part::Body, R"(<w:t xml:space="preserve">&lt;div class="x"&gt;</w:t>)"},
    {"inline_html_is_text", "a <b>b</b>\n", Part::Body, R"(<w:t xml:space="preserve">&lt;b&gt;</w:t>)"},
    {"html_line_break", "a<br>b\n", Part::Body, R"(a</w:t></w:r><w:r><w:br/></w:r><w:r><w:t xml:space="preserve">b)"},
    {"html_comments_are_dropped", "<!-- block -->\n\na <!-- inline --> b\n", Part::Body,
     R"(<w:p><w:r><w:t xml:space="preserve">a </w:t></w:r><w:r><w:t xml:space="preserve"> b</w:t></w:r></w:p>)"},
    {"control_characters_are_dropped", "a\x01\x1f b\xEF\xBF\xBE\n", Part::Body, R"(<w:t xml:space="preserve">a b</w:t>)"},
    {"inline_math", "$x^2$\n", Part::Body, R"(<w:rStyle w:val="Math"/></w:rPr><w:t xml:space="preserve">x^2</w:t>)"},
    {"front_matter_title", "---\ntitle: 'It''s here'\n---\n\ntext\n", Part::Body,
     R"(<w:pStyle w:val="Title"/></w:pPr><w:r><w:t xml:space="preserve">It's here</w:t>)"},
    {"definition_list", "Term\n: Meaning\n", Part::Body,
     R"(<w:pStyle w:val="DefinitionTerm"/></w:pPr><w:r><w:t xml:space="preserve">Term</w:t></w:r></w:p><w:p><w:pPr>)"
     R"(<w:pStyle w:val="Definition"/>)"},
    {"mermaid_without_diagrams_is_code", "```mermaid\nflowchart LR\n  A --> B\n```\n", Part::Body,
     R"(<w:pStyle w:val="HTMLPreformatted"/></w:pPr><w:r><w:t xml:space="preserve">flowchart LR</w:t><w:br/>)"},
    {"remote_image_is_a_link_with_its_alt", "![a chart](https://example.com/c.png)\n", Part::Body,
     R"(<w:hyperlink r:id="rId10" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">a chart</w:t>)"},
    {"remote_badge_in_a_link_is_its_link_text", "[![build](https://ci.example/b.svg)](https://ci.example)\n", Part::Body,
     R"(<w:hyperlink r:id="rId10" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">build</w:t></w:r></w:hyperlink>)"},
    {"missing_image_keeps_its_alt", "![the alt](no-such-file-here.png)\n", Part::Body,
     R"(<w:r><w:t xml:space="preserve">the alt</w:t></w:r>)"},
};

// Each case runs under its own trace name. EXPECT_NE lets a failing case print its markdown and
// the whole part, and the loop carries on with the remaining cases.
TEST(Converter, SnippetsGiveTheirMarkup) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ConvertedDocument document = convert(c.markdown);
    std::string scratch;
    const std::string& text = part_text(document, c.part, scratch);
    EXPECT_NE(text.find(c.fragment), std::string::npos) << "markdown: " << c.markdown << "\npart:\n" << text;
  }
}

// A quoted title loses its quotes, and an author list becomes one property joined with "; ".
TEST(Converter, FrontMatterFillsTheProperties) {
  const ConvertedDocument document = convert("---\ntitle: \"Report\"\nauthor: [Ada, Alan]\n---\n");
  EXPECT_EQ(document.title, "Report");
  EXPECT_EQ(document.author, "Ada; Alan");
}

TEST(Converter, UndefinedFootnoteStillGetsAFootnote) {
  // Under the older footnote rules a reference may come without any definition.
  const ConvertedDocument document = convert("x[^gone]\n\n[^other]: o\n");
  // Visits every footnote reference in the body; ++at moves the search past the match just found.
  for (std::size_t at = 0; (at = document.body.find("w:footnoteReference w:id=\"", at)) != std::string::npos; ++at) {
    // 26 is the length of `w:footnoteReference w:id="`, so the id is the text from there to the
    // next quote. Each id, including the one for the undefined [^gone], must have its own footnote
    // element.
    const std::string id = document.body.substr(at + 26, document.body.find('"', at + 26) - at - 26);
    EXPECT_NE(document.footnotes.find("<w:footnote w:id=\"" + id + "\">"), std::string::npos) << id;
  }
}

TEST(Converter, BookmarkNamesAreUnique) {
  // "a-b" and "a_b" both slug to h_a_b, and the two explicit {#same} ids collide too.
  const ConvertedDocument document = convert("# A {#same}\n# B {#same}\n# a-b\n# a_b\n");
  // Each check searches again from one past the first match and expects no second occurrence of
  // the name.
  EXPECT_EQ(document.body.find("w:name=\"h_same\"", document.body.find("w:name=\"h_same\"") + 1), std::string::npos);
  EXPECT_EQ(document.body.find("w:name=\"h_a_b\"", document.body.find("w:name=\"h_a_b\"") + 1), std::string::npos);
  // If the name were absent, npos + 1 would wrap to 0 and the check above would pass anyway, so
  // this line shows the name exists.
  EXPECT_NE(document.body.find("w:name=\"h_a_b\""), std::string::npos);
}

// A missing image gives one warning and no media, and the conversion still returns a document.
TEST(Converter, MissingImageIsReportedNotFatal) {
  const ConvertedDocument document = convert("![alt](missing.png)\n");
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_NE(document.warnings[0].find("image missing.png left out"), std::string::npos) << document.warnings[0];
  EXPECT_TRUE(document.media.empty());
}

TEST(Converter, LocalImagesAreEmbeddedOnceWithTheirAspectRatio) {
  const auto folder = std::filesystem::temp_directory_path() / "quillo-docx-converter-test";
  std::filesystem::create_directories(folder);
  // A GIF header is enough for the size: 200 x 50 pixels.
  std::ofstream(folder / "wide pic.gif", std::ios::binary) << std::string("GIF89a\xC8\x00\x32\x00", 10) << std::string(20, '\0');
  // The percent-encoded path decodes to the file whose name has a space.
  const ConvertedDocument document =
      convert_markdown("![w](wide%20pic.gif) ![again](wide%20pic.gif)\n", ConvertOptions{false, folder});
  // The second reference reuses the picture already embedded, so only one media file exists, named
  // by its order and its real type.
  ASSERT_EQ(document.media.size(), 1u);
  EXPECT_EQ(document.media[0].name, "image1.gif");
  // At 9525 EMU per pixel (96 dpi), 200 px gives 1905000 and 50 px gives 476250, keeping the 4:1
  // ratio of the header.
  EXPECT_NE(document.body.find(R"(<wp:extent cx="1905000" cy="476250"/>)"), std::string::npos) << document.body;
  EXPECT_EQ(document.body_relationships.size(), 2u);
  std::filesystem::remove_all(folder);
}

// With diagrams on, the fence becomes one PNG whose bytes carry the diagram source.
// read_verified_payload must recover it exactly and with a verification record. The picture is
// centred and is the first relationship, rId10.
TEST(Converter, DiagramsArePicturesThatCarryTheirSource) {
  const std::string source = "flowchart LR\n  A[Start] --> B[End]\n";
  const ConvertedDocument document = convert("Intro\n\n```mermaid\n" + source + "```\n", true);
  ASSERT_EQ(document.media.size(), 1u);
  EXPECT_TRUE(document.warnings.empty());
  auto payload = mermaid::read_verified_payload(document.media[0].bytes);
  ASSERT_TRUE(payload.has_value()) << payload.error().display();
  EXPECT_EQ(payload->source, source);
  EXPECT_TRUE(payload->verification.has_value());
  EXPECT_NE(document.body.find("<w:jc w:val=\"center\"/>"), std::string::npos);
  EXPECT_NE(document.body.find("<a:blip r:embed=\"rId10\"/>"), std::string::npos);
}

TEST(Converter, FailedDiagramStaysCodeWithANoteNamingItsLine) {
  const ConvertedDocument document = convert("# T\n\ntext\n\n```mermaid\nflowchart LR\n  A -->\n```\n", true);
  EXPECT_TRUE(document.media.empty());
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_TRUE(document.warnings[0].starts_with("Diagram at line 5 could not be drawn: line 2")) << document.warnings[0];
  EXPECT_NE(document.body.find(R"(<w:rStyle w:val="Note"/></w:rPr><w:t xml:space="preserve">Diagram at line 5)"),
            std::string::npos);
  // The failed source stays as code text, with its ">" escaped.
  EXPECT_NE(document.body.find(R"(<w:t xml:space="preserve">  A --&gt;</w:t>)"), std::string::npos) << document.body;
}

}  // namespace
}  // namespace quillo::docx
