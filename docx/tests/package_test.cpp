// The container: the parts a reader looks for, listed in the content types and relationships.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <memory>
#include <string>

#include "converter.hpp"
#include "package.hpp"
#include "quillo/docx/docx.hpp"

namespace quillo::docx {
namespace {

// Every entry of a zip held in memory, by name, read back with libzip.
std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> entries;
  zip_error_t error;
  zip_error_init(&error);
  // A last-but-one argument of 0 keeps libzip from freeing the buffer, so bytes must outlive the
  // archive; the archive is discarded before returning.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS makes opening also check that the archive's structure is consistent.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    // On a failed open the source is still the caller's to free. The empty map returned makes
    // later lookups fail the test.
    zip_source_free(source);
    ADD_FAILURE() << zip_error_strerror(&error);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t info;
    zip_stat_index(archive, i, 0, &info);
    // Each buffer is sized from the entry's stat, and the read below must fill all of it.
    std::string data(info.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    EXPECT_EQ(zip_fread(file, data.data(), info.size), static_cast<zip_int64_t>(info.size));
    zip_fclose(file);
    entries[info.name] = std::move(data);
  }
  // Closes the read-only archive without writing anything.
  zip_discard(archive);
  return entries;
}

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

TEST(Package, HoldsEveryPartWithItsContentType) {
  // The heading, the footnote and a link inside the footnote make the converter produce every
  // part, including the footnotes' own relationships.
  auto bytes = markdown_to_docx("# Hi\n\nText[^1]\n\n[^1]: See [there](https://example.com).\n", ".", ExportOptions{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  const auto entries = unzip(*bytes);
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                           "word/styles.xml", "word/numbering.xml", "word/footnotes.xml", "word/settings.xml",
                           "word/_rels/footnotes.xml.rels", "docProps/core.xml", "docProps/app.xml"}) {
    EXPECT_TRUE(entries.contains(name)) << name;
  }
  const std::string& types = entries.at("[Content_Types].xml");
  for (const char* part : {"/word/document.xml", "/word/styles.xml", "/word/numbering.xml", "/word/footnotes.xml",
                           "/word/settings.xml", "/docProps/core.xml", "/docProps/app.xml"}) {
    EXPECT_TRUE(has(types, std::string("PartName=\"") + part + "\"")) << part;
  }
  // A link inside a footnote is a relationship of the footnotes part, not of the document.
  EXPECT_TRUE(has(entries.at("word/_rels/footnotes.xml.rels"),
                  R"(Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com" TargetMode="External")"));
  EXPECT_TRUE(has(entries.at("word/document.xml"), "<w:footnoteReference w:id=\"1\"/>"));
  // The section properties follow straight after the last paragraph closes.
  EXPECT_TRUE(has(entries.at("word/document.xml"), "</w:p><w:sectPr>"));
}

TEST(Package, StylesCarryWordsBuiltInNames) {
  auto bytes = markdown_to_docx("x\n", ".", ExportOptions{});
  ASSERT_TRUE(bytes.has_value());
  const std::string styles = unzip(*bytes).at("word/styles.xml");
  // Word looks styles up by these built-in names, some in lower case.
  for (const char* name : {"Normal", "Title", "heading 1", "heading 6", "Quote", "List Paragraph", "HTML Preformatted",
                           "HTML Code", "Hyperlink", "footnote text", "footnote reference", "Table Grid"}) {
    EXPECT_TRUE(has(styles, std::string("<w:name w:val=\"") + name + "\"/>")) << name;
  }
}

TEST(Package, PropertiesComeFromTheFrontMatterEscaped) {
  // The title holds &, < and >, which must arrive escaped in core.xml.
  auto bytes = markdown_to_docx("---\ntitle: Q&A <draft>\nauthor: Ada\n---\n", ".", ExportOptions{});
  ASSERT_TRUE(bytes.has_value());
  const std::string core = unzip(*bytes).at("docProps/core.xml");
  EXPECT_TRUE(has(core, "<dc:title>Q&amp;A &lt;draft&gt;</dc:title>")) << core;
  EXPECT_TRUE(has(core, "<dc:creator>Ada</dc:creator>")) << core;
}

TEST(Package, DiagramsAddPngMediaAndTheirContentType) {
  // With default options the mermaid fence is drawn, so a PNG part and its Default content type
  // appear.
  auto bytes = markdown_to_docx("```mermaid\npie\n  \"a\" : 1\n  \"b\" : 2\n```\n", ".", ExportOptions{});
  ASSERT_TRUE(bytes.has_value());
  const auto entries = unzip(*bytes);
  ASSERT_TRUE(entries.contains("word/media/image1.png"));
  EXPECT_TRUE(entries.at("word/media/image1.png").starts_with("\x89PNG"));
  EXPECT_TRUE(has(entries.at("[Content_Types].xml"), R"(<Default Extension="png" ContentType="image/png"/>)"));
  EXPECT_TRUE(has(entries.at("word/_rels/document.xml.rels"), R"(relationships/image" Target="media/image1.png")"));
}

TEST(Package, InvalidUtf8IsRefusedWithItsPlace) {
  // 0xC3 starts a two-byte sequence, but 0x28 is not a continuation byte.
  auto bytes = markdown_to_docx("ok\nbad \xC3\x28 here\n", ".", ExportOptions{});
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().kind, ExportError::Kind::NotUtf8);
  // The byte number counts from 1 across the whole input: "ok\n" is 3 bytes and "bad " is 4, so
  // the bad byte is byte 8.
  EXPECT_EQ(bytes.error().message, "not valid UTF-8 (line 2, byte 8)");
}

}  // namespace
}  // namespace quillo::docx
