// Golden pictures: for each diagram in tests/golden, its laid-out scene as JSON and its SVG.
// A layout change shows in the JSON diff, a drawing change in the SVG diff.
// QUILLO_UPDATE_GOLDENS=1 rewrites the files; review the diff like code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagrams/source/preamble.hpp"
#include "diagrams/flowchart/model.hpp"
#include "diagrams/flowchart/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(QUILLO_MERMAID_GOLDEN_DIR)) {
    if (entry.path().extension() == ".mmd") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string scene_json(const std::string& source) {
  auto preamble = read_preamble(source);
  if (!preamble) return "error: " + preamble.error().full_chain();
  auto chart = flowchart::parse(*preamble);
  if (!chart) return "error: " + chart.error().full_chain();
  auto scene = flowchart::lay_out(*chart, preamble->config);
  if (!scene) return "error: " + scene.error().full_chain();
  return flowchart::scene_to_json(*scene);
}

void compare(const fs::path& path, const std::string& actual) {
  const char* update = std::getenv("QUILLO_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with QUILLO_UPDATE_GOLDENS=1";
  EXPECT_EQ(read(path), actual) << "golden " << path.filename() << " differs";
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, SceneAndSvgMatch) {
  const fs::path base = fs::path(QUILLO_MERMAID_GOLDEN_DIR) / GetParam();
  const std::string source = read(base.string() + ".mmd");
  compare(base.string() + ".scene.json", scene_json(source));
  auto svg = render_svg(source);
  ASSERT_TRUE(svg) << svg.error().full_chain();
  compare(base.string() + ".svg", *svg + "\n");
}

INSTANTIATE_TEST_SUITE_P(Flowchart, Golden, testing::ValuesIn(golden_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quillo::mermaid
