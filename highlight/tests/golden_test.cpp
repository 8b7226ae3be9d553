// Each sample in tests/golden/ sits beside the HTML the reference tokenizer (vscode-textmate
// on the same grammars and theme) gives for it; regenerate.sh rewrites those files.
#include "output_formats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillo::highlight {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as stored, with no newline translation, so the byte-for-byte
// comparison with the expected HTML is fair.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Takes every file in the golden directory except the .html expectations and the .sh script, and
// sorts them so that test order and test names stay stable from run to run.
std::vector<fs::path> samples() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(QUILLO_HIGHLIGHT_GOLDEN_DIR)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".html" && ext != ".sh") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Golden : public testing::TestWithParam<fs::path> {};

// The language token is the filename up to its first dot, so "cpp.cpp" gives "cpp". On a mismatch
// the test reports the first differing line rather than both whole texts.
TEST_P(Golden, MatchesTheReferenceHighlighting) {
  const fs::path& sample = GetParam();
  std::string language = sample.filename().string();
  language = language.substr(0, language.find('.'));
  const HighlightResources& resources = HighlightResources::get();
  const Syntax* syntax = resources.find_syntax_by_token(language);
  ASSERT_NE(syntax, nullptr) << language;
  LineHighlighter highlighter(*syntax, resources.code_theme());
  std::string got = cli::reference_format(highlighter, read_file(sample));
  std::string want = read_file(sample.string() + ".html");
  if (got == want) return;
  std::istringstream g(got), w(want);
  std::string gl, wl;
  for (int line = 1; std::getline(w, wl); ++line) {
    // When the output runs out before the expectation does, the output's side of the comparison is
    // shown as "<end>".
    if (!std::getline(g, gl)) gl = "<end>";
    if (gl != wl) FAIL() << sample.filename() << " line " << line << "\n  want: " << wl << "\n  got:  " << gl;
  }
  // Reached only when every expected line matched but the two texts still differ.
  FAIL() << sample.filename() << ": extra output";
}

// WCAG relative luminance of "#rrggbb".
double luminance(std::string_view hex) {
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    // Reads the channel's two hex digits after the '#', so in "#161b22" the red channel is 0x16 =
    // 22, which becomes 22/255.
    double c = std::stoi(std::string(hex.substr(1 + 2 * i, 2)), nullptr, 16) / 255.0;
    // Turns the sRGB channel value into linear light before the channels are weighted.
    channels[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

TEST_P(Golden, DarkColoursAreReadableOnTheDarkPage) {
  // The dark page's code background; every colour must reach WCAG's 4.5:1 against it.
  const double background = luminance("#161b22");
  const fs::path& sample = GetParam();
  std::string language = sample.filename().string();
  language = language.substr(0, language.find('.'));
  const std::string html = highlight_code_block(language, read_file(sample), CodeColors::Dark);
  std::size_t colours = 0;
  for (std::size_t at = html.find("color:#"); at != std::string::npos; at = html.find("color:#", at + 1)) {
    // Adding 6 skips "color:" and lands on the '#', and the 7 characters taken are "#rrggbb".
    const std::string_view hex = std::string_view(html).substr(at + 6, 7);
    // WCAG contrast ratio with the colour as the lighter side, since the background is dark.
    const double contrast = (luminance(hex) + 0.05) / (background + 0.05);
    EXPECT_GE(contrast, 4.5) << sample.filename() << " " << hex;
    ++colours;
  }
  // Guards against a page with no colours at all, where the loop above would pass without checking
  // anything.
  EXPECT_GT(colours, 0u);
}

// Each test is named after its sample file, with every character that is not alphanumeric replaced
// by '_', so "c.c" becomes "c_c".
INSTANTIATE_TEST_SUITE_P(Samples, Golden, testing::ValuesIn(samples()), [](const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace quillo::highlight
