// Golden pictures: for each diagram in tests/golden (any type), its laid-out scene as JSON and
// its SVG. A layout change shows in the JSON diff, a drawing change in the SVG diff.
// QUILLO_UPDATE_GOLDENS=1 rewrites the files that differ; review the diff like code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "diagrams/diagram_type.hpp"
#include "diagrams/source/preamble.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings reach the comparison byte for byte as they
// are on disk.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Collects the stem of every `.mmd` file and sorts them, because directory order is unspecified
// and the test names and order should not depend on it.
std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(QUILLO_MERMAID_GOLDEN_DIR)) {
    if (entry.path().extension() == ".mmd") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Failures come back as text rather than failing the test, so an error message becomes the
// expected content of the `.scene.json` golden. A type without `scene_json` is compared the same
// way.
std::string scene_json(const std::string& source) {
  auto preamble = read_preamble(source);
  if (!preamble) return "error: " + preamble.error().full_chain();
  const DiagramType* type = find_diagram_type(preamble->keyword);
  if (type == nullptr || type->scene_json == nullptr) return "error: no drawn type for this diagram";
  auto json = type->scene_json(*preamble);
  return json ? *json : "error: " + json.error().full_chain();
}

// Only the exact value "1" turns updating on; any other value, or none, compares.
bool updating() {
  const char* update = std::getenv("QUILLO_UPDATE_GOLDENS");
  return update != nullptr && std::string(update) == "1";
}

// A golden file may end with one newline more than the text it holds.
bool same(const std::string& golden, const std::string& actual) {
  // For example, golden "abc\n" matches actual "abc", but "abc\n\n" does not.
  return golden == actual || golden == actual + "\n";
}

// `written_end` is appended only when writing, so a rewritten file ends the way `same` tolerates
// on the next read.
void compare(const fs::path& path, const std::string& actual, std::string_view written_end) {
  if (updating()) {
    // Rewrites only missing or differing files and skips every assertion, so an update run cannot
    // fail on a difference.
    if (!fs::exists(path) || !same(read(path), actual)) std::ofstream(path, std::ios::binary) << actual << written_end;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with QUILLO_UPDATE_GOLDENS=1";
  const std::string golden = read(path);
  if (same(golden, actual)) return;
  // Whole SVGs are long; show where they part.
  const auto parted = std::mismatch(golden.begin(), golden.end(), actual.begin(), actual.end());
  const std::size_t at = std::size_t(parted.first - golden.begin());
  // Context starts up to 80 bytes before the difference and shows 200 bytes. For example, a
  // difference at byte 300 shows bytes 220 to 419 of both texts.
  const std::size_t from = at > 80 ? at - 80 : 0;
  ADD_FAILURE() << "golden " << path.filename() << " differs at byte " << at << "\n  golden: ..."
                << golden.substr(from, 200) << "\n  actual: ..." << actual.substr(from, 200);
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, SceneAndSvgMatch) {
  const fs::path base = fs::path(QUILLO_MERMAID_GOLDEN_DIR) / GetParam();
  const std::string source = read(base.string() + ".mmd");
  // The scene JSON is written with no trailing newline and the SVG with one.
  compare(base.string() + ".scene.json", scene_json(source), "");
  auto svg = render_svg(source);
  // Without an SVG there is nothing to compare, so this stops the test.
  ASSERT_TRUE(svg) << svg.error().full_chain();
  compare(base.string() + ".svg", *svg, "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryType, Golden, testing::ValuesIn(golden_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // gtest parameter names allow only letters, digits and underscores, so
                           // "a-b" is named "a_b".
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A type counts as covered when some golden's preamble keyword resolves to it. Keywords that
// resolve to nothing are skipped.
TEST(Golden, EveryDrawnTypeHasAGolden) {
  std::set<std::string_view> covered;
  for (const std::string& name : golden_names()) {
    const std::string source = read(fs::path(QUILLO_MERMAID_GOLDEN_DIR) / (name + ".mmd"));
    auto preamble = read_preamble(source);
    ASSERT_TRUE(preamble) << name;
    if (const DiagramType* type = find_diagram_type(preamble->keyword)) covered.insert(type->id);
  }
  for (const DiagramType& type : diagram_types()) {
    // Only types that have a renderer must be covered.
    if (type.render != nullptr) EXPECT_TRUE(covered.contains(type.id)) << "no golden for " << type.id;
  }
}

}  // namespace
}  // namespace quillo::mermaid
