// The GFM spec's examples of the autolink and tagfilter extensions, read from the
// spec's own text (tests/data, source and licence at its top): one case per example,
// with the extension its fence names switched on.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quillo/markdown/html.hpp"

namespace quillo::markdown {
namespace {

struct SpecExample {
  std::string name;  // extension and number in the file, e.g. autolink_3
  std::string extension;
  std::string markdown;
  std::string html;
  friend void PrintTo(const SpecExample& e, std::ostream* os) {
    *os << e.name << "\n--- markdown\n" << e.markdown << "--- html\n" << e.html;
  }
};

// The spec writes a tab as `→`.
std::string with_tabs(std::string_view line) {
  const std::string_view arrow = "\u2192";
  std::string out;
  for (std::size_t p = line.find(arrow); p != std::string_view::npos; p = line.find(arrow)) {
    out.append(line.substr(0, p));
    out += '\t';
    line.remove_prefix(p + arrow.size());
  }
  out.append(line);
  return out;
}

std::vector<SpecExample> load_examples() {
  std::ifstream file(QUILLO_MARKDOWN_TEST_DATA "/gfm_spec_autolink_tagfilter.txt");
  const std::string fence(32, '`');
  std::vector<SpecExample> examples;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with(fence + " example ")) continue;
    SpecExample example;
    example.extension = line.substr(fence.size() + 9);
    std::string* part = &example.markdown;
    while (std::getline(file, line) && line != fence) {
      if (line == ".") part = &example.html;
      else (*part += with_tabs(line)) += '\n';
    }
    std::size_t number = 1;
    for (const auto& seen : examples) number += seen.extension == example.extension;
    example.name = example.extension;
    example.name += '_';
    example.name += std::to_string(number);
    examples.push_back(std::move(example));
  }
  return examples;
}

class GfmSpec : public testing::TestWithParam<SpecExample> {};

TEST_P(GfmSpec, RendersAsTheSpecSays) {
  const SpecExample& example = GetParam();
  Options options;
  ASSERT_TRUE(options.enable(example.extension)) << example.extension;
  EXPECT_EQ(to_html(example.markdown, options), example.html);
}

TEST(GfmSpecFile, HoldsEveryExampleOfBothExtensions) {
  std::size_t autolink = 0;
  std::size_t tagfilter = 0;
  for (const auto& example : load_examples()) {
    autolink += example.extension == "autolink";
    tagfilter += example.extension == "tagfilter";
  }
  EXPECT_EQ(autolink, 14u);
  EXPECT_EQ(tagfilter, 1u);
}

INSTANTIATE_TEST_SUITE_P(Examples, GfmSpec, testing::ValuesIn(load_examples()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillo::markdown
