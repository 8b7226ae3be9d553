#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quillo/mermaid/render.hpp"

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
