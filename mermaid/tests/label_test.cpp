/*
 * Tests the shared text pieces behind every diagram. parse_label turns raw label text into lines
 * of styled runs, reading HTML tags and entities or Markdown emphasis depending on the syntax it
 * is given. measure_label wraps those lines to a maximum width and sizes the box. SvgWriter
 * escapes text and attributes and writes numbers, and first_invalid_utf8 reports where a byte
 * string stops being valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "diagrams/draw/label.hpp"
#include "diagrams/draw/svg_writer.hpp"
#include "diagrams/source/text_util.hpp"

namespace quillo::mermaid {
namespace {

// Renders parsed lines as "text|text" per line, with * for bold, _ for italic, ~ for underline.
std::string show(const std::vector<TextLine>& lines) {
  // Runs are written back to back, and lines are joined with " / ", to match the expected strings
  // below.
  std::string out;
  for (const TextLine& line : lines) {
    if (!out.empty()) out += " / ";
    for (const TextRun& run : line.runs) {
      // Markers close in the reverse order they open, so a run that is both bold and italic reads
      // "*_x_*".
      out += std::string(run.bold ? "*" : "") + (run.italic ? "_" : "") + (run.underline ? "~" : "") + run.text +
             (run.underline ? "~" : "") + (run.italic ? "_" : "") + (run.bold ? "*" : "");
    }
  }
  return out;
}

TEST(LabelParse, HtmlMarkupIsParsedNeverPassedThrough) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain text", "plain text"},
      {"one<br>two<br/>three<BR />four", "one / two / three / four"},
      {"a <b>bold</b> and <strong>strong</strong>", "a *bold* and *strong*"},
      {"<i>it</i> <em>em</em> <u>under</u>", "_it_ _em_ ~under~"},
      {"<script>alert(1)</script>", "alert(1)"},
      {"<image href=\"file:///etc/passwd\"/>x", "x"},
      {"a < b > c", "a < b > c"},
      {"#quot;quoted#quot; #35; #9829;", "\"quoted\" # \xE2\x99\xA5"},
      {"#lt;b#gt;not bold#lt;/b#gt;", "<b>not bold</b>"},
      {"ctrl\x01\x02" "chars\x7f", "ctrlchars\x7f"},
      {"fa:fa-car Car", "Car"},
      {"line\nbreak", "line / break"},
      {"", ""},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(show(parse_label(raw, LabelSyntax::Html)), expected) << raw;
}

TEST(LabelParse, MarkdownEmphasisAndLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"**bold** and *italic*", "*bold* and _italic_"},
      {"__bold__ _italic_ snake_case_name", "*bold* _italic_ snake_case_name"},
      {"Line 1\n    Line 2", "Line 1 / Line 2"},
      {"<b>not markup</b>", "<b>not markup</b>"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(show(parse_label(raw, LabelSyntax::Markdown)), expected) << raw;
}

TEST(LabelMeasure, WrapsLongLinesAndSizesBoxes) {
  const Label short_label = measure_label(parse_label("Short", LabelSyntax::Html), 200);
  EXPECT_GT(short_label.width, 20);
  EXPECT_LT(short_label.width, 80);
  // A single line at the default size is 24 pixels high.
  EXPECT_EQ(short_label.height, 24);
  const Label long_label =
      measure_label(parse_label("a fairly long label that certainly needs more than one line to fit", LabelSyntax::Html), 200);
  EXPECT_GT(long_label.lines.size(), 1u);
  // The extra 0.5 allows for rounding in the measured width.
  EXPECT_LE(long_label.width, 200.5);
  const Label bold = measure_label(parse_label("<b>Short</b>", LabelSyntax::Html), 0);
  // Bold runs measure wider than regular ones for the same text.
  EXPECT_GT(bold.width, short_label.width);
  // A 300-character word with no break point is still split over several lines.
  const Label unbroken = measure_label(parse_label(std::string(300, 'W'), LabelSyntax::Html), 200);
  EXPECT_GT(unbroken.lines.size(), 1u);
}

// Long paragraphs are wrapped a few lines at a time. Text that repeats one unit wraps into lines
// that repeat too, so a seam between two pieces shows as a line unlike the others, and every
// byte must come out once: nothing dropped or doubled where pieces meet.
TEST(LabelMeasure, LongParagraphsWrapAsShortOnes) {
  struct Case {
    const char* name;
    std::string unit;
    std::size_t units;
    bool bold_every_other;
  };
  const Case cases[] = {
      {"words", "abcdefghi ", 900, false},
      {"one long word", "x", 9000, false},
      {"wide characters", "\xE4\xB8\xAD\xE6\x96\x87", 1500, false},
      {"styled runs", "lorem ", 1500, true},
  };
  for (const Case& c : cases) {
    TextLine line;
    // Each unit becomes its own run. With bold_every_other set, every second run is bold, so
    // wrapping has to cross style changes.
    for (std::size_t i = 0; i < c.units; ++i) line.runs.push_back({c.unit, c.bold_every_other && i % 2 == 1});
    const Label label = measure_label({line}, 180, 14);
    ASSERT_GT(label.lines.size(), 20u) << c.name;
    std::string first, all;
    for (std::size_t i = 0; i < label.lines.size(); ++i) {
      std::string text;
      for (const TextRun& run : label.lines[i].runs) text += run.text;
      if (i == 0) first = text;
      // Every line but the last must equal the first. A seam between wrapped pieces would show as
      // a line that differs.
      if (i + 1 < label.lines.size()) {
        EXPECT_EQ(text, first) << c.name << ", line " << i;
      }
      EXPECT_LE(label.lines[i].width, 180.5) << c.name << ", line " << i;
      all += text;
    }
    std::string expected;
    for (std::size_t i = 0; i < c.units; ++i) expected += c.unit;
    // For word units, spaces can be dropped at line breaks, so the comparison ignores spaces.
    if (c.unit.back() == ' ') {
      std::erase(expected, ' ');
      std::erase(all, ' ');
    }
    EXPECT_EQ(all, expected) << c.name;
  }
}

TEST(SvgWriter, EscapesTextAndAttributes) {
  SvgWriter svg;
  svg.start("text").attr("data", "\"><script>").text("<b>&'").end();
  // Quotes, angle brackets, '&' and the apostrophe are escaped both in the attribute and in the
  // text.
  EXPECT_EQ(svg.finish(), "<text data=\"&quot;&gt;&lt;script&gt;\">&lt;b&gt;&amp;&#39;</text>");
}

TEST(SvgWriter, NumbersIgnoreTheLocaleAndTrimZeros) {
  // The test expects rounding to two decimals, with trailing zeros trimmed and no "-0": 2.345
  // becomes "2.35" and -0.001 becomes "0".
  const std::pair<double, const char*> cases[] = {{1.0, "1"}, {1.5, "1.5"}, {-0.001, "0"}, {2.345, "2.35"}, {1e9, "1000000000"}};
  for (const auto& [value, text] : cases) {
    std::string out;
    SvgWriter::append_number(out, value);
    EXPECT_EQ(out, text);
  }
}

TEST(SvgWriterNumbers, HugeValuesAreWrittenWholeAsDigits) {
  // This includes the largest finite double. Comparing with printf's "%.0f" demands plain digits,
  // with no exponent form.
  for (double value : {1e38, -1e300, 1.7976931348623157e308}) {
    std::string out;
    SvgWriter::append_number(out, value);
    // 400 bytes hold the 309 digits of the largest value, its sign and the terminator.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.0f", value);
    EXPECT_EQ(out, expected);
  }
}

TEST(TextUtil, Utf8Validation) {
  // Valid two-, three- and four-byte sequences give an empty result. Bad input gives the byte
  // offset where the bad sequence starts.
  EXPECT_FALSE(first_invalid_utf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_EQ(first_invalid_utf8("ab\xFF"), 2u);
  // The offset is where the cut-off sequence begins, not where its missing byte would be.
  EXPECT_EQ(first_invalid_utf8("a\xC3"), 1u);          // truncated
  EXPECT_EQ(first_invalid_utf8("\xC0\xAF"), 0u);       // overlong
  EXPECT_EQ(first_invalid_utf8("\xED\xA0\x80"), 0u);   // surrogate
}

}  // namespace
}  // namespace quillo::mermaid
