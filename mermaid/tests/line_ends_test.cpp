// Files saved on Windows: "\r\n" line ends and a UTF-8 byte-order mark draw exactly what the
// same text with "\n" draws, for every diagram type.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" in the fixtures byte for byte. Text mode could translate them on
// Windows.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search runs over the original text, never over out, so the "\n" inside a "\r\n" replacement
// is never found again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  return out.append(text, start);
}

std::vector<fs::path> golden_sources() {
  std::vector<fs::path> paths;
  // directory_iterator gives no set order, so the paths are sorted to keep the test runs in the
  // same order.
  for (const auto& entry : fs::directory_iterator(QUILLO_MERMAID_GOLDEN_DIR)) {
    if (entry.path().extension() == ".mmd") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(LineEnds, WindowsFormsOfEveryGoldenDrawTheSame) {
  const std::vector<fs::path> sources = golden_sources();
  ASSERT_FALSE(sources.empty());
  for (const fs::path& path : sources) {
    const std::string unix_text = read(path);
    auto expected = render_svg(unix_text);
    ASSERT_TRUE(expected) << path << ": " << expected.error().full_chain();
    const std::string crlf = replace_all(unix_text, "\n", "\r\n");
    // Each golden is drawn in four Windows or old-Mac forms and must match the "\n" drawing byte
    // for byte. A lone "\r" counts as a line end too.
    const std::pair<const char*, std::string> forms[] = {
        {"crlf", crlf},
        {"bom_crlf", "\xEF\xBB\xBF" + crlf},
        {"bom_lf", "\xEF\xBB\xBF" + unix_text},
        {"cr", replace_all(unix_text, "\n", "\r")},
    };
    for (const auto& [form, text] : forms) {
      auto svg = render_svg(text);
      ASSERT_TRUE(svg) << path.filename() << " as " << form << ": " << svg.error().full_chain();
      EXPECT_EQ(*svg, *expected) << path.filename() << " as " << form;
    }
  }
}

TEST(LineEnds, SavedOnWindowsFixturesRender) {
  const char* fixtures[] = {"crlf-flowchart.mmd", "bom-crlf-sequence.mmd"};
  for (const char* name : fixtures) {
    const std::string text = read(fs::path(QUILLO_MERMAID_FIXTURE_DIR) / name);
    // If checkout turned the fixture's line ends into "\n", the test would prove nothing, so it
    // stops here.
    ASSERT_NE(text.find("\r\n"), std::string::npos) << name << " lost its line ends in checkout";
    auto svg = render_svg(text);
    ASSERT_TRUE(svg) << name << ": " << svg.error().full_chain();
    std::string unix_text = replace_all(text, "\r\n", "\n");
    // The UTF-8 byte-order mark is these three bytes.
    if (unix_text.starts_with("\xEF\xBB\xBF")) unix_text.erase(0, 3);
    // value_or("") turns a failed plain render into a mismatch instead of an exception.
    EXPECT_EQ(*svg, render_svg(unix_text).value_or("")) << name;
    EXPECT_TRUE(render_png(text)) << name;
  }
}

TEST(LineEnds, ErrorPositionsCountWindowsLinesLikeUnixOnes) {
  auto svg = render_svg("\xEF\xBB\xBF" "flowchart LR\r\n  A --> B\r\n  B -->\r\n");
  ASSERT_FALSE(svg);
  EXPECT_EQ(svg.error().kind(), ErrorKind::Syntax);
  // The byte-order mark does not shift the columns, and "\r\n" counts as one line end. Column 8 is
  // the end of "  B -->", just past the arrow.
  EXPECT_TRUE(svg.error().display().starts_with("line 3, column 8: ")) << svg.error().display();
}

}  // namespace
}  // namespace quillo::mermaid
