// Numbers in chart sources are data: NaN, infinities, negative sizes, values near the largest
// double and empty series end in a clear error or a well-formed picture, never a crash, an
// empty canvas or a hang.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

// One chart source and its expected outcome. The name also becomes the gtest parameter name, so
// each name must be unique and use only letters, digits and underscores.
struct NumberCase {
  const char* name;
  const char* text;
  const char* error;  // a part of the error, or nullptr when the chart must render
};

// Cases cover the number handling of each chart parser. Some errors are matched on a prefix only;
// treemap_infinity checks just 'expected a number'. In packet_huge_bit, 1e308 is not taken as a
// bit number at all, so the error is about the ':' that should follow. A 20-digit integer is read
// and then rejected as too many bits. Cases with nullptr must render even when values lie outside
// the range, spans are empty or reversed, or config sizes are absurd.
const NumberCase kCases[] = {
    {"xy_nan", "xychart\n bar [1, NaN]\n", "expected a number but found 'NaN'"},
    {"xy_infinity", "xychart\n line [Infinity]\n", "expected a number but found 'Infinity'"},
    {"xy_overflow", "xychart\n line [1e999]\n", "number out of range"},
    {"xy_huge_values", "xychart\n bar [1e308, -1e308, 1.7e308]\n line [1e308, 0, -1e308]\n", nullptr},
    {"xy_tiny_span", "xychart\n line [1e300, 1.0000000000000002e300]\n", nullptr},
    {"xy_negative_values", "xychart\n bar [-5, -10, -1]\n", nullptr},
    {"xy_one_value", "xychart\n bar [3]\n line [3]\n", nullptr},
    {"xy_equal_values", "xychart\n bar [7, 7, 7]\n", nullptr},
    {"xy_reversed_range", "xychart\n y-axis 100 --> 0\n bar [10, 90]\n", nullptr},
    {"xy_empty_range", "xychart\n y-axis 5 --> 5\n x-axis 3 --> 3\n bar [5, 6]\n", nullptr},
    {"xy_values_outside_range", "xychart\n y-axis 0 --> 10\n bar [-50, 500]\n line [-50, 500]\n", nullptr},
    {"xy_empty_series", "xychart\n bar []\n", "expected at least one number"},
    {"xy_no_series", "xychart\n title Only\n", "expected at least one 'bar' or 'line' series"},
    {"xy_more_values_than_categories", "xychart\n x-axis [a]\n bar [1, 2, 3]\n", nullptr},
    {"xy_huge_config", "---\nconfig:\n  xyChart:\n    width: 1e308\n    height: -5\n---\nxychart\n bar [1]\n", nullptr},
    {"sankey_nan", "sankey\na,b,NaN\n", "expected a number but found 'NaN'"},
    {"sankey_infinity", "sankey\na,b,Infinity\n", "expected a number but found 'Infinity'"},
    {"sankey_negative", "sankey\na,b,-1\n", "must not be negative"},
    {"sankey_overflow", "sankey\na,b,1e999\n", "number out of range"},
    {"sankey_huge_values", "sankey\na,b,1e308\na,c,1.7e308\nb,d,1e308\n", nullptr},
    {"sankey_all_zero", "sankey\na,b,0\nb,c,0\n", nullptr},
    {"sankey_tiny_and_huge", "sankey\na,b,1e-300\na,c,1e300\n", nullptr},
    {"sankey_empty", "sankey\n", "expected at least one"},
    {"treemap_nan", "treemap\n\"a\": NaN\n", "expected a number but found 'NaN'"},
    {"treemap_negative", "treemap\n\"a\": -5\n", "must not be negative"},
    {"treemap_infinity", "treemap\n\"a\": Infinity\n", "expected a number"},
    {"treemap_huge_values", "treemap\n\"s\"\n  \"a\": 1e308\n  \"b\": 1.7e308\n  \"c\": 1\n", nullptr},
    {"treemap_all_zero", "treemap\n\"s\"\n  \"a\": 0\n  \"b\": 0\n", nullptr},
    {"treemap_section_only", "treemap\n\"s\"\n", nullptr},
    {"treemap_empty", "treemap\n", "expected at least one"},
    {"quadrant_nan", "quadrantChart\n A: [NaN, 0.5]\n", "expected a number as the x of point 'A'"},
    {"quadrant_infinity", "quadrantChart\n A: [0.5, Infinity]\n", "expected a number as the y of point 'A'"},
    {"quadrant_huge", "quadrantChart\n A: [1e308, 0.5]\n", "point 'A' has x = 1e+308, outside 0 to 1"},
    {"quadrant_negative", "quadrantChart\n A: [-0.5, 0.5]\n", "point 'A' has x = -0.5, outside 0 to 1"},
    {"quadrant_huge_radius", "quadrantChart\n A: [0.5, 0.5] radius: 1e308, stroke-width: -4\n", nullptr},
    {"quadrant_no_points", "quadrantChart\n", nullptr},
    {"packet_huge_bit", "packet\n0-1e308: \"a\"\n", "expected ':' and a quoted label"},
    {"packet_beyond_limit", "packet\n0-99999999999999999999: \"a\"\n", "too many bits"},
};

class ChartNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ChartNumbers, GiveAClearErrorOrAWellFormedPicture) {
  const NumberCase& c = GetParam();
  auto svg = render_svg(c.text);
  // An error case must fail, and its message must contain the expected fragment. The source is
  // printed if rendering succeeds when it should not.
  if (c.error != nullptr) {
    ASSERT_FALSE(svg) << c.text;
    EXPECT_NE(svg.error().display().find(c.error), std::string::npos) << svg.error().display();
    return;
  }
  ASSERT_TRUE(svg) << svg.error().display();
  // A non-finite number that reached the SVG as text would show as these lowercase words, so none
  // may appear anywhere in the document.
  EXPECT_EQ(svg->find("nan"), std::string::npos);
  EXPECT_EQ(svg->find("inf"), std::string::npos);
  std::smatch size;
  // The first width and height attribute pair is taken as the picture's size. The pattern accepts
  // digits and dots only, so a negative or exponent-form size fails the match.
  ASSERT_TRUE(std::regex_search(*svg, size, std::regex("width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
  // Both sides must land between 50 and 10000. xy_huge_config asks for width 1e308 and height -5,
  // so it passes only if those settings are brought into this range.
  EXPECT_GE(std::stod(size[1]), 50);
  EXPECT_LE(std::stod(size[1]), 10000);
  EXPECT_GE(std::stod(size[2]), 50);
  EXPECT_LE(std::stod(size[2]), 10000);
  // Something besides the background is drawn.
  EXPECT_TRUE(svg->find("<path") != std::string::npos || svg->find("<rect") != std::string::npos);
  // The same source must also rasterize, so a picture that is valid SVG but breaks the PNG path
  // still fails.
  auto png = render_png(c.text);
  ASSERT_TRUE(png) << png.error().display();
}

// Each instance is named after its case, for example
// Charts/ChartNumbers.GiveAClearErrorOrAWellFormedPicture/xy_nan.
INSTANTIATE_TEST_SUITE_P(Charts, ChartNumbers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::mermaid
