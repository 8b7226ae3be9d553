// Each sample in tests/golden/ sits beside the HTML the reference tokenizer (vscode-textmate
// on the same grammars and theme) gives for it; regenerate.sh rewrites those files.
#include "output_formats.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillo::highlight {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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
    if (!std::getline(g, gl)) gl = "<end>";
    if (gl != wl) FAIL() << sample.filename() << " line " << line << "\n  want: " << wl << "\n  got:  " << gl;
  }
  FAIL() << sample.filename() << ": extra output";
}

INSTANTIATE_TEST_SUITE_P(Samples, Golden, testing::ValuesIn(samples()), [](const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace quillo::highlight
