// Shapes that would blow up a careless converter: each must finish whole, in linear time
// (the test's time-out catches a quadratic walk) and with bounded output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "converter.hpp"
#include "numbering.hpp"
#include "package.hpp"
#include "quillo/docx/docx.hpp"

namespace quillo::docx {
namespace {

// Counts non-overlapping occurrences, since each search resumes after the previous match.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
  return found;
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// make runs inside the test loop, so only one case's large input exists at a time; check then
// inspects the converted result.
struct HostileCase {
  const char* name;
  std::function<std::string()> make;
  std::function<void(const ConvertedDocument&)> check;
};

// The wide-header case must stay under 64 MiB (64u << 20) of body. The emphasis-and-brackets case
// piles up unmatched openers, and the code-block case repeats highlighting 20000 times.
const HostileCase kCases[] = {
    {"lists_10000_deep", [] { return repeat("- ", 10000) + "x\n"; },
     [](const ConvertedDocument& d) {
       // Levels past Word's nine share the last one; every item still shows a marker.
       EXPECT_EQ(count(d.body, "<w:ilvl w:val=\"8\"/>"), 10000u - kMaxListLevel);
       // Each nested list gets its own numbering instance, so there is one w:num per item, 10000
       // in all.
       EXPECT_EQ(count(d.numbering, "<w:num "), 10000u);
     }},
    {"quotes_10000_deep", [] { return repeat("> ", 10000) + "x\n"; },
     [](const ConvertedDocument& d) { EXPECT_EQ(count(d.body, ">x</w:t>"), 1u); }},
    {"footnotes_100000", [] {
       std::string text;
       for (int i = 0; i < 100000; ++i) text += "n[^" + std::to_string(i) + "] ";
       text += "\n\n";
       // The 100000 definitions follow a blank line, in the same order as their references.
       for (int i = 0; i < 100000; ++i) text += "[^" + std::to_string(i) + "]: note " + std::to_string(i) + "\n";
       return text;
     },
     [](const ConvertedDocument& d) {
       EXPECT_EQ(count(d.body, "<w:footnoteReference "), 100000u);
       EXPECT_EQ(count(d.footnotes, "<w:footnote w:id="), 100000u);
       // Ids run from 1 up to the reference count, so the last one is 100000.
       EXPECT_NE(d.footnotes.find("<w:footnote w:id=\"100000\">"), std::string::npos);
     }},
    {"table_1000_columns", [] {
       // A 1000-column header, its delimiter row and 30 body rows make 31 rows.
       return repeat("|h", 1000) + "|\n" + repeat("|-", 1000) + "|\n" + repeat(repeat("|c", 1000) + "|\n", 30);
     },
     [](const ConvertedDocument& d) {
       // Word's 63 columns; the rest of each row joins the last cell.
       EXPECT_EQ(count(d.body, "<w:gridCol "), 63u);
       // 31 rows × 63 cells = 1953 cells.
       EXPECT_EQ(count(d.body, "<w:tc>"), 31u * 63);
       // Each row's 937 columns past the 63rd each add one " | " joining run: 31 × 937 = 29047.
       EXPECT_EQ(count(d.body, "<w:t xml:space=\"preserve\"> | </w:t>"), 31u * (1000 - 63));
     }},
    {"wide_header_over_short_rows", [] { return repeat("|h", 3000) + "|\n" + repeat("|-", 3000) + "|\n" + repeat("x\n", 3000); },
     [](const ConvertedDocument& d) { EXPECT_LT(d.body.size(), 64u << 20); }},
    {"emphasis_and_brackets", [] { return repeat("*a **b ", 20000) + repeat("[", 50000) + repeat("`", 5000) + "\n"; },
     [](const ConvertedDocument& d) { EXPECT_FALSE(d.body.empty()); }},
    {"many_code_blocks", [] { return repeat("```python\nx = 1\n```\n\n", 20000); },
     [](const ConvertedDocument& d) { EXPECT_EQ(count(d.body, "HTMLPreformatted"), 20000u); }},
    {"nul_and_controls", [] { return repeat(std::string("a\0\x01\x0b\x1f b\n", 9), 10000); },
     [](const ConvertedDocument& d) {
       // The length 9 is given explicitly because the embedded NUL would otherwise end the literal
       // after "a".
       EXPECT_EQ(d.body.find('\x01'), std::string::npos);
       EXPECT_EQ(d.body.find('\x0b'), std::string::npos);
     }},
};

TEST(HostileInput, EveryShapeConvertsWhole) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.make();
    const ConvertedDocument document = convert_markdown(text, ConvertOptions{false, "."});
    c.check(document);
    // Packaging the converted output, with a fixed timestamp string, must succeed as well.
    EXPECT_TRUE(zip_package(document, "2026-01-01T00:00:00Z").has_value());
  }
}

TEST(HostileInput, DiagramCountIsCapped) {
  // Past the cap the fences stay code, each with a note; the renderer is not run for them.
  const std::string text = repeat("```mermaid\nnot a diagram\n```\n\n", kMaxDiagrams + 3);
  const ConvertedDocument document = convert_markdown(text, ConvertOptions{true, "."});
  EXPECT_EQ(document.warnings.size(), kMaxDiagrams + 3);
  EXPECT_EQ(count(document.body, "not drawn: more than"), 3u);
}

TEST(HostileInput, ImagePathsThatCouldHangAreRefused) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillo-docx-hostile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "doc");
  ASSERT_EQ(::mkfifo((folder / "doc" / "pipe.png").c_str(), 0600), 0);
  // Outside the document's folder through `..` is allowed, as pandoc allows it.
  std::ofstream(folder / "up.gif", std::ios::binary) << std::string("GIF89a\x02\x00\x02\x00", 10) << std::string(20, '\0');
  // Warnings follow the order of the images. ../up.gif is the only picture embedded, giving one
  // media entry.
  const ConvertedDocument document = convert_markdown(
      "![z](/dev/zero) ![p](pipe.png) ![u](../up.gif) ![d](.)\n", ConvertOptions{false, folder / "doc"});
  EXPECT_EQ(document.media.size(), 1u);
  ASSERT_EQ(document.warnings.size(), 3u);
  EXPECT_EQ(document.warnings[0], "image /dev/zero left out: not a regular file");
  EXPECT_EQ(document.warnings[1], "image pipe.png left out: not a regular file");
  EXPECT_EQ(document.warnings[2], "image . left out: Is a directory");
  std::filesystem::remove_all(folder);
}

TEST(HostileInput, LargeDocumentConvertsWhole) {
  const std::string section =
      "## Section\n\nSome *text* with `code`, a [link](https://example.com) and a footnote[^x].\n\n"
      "- item one\n- item two\n  1. nested\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\n```cpp\nint main() { return 0; }\n```\n\n";
  // Repeats the section about 8 MiB worth; integer division keeps the total just under that. The
  // single definition at the end serves every [^x].
  const std::string text = repeat(section, (8u << 20) / section.size()) + "[^x]: The note.\n";
  auto bytes = markdown_to_docx(text, ".", ExportOptions{false});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(bytes->size(), 100000u);
}

}  // namespace
}  // namespace quillo::docx
