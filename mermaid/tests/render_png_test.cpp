/*
 * Tests the PNG side of the renderer. rasterize_svg turns SVG into PNG bytes, scaling oversized
 * drawings down to fit side and area limits and refusing scales too small to read. render_png
 * parses Mermaid text, renders it and rasterises it through a temporary file. Errors are
 * ChainedError values: display shows the outermost message and full_chain joins all causes. The
 * second group drives temporary-file naming through a process-wide counter and names built from
 * the process id, skipping links and existing files and giving up after sixteen tries.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quillo/mermaid/render.hpp"
#include "temporary_png.hpp"

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

// A 40 by 30 canvas with one filled rectangle. It serves both as a render input and as the content
// of a file on disk.
const std::string kSmallSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect x="5" y="5" width="30" height="20" fill="#9370DB"/></svg>)";

// Requires the eight-byte signature, and requires the first 'IEND' in the bytes to start eight
// from the end, where the last chunk's type is followed only by its four-byte CRC.
bool is_png_with_iend(const Bytes& bytes) {
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 20 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return false;
  const std::string text(bytes.begin(), bytes.end());
  return text.find("IEND") == text.size() - 8;
}

// Three messages are nested here. display shows only the outer one, cause steps one level down,
// and full_chain joins all three with ': '.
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
  // Width and height sit at bytes 16 and 20, after the 8-byte signature and the IHDR chunk's
  // 4-byte length and 4-byte type. With width 40, height 30 and no viewBox, each SVG unit becomes
  // one pixel.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t((*png)[at]) << 24) | ((*png)[at + 1] << 16) | ((*png)[at + 2] << 8) | (*png)[at + 3];
  };
  EXPECT_EQ(be32(16), 40u);
  EXPECT_EQ(be32(20), 30u);
}

TEST(RasterizeSvg, SvgWithoutSizeGetsTheDefaultCanvas) {
  auto png = rasterize_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><circle cx="5" cy="5" r="4"/></svg>)");
  ASSERT_TRUE(png) << png.error().full_chain();
  // Only the low two bytes of each size are read, which is enough for the 1200 and 800 used when
  // no width or height is given.
  EXPECT_EQ((*png)[18] * 256 + (*png)[19], 1200);
  EXPECT_EQ((*png)[22] * 256 + (*png)[23], 800);
}

// Reads the same IHDR offsets as above and returns width first, then height.
std::pair<std::uint32_t, std::uint32_t> png_size(const Bytes& png) {
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) | png[at + 3];
  };
  return {be32(16), be32(20)};
}

TEST(RasterizeSvg, ScalesOversizedDrawingsDownToFitTheLimits) {
  struct Case {
    const char* svg;
    std::uint32_t width, height;
  };
  // 16384/20000 = 0.8192 takes 100 to 81.92, kept as 81, and 16384/40000 = 0.4096 takes 300 to
  // 122. A 9000 by 9000 drawing is 81 million pixels, so both sides shrink by sqrt(64/81) = 8/9,
  // down to 8000.
  const Case cases[] = {
      // One side too long: that side becomes the limit, the other shrinks with it.
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="100" viewBox="0 0 20000 100"/>)", 16384, 81},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="40000" viewBox="0 0 300 40000"/>)", 122, 16384},
      // Both sides allowed, the area not: shrunk to 64 million pixels.
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="9000" viewBox="0 0 9000 9000"/>)", 8000, 8000},
      // Exactly at the limit: drawn at one pixel per unit.
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="16384" height="10"/>)", 16384, 10},
  };
  for (const Case& c : cases) {
    auto png = rasterize_svg(c.svg);
    ASSERT_TRUE(png) << c.svg << ": " << png.error().full_chain();
    const auto [width, height] = png_size(*png);
    EXPECT_EQ(width, c.width) << c.svg;
    EXPECT_EQ(height, c.height) << c.svg;
  }
}

// Builds one edge line per consecutive pair, from n0 --> n1 to n(nodes-2) --> n(nodes-1), giving
// nodes nodes in a single chain.
std::string chain(const char* header, int nodes) {
  std::string text = header;
  for (int i = 0; i + 1 < nodes; ++i) text += "  n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  return text;
}

TEST(RenderPng, OversizedDiagramsAreScaledToFitOrRefusedWithTheirSize) {
  // 1,500 nodes top to bottom are about 156,000 pixels tall: drawn at a tenth of their size.
  auto tall = render_png(chain("flowchart TD\n", 1500));
  ASSERT_TRUE(tall) << tall.error().full_chain();
  EXPECT_EQ(png_size(*tall).second, 16384u);
  // A thousand nodes side by side under one root.
  std::string wide = "flowchart TD\n";
  // 999 edges from root give a thousand nodes in a row too wide to fit, so the width hits the
  // limit.
  for (int i = 0; i < 999; ++i) wide += "  root --> n" + std::to_string(i) + "\n";
  auto broad = render_png(wide);
  ASSERT_TRUE(broad) << broad.error().full_chain();
  EXPECT_EQ(png_size(*broad).first, 16384u);
  // 2,000 nodes left to right would have to shrink below a tenth: their chain alone says so,
  // so they are refused before the layout, sizes named.
  auto too_long = render_png(chain("flowchart LR\n", 2000));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind(), ErrorKind::LimitExceeded);
  EXPECT_TRUE(too_long.error().display().starts_with("diagram of at least ")) << too_long.error().display();
  EXPECT_NE(too_long.error().display().find("(estimated before layout)"), std::string::npos);
  EXPECT_NE(too_long.error().display().find("below 10.0% its text cannot be read"), std::string::npos);
  // The refusal is a single message with no cause behind it.
  EXPECT_EQ(too_long.error().full_chain(), too_long.error().display());
}

TEST(RasterizeSvg, RefusesIllegibleScalesAndBadSvg) {
  struct Case {
    const char* svg;
    ErrorKind kind;
    const char* message_part;
  };
  // A width of 200000 needs 16384/200000 = 0.08192, shown as 8.2%. A 100000 square fails both
  // limits; the area gives sqrt(64e6/1e10) = 0.08, the smaller scale, shown as 8.0%. The 1e30
  // width is printed in exponent form. Empty or truncated text is a rasterisation error, not a
  // limit.
  const Case cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="200000" height="10"/>)", ErrorKind::LimitExceeded,
       "diagram of 200000x10 pixels would have to shrink to 8.2% to fit 16384 pixels a side"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"/>)", ErrorKind::LimitExceeded,
       "100000x100000 pixels would have to shrink to 8.0%"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="10"/>)", ErrorKind::LimitExceeded, "diagram of 1.00e+30x10 pixels"},
      {"<svg", ErrorKind::Rasterize, "invalid SVG"},
      {"", ErrorKind::Rasterize, "invalid SVG"},
  };
  for (const Case& c : cases) {
    auto png = rasterize_svg(c.svg);
    ASSERT_FALSE(png) << c.svg;
    EXPECT_EQ(png.error().kind(), c.kind) << c.svg;
    EXPECT_NE(png.error().message().find(c.message_part), std::string::npos) << png.error().message();
  }
}

TEST(RasterizeSvg, NeverLoadsExternalImages) {
  const fs::path secret = fs::temp_directory_path() / ("quillo-secret-" + std::to_string(::getpid()) + ".svg");
  std::ofstream(secret) << kSmallSvg;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="30"><image href="file://)" +
                          secret.string() + R"(" width="40" height="30"/></svg>)";
  auto with_image = rasterize_svg(svg);
  auto blank = rasterize_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)");
  // Removed before the assertions, so a failing assertion does not leave the file behind.
  fs::remove(secret);
  ASSERT_TRUE(with_image && blank);
  // Bytes identical to a blank canvas of the same size show that the image was not drawn.
  EXPECT_EQ(*with_image, *blank);
}

// The rasteriser puts its own cairo_fill_extents in place of cairo's (see rasterize.cpp); it
// must keep cairo's contract for every caller.
TEST(RasterizeSvg, FillExtentsKeepCairosContract) {
  struct Case {
    const char* name;
    std::function<void(cairo_t*)> path;
    double left, top, right, bottom;
  };
  // Extents are in user space, so under scale(2, 3) the rectangle still reports 1, 2, 4, 6. Level
  // and upright lines enclose no area and, like an empty path, give all zeros.
  const Case cases[] = {
      {"rectangle", [](cairo_t* cr) { cairo_rectangle(cr, 10, 20, 30, 40); }, 10, 20, 40, 60},
      {"circle", [](cairo_t* cr) { cairo_arc(cr, 50, 50, 10, 0, 2 * M_PI); }, 40, 40, 60, 60},
      {"scaled_user_space", [](cairo_t* cr) { cairo_scale(cr, 2, 3); cairo_rectangle(cr, 1, 2, 3, 4); }, 1, 2, 4, 6},
      {"level_line", [](cairo_t* cr) { cairo_move_to(cr, 0, 5); cairo_line_to(cr, 100, 5); }, 0, 0, 0, 0},
      {"upright_line", [](cairo_t* cr) { cairo_move_to(cr, 7, 0); cairo_line_to(cr, 7, 90); }, 0, 0, 0, 0},
      {"empty", [](cairo_t*) {}, 0, 0, 0, 0},
  };
  // A 10 by 10 surface, smaller than most paths here, shows that the extents are not clipped to
  // the surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  for (const auto& c : cases) {
    // A fresh context for each case, so no path or transform carries over.
    cairo_t* cr = cairo_create(surface);
    c.path(cr);
    // Starting every output at -1 shows that each one is written, including in the all-zero cases.
    double left = -1, top = -1, right = -1, bottom = -1;
    cairo_fill_extents(cr, &left, &top, &right, &bottom);
    cairo_destroy(cr);
    // cairo's own answer flattens curves to within its tolerance.
    EXPECT_NEAR(left, c.left, 0.1) << c.name;
    EXPECT_NEAR(top, c.top, 0.1) << c.name;
    EXPECT_NEAR(right, c.right, 0.1) << c.name;
    EXPECT_NEAR(bottom, c.bottom, 0.1) << c.name;
  }
  cairo_surface_destroy(surface);
}

TEST(RenderPng, UnknownDiagramTypeFailsWithTheRenderersMessage) {
  auto png = render_png("notADiagram\n  A --> B\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "line 1, column 1: unknown diagram type 'notADiagram'");
  // A text holding only a comment and blank lines must fail with the parser's reason, not the
  // generic rasterise message.
  auto empty = render_png("%% only a comment\n\n");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().display(), "rasterize SVG to PNG");
}

TEST(RenderPng, KnownButUnsupportedTypeIsNamed) {
  // `info` (Mermaid's version banner) is the one known type that draws no diagram.
  auto png = render_png("---\ntitle: x\n---\ninfo\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "diagram type 'info' is not supported by this renderer");
}

}  // namespace
}  // namespace quillo::mermaid

namespace quillo::mermaid {
namespace {

namespace fs = std::filesystem;

// Three nodes, with a decision and a labelled edge; the tests below use it as input that renders.
const char* kFlowchart = "flowchart LR\n  A[Start] --> B{Choice}\n  B -->|yes| C((Done))\n";

// Lists files in the temp directory whose names start with quillo-mermaid-render-<pid>-, the
// prefix of this process's temporary PNGs.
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
  // A parse failure leaves the counter untouched. Each successful render takes exactly one number,
  // and none leaves its file behind.
  const std::uint64_t first = peek_temporary_counter();
  ASSERT_FALSE(render_png("flowchart LR\n  A -->\n"));
  EXPECT_EQ(peek_temporary_counter(), first);
  ASSERT_TRUE(render_png(kFlowchart));
  ASSERT_TRUE(render_png(kFlowchart));
  EXPECT_EQ(peek_temporary_counter(), first + 2);
  EXPECT_TRUE(files_of_this_process().empty());
  // A name is the temp directory, then quillo-mermaid-render-, the process id, a '-', the counter
  // and .png.
  EXPECT_EQ(temporary_png_path(7),
            (fs::temp_directory_path() / ("quillo-mermaid-render-" + std::to_string(::getpid()) + "-7.png")).string());
}

TEST(RenderPng, NeverWritesThroughAPlantedLinkOrFileAndMovesOnToAFreeName) {
  const fs::path victim = fs::temp_directory_path() / ("quillo-victim-" + std::to_string(::getpid()));
  std::ofstream(victim) << "keep me";
  const std::uint64_t next = peek_temporary_counter();
  // The next name is a link to another file and the one after it is a regular file. The render has
  // to skip both and write under next + 2, which leaves the counter at next + 3.
  const fs::path link = temporary_png_path(next);
  const fs::path planted = temporary_png_path(next + 1);
  fs::create_symlink(victim, link);
  std::ofstream(planted) << "someone else's";

  auto png = render_png(kFlowchart);

  ASSERT_TRUE(png) << png.error().full_chain();
  EXPECT_TRUE(is_png_with_iend(*png));
  EXPECT_EQ(peek_temporary_counter(), next + 3);
  EXPECT_TRUE(fs::is_symlink(link));
  // Neither the link's target nor the planted file may have been written to, and the link must
  // still be a link.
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
  // Fills all sixteen names the next render will try.
  for (std::uint64_t n = next; n < next + 16; ++n) std::ofstream(temporary_png_path(n)) << "taken";

  auto blocked = render_png(kFlowchart);

  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().display().starts_with("rasterize SVG to PNG: cannot create ")) << blocked.error().display();
  EXPECT_TRUE(blocked.error().display().ends_with(": File exists")) << blocked.error().display();
  ASSERT_NE(blocked.error().cause(), nullptr);
  // The cause names next + 15 as the last name tried, so names are tried in counter order and each
  // try uses up a number.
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
  // Once the names are freed, a render succeeds again and leaves nothing behind.
  EXPECT_TRUE(render_png(kFlowchart));
  EXPECT_TRUE(files_of_this_process().empty());
}

TEST(RenderPng, SyntaxErrorsAreTheRenderersOwnMessage) {
  auto png = render_png("graph TD\n  A --> B\n  B -->\n");
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().display(), "line 3, column 8: expected a node after '-->'");
  // A parse error comes out as the parser's message alone, not wrapped in a rasterise message.
  EXPECT_EQ(png.error().cause(), nullptr);
}

TEST(RenderPng, ConcurrentRendersAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Four threads render three times each, and all twelve renders must succeed while sharing the
  // counter and the temp directory.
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
