/*
 * Builds the single configuration once: a white background, the theme's default fonts, and a 1200
 * by 800 canvas for SVGs that state no size.
 */
#include "raster_config.hpp"

#include "../diagrams/draw/theme.hpp"

namespace quillo::mermaid::raster {

const RasterConfig& default_raster_config() {
  static const RasterConfig config{"#ffffff", theme::kDefaultFontFamily, 1200, 800};
  return config;
}

}  // namespace quillo::mermaid::raster
