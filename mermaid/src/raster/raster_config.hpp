#pragma once
// The default raster configuration: what the rasteriser paints under a diagram and which fonts
// it falls back to. Shared with the SVG writers so measured text and drawn text agree.

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quillo::mermaid::raster {

struct RasterConfig {
  std::string_view background;   // painted over the canvas when it is a "#" hex colour
  std::string_view font_family;  // default family list for text without one of its own
  int default_width;             // canvas size for an SVG that states none
  int default_height;
};

/// The configuration every render uses.
const RasterConfig& default_raster_config();

// A drawing past either bound is scaled down to fit instead of allocating: a 16k x 16k RGBA image
// is already 1 GiB of pixels, and a chain of a thousand nodes or a rank of a few hundred reaches
// such sizes easily. Mermaid shrinks a wide diagram to its container the same way.
constexpr int kMaxCanvasSide = 16384;
constexpr long long kMaxCanvasPixels = 64LL * 1000 * 1000;
// Below this scale the default 16 px text is under 1.6 px: nothing of the diagram can be read,
// so such a drawing is refused rather than shrunk into a smudge.
constexpr double kMinLegibleScale = 0.1;

/// The scale (at most 1) at which a drawing of `width` x `height` pixels fits both canvas limits.
inline double scale_to_fit(double width, double height) {
  const double side = std::min(kMaxCanvasSide / width, kMaxCanvasSide / height);
  return std::min({1.0, side, std::sqrt(double(kMaxCanvasPixels) / (width * height))});
}

}  // namespace quillo::mermaid::raster
