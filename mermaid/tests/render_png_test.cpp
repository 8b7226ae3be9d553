#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quillo/mermaid/render.hpp"
#include "temporary_png.hpp"

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

const std::string kSmallSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect x="5" y="5" width="30" height="20" fill="#9370DB"/></svg>)";

bool is_png_with_iend(const Bytes& bytes) {
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 20 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return false;
  const std::string text(bytes.begin(), bytes.end());
  return text.find("IEND") == text.size() - 8;
}

TEST(ChainedError, DisplaysOutermostMessageOnly) {
  const ChainedError error("rasterize SVG to PNG", ChainedError("cannot create /tmp/x", ChainedError("denied")));
  EXPECT_EQ(error.display(), "rasterize SVG to PNG");
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->message(), "cannot create /tmp/x");
  EXPECT_EQ(error.full_chain(), "rasterize SVG to PNG: cannot create /tmp/x: denied");
  EXPECT_EQ(ChainedError("alone").cause(), nullptr);
}

TEST(RasterizeSvg, DrawsAtOnePixelPerUnitOnWhite) {
  auto png = rasterize_svg(kSmallSvg);
  ASSERT_TRUE(png) << png.error().full_chain();
  ASSERT_TRUE(is_png_with_iend(*png));
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t((*png)[at]) << 24) | ((*png)[at + 1] << 16) | ((*png)[at + 2] << 8) | (*png)[at + 3];
  };
  EXPECT_EQ(be32(16), 40u);
  EXPECT_EQ(be32(20), 30u);
}

TEST(RasterizeSvg, SvgWithoutSizeGetsTheDefaultCanvas) {
  auto png = rasterize_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><circle cx="5" cy="5" r="4"/></svg>)");
  ASSERT_TRUE(png) << png.error().full_chain();
  EXPECT_EQ((*png)[18] * 256 + (*png)[19], 1200);
  EXPECT_EQ((*png)[22] * 256 + (*png)[23], 800);
}

TEST(RasterizeSvg, RefusesOversizedCanvasesAndBadSvg) {
  const char* cases[] = {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="10"/>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="9000"/>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="10"/>)",
      "<svg",
      "",
  };
  for (const char* svg : cases) EXPECT_FALSE(rasterize_svg(svg)) << svg;
}

TEST(RasterizeSvg, NeverLoadsExternalImages) {
  const fs::path secret = fs::temp_directory_path() / ("quillo-secret-" + std::to_string(::getpid()) + ".svg");
  std::ofstream(secret) << kSmallSvg;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="30"><image href="file://)" +
                          secret.string() + R"(" width="40" height="30"/></svg>)";
  auto with_image = rasterize_svg(svg);
  auto blank = rasterize_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)");
  fs::remove(secret);
  ASSERT_TRUE(with_image && blank);
  EXPECT_EQ(*with_image, *blank);
}

TEST(RenderPng, UnknownDiagramTypeFailsWithTheRenderersMessage) {
  auto png = render_png("notADiagram\n  A --> B\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "line 1, column 1: unknown diagram type 'notADiagram'");
  auto empty = render_png("%% only a comment\n\n");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().display(), "rasterize SVG to PNG");
}

TEST(RenderPng, KnownButUnsupportedTypeIsNamed) {
  auto png = render_png("---\ntitle: x\n---\njourney\n  title Day\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "diagram type 'journey' is not supported by this renderer");
}

}  // namespace
}  // namespace quillo::mermaid

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

const char* kFlowchart = "flowchart LR\n  A[Start] --> B{Choice}\n  B -->|yes| C((Done))\n";

std::vector<fs::path> files_of_this_process() {
  const std::string prefix = "quillo-mermaid-render-" + std::to_string(::getpid()) + "-";
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

TEST(RenderPng, FlowchartBecomesAPngWithIend) {
  auto png = render_png(kFlowchart);
  ASSERT_TRUE(png) << png.error().full_chain();
  EXPECT_TRUE(is_png_with_iend(*png));
}

TEST(RenderPng, CounterAdvancesOnlyForRenderedDiagramsAndFilesAreRemoved) {
  const std::uint64_t first = peek_temporary_counter();
  ASSERT_FALSE(render_png("flowchart LR\n  A -->\n"));
  EXPECT_EQ(peek_temporary_counter(), first);
  ASSERT_TRUE(render_png(kFlowchart));
  ASSERT_TRUE(render_png(kFlowchart));
  EXPECT_EQ(peek_temporary_counter(), first + 2);
  EXPECT_TRUE(files_of_this_process().empty());
  EXPECT_EQ(temporary_png_path(7),
            (fs::temp_directory_path() / ("quillo-mermaid-render-" + std::to_string(::getpid()) + "-7.png")).string());
}

TEST(RenderPng, NeverWritesThroughAPlantedLinkOrFileAndMovesOnToAFreeName) {
  const fs::path victim = fs::temp_directory_path() / ("quillo-victim-" + std::to_string(::getpid()));
  std::ofstream(victim) << "keep me";
  const std::uint64_t next = peek_temporary_counter();
  const fs::path link = temporary_png_path(next);
  const fs::path planted = temporary_png_path(next + 1);
  fs::create_symlink(victim, link);
  std::ofstream(planted) << "someone else's";

  auto png = render_png(kFlowchart);

  ASSERT_TRUE(png) << png.error().full_chain();
  EXPECT_TRUE(is_png_with_iend(*png));
  EXPECT_EQ(peek_temporary_counter(), next + 3);
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream victim_in(victim), planted_in(planted);
  std::string victim_text, planted_text;
  std::getline(victim_in, victim_text);
  std::getline(planted_in, planted_text);
  EXPECT_EQ(victim_text, "keep me");
  EXPECT_EQ(planted_text, "someone else's");
  fs::remove(link);
  fs::remove(planted);
  fs::remove(victim);
  EXPECT_TRUE(files_of_this_process().empty());
}

TEST(RenderPng, GivesUpAfterSixteenTakenNames) {
  const std::uint64_t next = peek_temporary_counter();
  for (std::uint64_t n = next; n < next + 16; ++n) std::ofstream(temporary_png_path(n)) << "taken";

  auto blocked = render_png(kFlowchart);

  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().display(), "rasterize SVG to PNG");
  ASSERT_NE(blocked.error().cause(), nullptr);
  EXPECT_TRUE(blocked.error().cause()->message().ends_with(temporary_png_path(next + 15) + ": File exists"))
      << blocked.error().full_chain();
  EXPECT_EQ(peek_temporary_counter(), next + 16);
  for (std::uint64_t n = next; n < next + 16; ++n) {
    std::ifstream in(temporary_png_path(n));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "taken");
    fs::remove(temporary_png_path(n));
  }
  EXPECT_TRUE(render_png(kFlowchart));
  EXPECT_TRUE(files_of_this_process().empty());
}

TEST(RenderPng, SyntaxErrorsAreTheRenderersOwnMessage) {
  auto png = render_png("graph TD\n  A --> B\n  B -->\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "line 3, column 8: expected a node after '-->'");
  EXPECT_EQ(png.error().cause(), nullptr);
}

TEST(RenderPng, ConcurrentRendersAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) good += render_png(kFlowchart).has_value() ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 12);
}

}  // namespace
}  // namespace quillo::mermaid
