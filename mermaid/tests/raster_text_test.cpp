// The rasteriser draws text itself where it can; these check it draws exactly what librsvg
// would, and leaves to librsvg whatever it cannot match.
#include <gtest/gtest.h>

#include <string>

#include "quillo/mermaid/render.hpp"
#include "raster/text_paint.hpp"
#include "raster/text_scan.hpp"

namespace quillo::mermaid {
namespace {

// The family every span gets when the markup names none. The scan stores it with the quotes and
// the spaces after commas removed, as the run-splitting test checks.
constexpr std::string_view kFamily = "\"trebuchet ms\", verdana, arial, sans-serif";

// Wraps drawing markup in a 240 by 120 root with a matching viewBox, which the scan requires
// before it accepts a document.
std::string svg_of(std::string_view body) {
  return R"x(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120" viewBox="0 0 240 120">)x" +
         std::string(body) + "</svg>";
}

// A style element makes the scan give up, so this is the same drawing done by librsvg alone.
std::string with_librsvg_text(std::string svg) {
  // Inserts right after the first '>', which ends the root's opening tag as long as no attribute
  // value contains a '>'.
  return svg.insert(svg.find('>') + 1, "<style></style>");
}

// One parameter for the test below: name becomes the gtest case name, and body is the markup
// placed inside the root.
struct DrawCase {
  const char* name;
  const char* body;
};

class SameAsLibrsvg : public ::testing::TestWithParam<DrawCase> {};

// First asserts that the scan accepts the drawing, so the comparison really pits the rasteriser's
// own text against librsvg drawing the same text. Any pixel difference shows up as differing PNG
// bytes.
TEST_P(SameAsLibrsvg, PixelsAreIdentical) {
  const std::string svg = svg_of(GetParam().body);
  ASSERT_TRUE(raster::scan_text(svg, kFamily)) << "the scan should take this drawing";
  auto own = rasterize_svg(svg);
  auto reference = rasterize_svg(with_librsvg_text(svg));
  ASSERT_TRUE(own && reference);
  EXPECT_TRUE(*own == *reference) << "the PNGs differ";
}

// Each case exercises one feature the scan handles: anchors, styled tspans, collapsed whitespace
// and xml:space, attributes inherited from a transformed group, rotations, colour forms with
// opacity, another font family, non-Latin and symbol text, text later crossed by a path, and text
// inside a link.
const DrawCase kDrawCases[] = {
    {"anchors", R"x(<text x="120" y="20" font-size="14" fill="#333">start</text>
                   <text x="120" y="50" font-size="14" text-anchor="middle" fill="#333">middle</text>
                   <text x="120" y="80" font-size="14" text-anchor="end" fill="#333">end</text>)x"},
    {"tspans", R"x(<text x="120" y="40" font-size="16" text-anchor="middle" fill="#000021">plain <tspan font-weight="bold">bold</tspan> <tspan font-style="italic">italic</tspan> <tspan text-decoration="underline">under</tspan></text>)x"},
    {"white_space", "<text x=\"10\" y=\"40\" font-size=\"12\">\n  two   spaces\tand a tab  </text>"
                    "<text x=\"10\" y=\"80\" font-size=\"12\" xml:space=\"preserve\">  kept   as is </text>"},
    {"inherited_style", R"x(<g font-size="13" fill="red" font-weight="bold" transform="translate(10,20)">
                             <text x="5" y="10">from the group</text></g>)x"},
    {"rotated", R"x(<text x="0" y="0" font-size="12" transform="translate(60,60) rotate(-45)" text-anchor="middle">turned label</text>
                   <text x="150" y="60" font-size="12" transform="rotate(90, 150, 60)">down</text>)x"},
    {"colours", R"x(<text x="10" y="30" font-size="14" fill="green">green</text>
                   <text x="10" y="60" font-size="14" fill="rgb(10, 120, 200)" fill-opacity="0.5">half</text>
                   <text x="10" y="90" font-size="14" style="fill:#ff000080;font-style:italic">style</text>)x"},
    {"other_family", R"x(<text x="10" y="30" font-size="14" font-family="monospace">mono 0123</text>)x"},
    {"unicode", R"x(<text x="10" y="40" font-size="16">Grüße — 東京 ✓</text>)x"},
    {"text_under_later_line", R"x(<rect x="20" y="20" width="200" height="60" fill="#438DD5"/>
                                 <text x="120" y="55" font-size="14" text-anchor="middle" fill="#FFFFFF">crossed by a line</text>
                                 <text x="120" y="100" font-size="12" text-anchor="middle">left alone</text>
                                 <path d="M10,10 Q120,90 230,40" fill="none" stroke="#444444" stroke-width="2"/>)x"},
    {"text_in_link", R"x(<a href="#x"><text x="10" y="40" font-size="14">linked</text></a>)x"},
};

// The lambda turns each case's name into the test name, so a failure reads like
// Cases/SameAsLibrsvg.PixelsAreIdentical/rotated.
INSTANTIATE_TEST_SUITE_P(Cases, SameAsLibrsvg, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* body;
};

class LeftToLibrsvg : public ::testing::TestWithParam<RefusedCase> {};

// The scan must decline, yet rasterize_svg must still succeed, because declined text is left to
// librsvg.
TEST_P(LeftToLibrsvg, ScanGivesUpAndRenderingStillWorks) {
  const std::string svg = svg_of(GetParam().body);
  EXPECT_FALSE(raster::scan_text(svg, kFamily));
  EXPECT_TRUE(rasterize_svg(svg));
}

// Each body carries one thing the scan does not take on: style sheets, use references or text in
// defs, group opacity or clipping, strokes on text set directly or inherited, per-glyph positions,
// relative units, paint servers, currentColor, letter spacing, text on a path, or a comment
// splitting the text.
const RefusedCase kRefusedCases[] = {
    {"style_sheet", R"x(<style>text { fill: red; }</style><text x="1" y="20">a</text>)x"},
    {"use", R"x(<defs><text id="t" x="1" y="20">a</text></defs><use href="#t"/>)x"},
    {"text_in_defs", R"x(<defs><g><text x="1" y="20">a</text></g></defs>)x"},
    {"group_opacity", R"x(<g opacity="0.5"><text x="1" y="20">a</text></g>)x"},
    {"group_clip", R"x(<g clip-path="url(#c)"><text x="1" y="20">a</text></g>)x"},
    {"stroked_text", R"x(<text x="1" y="20" stroke="red">a</text>)x"},
    {"stroke_from_group", R"x(<g stroke="#333"><text x="1" y="20">a</text></g>)x"},
    {"positioned_tspan", R"x(<text x="1" y="20">a<tspan dy="5">b</tspan></text>)x"},
    {"position_list", R"x(<text x="1 5 9" y="20">abc</text>)x"},
    {"em_size", R"x(<text x="1" y="20" font-size="2em">a</text>)x"},
    {"gradient_fill", R"x(<text x="1" y="20" fill="url(#g)">a</text>)x"},
    {"current_colour", R"x(<text x="1" y="20" fill="currentColor">a</text>)x"},
    {"letter_spacing", R"x(<text x="1" y="20" letter-spacing="2">a</text>)x"},
    {"text_path", R"x(<text><textPath href="#p">a</textPath></text>)x"},
    {"comment_in_text", R"x(<text x="1" y="20">a<!-- b -->c</text>)x"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LeftToLibrsvg, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole documents are refused when they have no viewBox, an internal DTD entity,
// preserveAspectRatio none, unclosed markup, or bytes that are not valid UTF-8.
TEST(TextScan, RefusesDocumentsLibrsvgMayReadDifferently) {
  const std::string text = R"x(<text x="1" y="20">a</text>)x";
  for (const std::string& svg : std::vector<std::string>{
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\">" + text + "</svg>",  // no viewBox
           R"x(<!DOCTYPE svg [<!ENTITY e "x">]><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9"><text>&e;</text></svg>)x",
           R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9" preserveAspectRatio="none">)x" + text + "</svg>",
           R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9"><text>unclosed</svg>)x",
           std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 9 9\"><text>\xff\xfe</text></svg>"),
       }) {
    EXPECT_FALSE(raster::scan_text(svg, kFamily)) << svg;
  }
}

TEST(TextScan, SplitsRunsAndNormalisesSpaceAsLibrsvgDoes) {
  // The text sits in a group that gives font-size 20. Whitespace is normalised across span
  // boundaries, and the tspan's fill none leaves that span with no fill.
  auto scene = raster::scan_text(
      svg_of("<g font-size=\"20\"><text x=\"3\" y=\"4\" text-anchor=\"end\"> a\n  b <tspan font-weight=\"bold\" "
             "fill=\"none\">c</tspan>  d </text></g>"),
      kFamily);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->texts.size(), 1u);
  const raster::TextElement& text = scene->texts[0];
  EXPECT_EQ(text.anchor, raster::TextAnchor::End);
  ASSERT_EQ(text.spans.size(), 3u);
  EXPECT_EQ(text.spans[0].text, "a b ");  // leading space trimmed, newline dropped, spaces merged
  EXPECT_EQ(text.spans[1].text, "c");
  // font-weight bold is stored as the number 700.
  EXPECT_EQ(text.spans[1].weight, 700);
  EXPECT_FALSE(text.spans[1].fill);
  EXPECT_EQ(text.spans[2].text, " d");
  EXPECT_EQ(text.spans[0].family, "trebuchet ms,verdana,arial,sans-serif");
  EXPECT_EQ(text.spans[0].font_size, 20);
}

// covered_by_later_shapes gives one flag per text, in document order. The line drawn after
// 'crossed' passes through it, and 'clear' lies well below every shape. The frame drawn after
// 'beside the frame' overlaps it. 'above the line' comes after every shape, so nothing later can
// cover it.
TEST(TextLayouts, KeepsInPlaceOnlyTextALaterShapeCrosses) {
  auto scene = raster::scan_text(svg_of(R"x(<text x="10" y="20" font-size="12">crossed</text>
                                            <text x="10" y="100" font-size="12">clear</text>
                                            <text x="150" y="20" font-size="12">beside the frame</text>
                                            <line x1="0" y1="15" x2="100" y2="15" stroke="black"/>
                                            <rect x="140" y="0" width="100" height="60" fill="none" stroke="black"/>
                                            <text x="10" y="15" font-size="12">above the line</text>)x"),
                                 kFamily);
  ASSERT_TRUE(scene);
  // An identity matrix lays the texts out in user units, which are also pixels here because the
  // viewBox matches the size.
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  const raster::TextLayouts layouts(*scene, identity);
  EXPECT_EQ(layouts.covered_by_later_shapes(), (std::vector<bool>{true, false, true, false}));
}

// Two hundred thousand tags nest a hundred thousand groups deep, and the scan must still come back
// with a refusal.
TEST(TextScan, HostileNestingEndsInAnAnswer) {
  std::string svg = R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9">)x";
  for (int i = 0; i < 100000; ++i) svg += "<g>";
  svg += "<text>deep</text>";
  for (int i = 0; i < 100000; ++i) svg += "</g>";
  svg += "</svg>";
  EXPECT_FALSE(raster::scan_text(svg, kFamily));  // past libxml2's depth limit
}

}  // namespace
}  // namespace quillo::mermaid
