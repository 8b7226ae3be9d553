// Packet geometry as Mermaid draws it: 32-pixel bits, 32-pixel rows, 5 pixels between boxes
// and 15 between rows when bit numbers are shown; a field that crosses a row end continues on
// the next row.
#include <algorithm>
#include <cmath>

#include "../draw/label.hpp"
#include "../draw/page.hpp"
#include "../source/settings.hpp"
#include "scene.hpp"

namespace quillo::mermaid::packet {
namespace {

// Font sizes of the field labels, the bit numbers above the boxes and the title.
constexpr double kLabelFont = 12, kBitFont = 10, kTitleFont = 14;

// Centres text vertically on `middle` by moving the baseline down half of ascent minus descent.
Text centred(std::string text, Point middle, double font_size) {
  const FontMetrics metrics = font_metrics(font_size);
  return {std::move(text), {middle.x, middle.y + (metrics.ascent - metrics.descent) / 2}, font_size, 'm'};
}

}  // namespace

std::expected<Scene, ChainedError> lay_out(const Model& model, const DiagramConfig& config) {
  // Each setting is rounded to a whole number and clamped, so a `bitsPerRow` of 0 becomes 1 and
  // one of 1000 becomes 256; the row arithmetic below therefore never divides by zero.
  const auto setting = [&](std::string_view key, double fallback, double low, double high) {
    return std::clamp(std::round(number_setting(config, key).value_or(fallback)), low, high);
  };
  const auto bits_per_row = std::uint64_t(setting("packet.bitsPerRow", 32, 1, 256));
  const double bit_width = setting("packet.bitWidth", 32, 4, 200);
  const double row_height = setting("packet.rowHeight", 32, 8, 200);
  const double padding_x = setting("packet.paddingX", 5, 0, 50);
  const bool show_bits = flag_setting(config, "packet.showBits", true);
  // Bit numbers sit above each row, so showing them adds 10 pixels between rows: 5 + 10 = 15 by
  // default.
  const double padding_y = setting("packet.paddingY", 5, 0, 50) + (show_bits ? 10 : 0);

  Scene scene;
  // Boxes start one pixel in from the left edge, so two pixels are added; the default is 32 × 32 +
  // 2 = 1026.
  scene.width = bit_width * double(bits_per_row) + 2;
  std::uint64_t rows = 0;
  for (const Field& field : model.fields) {
    // Splits a field at row ends: with 32 bits per row, bits 30–35 become a block for 30–31 on row
    // 0 and one for 32–35 on row 1.
    for (std::uint64_t start = field.start; start <= field.end;) {
      const std::uint64_t row = start / bits_per_row;
      const std::uint64_t end = std::min(field.end, (row + 1) * bits_per_row - 1);
      rows = std::max(rows, row + 1);
      Block block;
      // Row tops step by row height plus padding, with the padding also above row 0; by default
      // row 1 starts at 1 × (32 + 15) + 15 = 62.
      const double y = double(row) * (row_height + padding_y) + padding_y;
      block.box = {double(start % bits_per_row) * bit_width + 1, y, double(end - start + 1) * bit_width - padding_x,
                   row_height};
      // A label wider than its block is left out rather than spill over the box.
      if (measure_plain(field.label, kLabelFont).width <= block.box.width) {
        block.label = centred(field.label, {block.box.center_x(), block.box.center_y()}, kLabelFont);
      }
      if (show_bits) {
        // A one-bit block gets a single number centred over it; a wider block gets its start bit
        // at the left edge and its end bit at the right, both 2 pixels above the box.
        const bool single = start == end;
        scene.bit_numbers.push_back({std::to_string(start), {block.box.x + (single ? block.box.width / 2 : 0), y - 2},
                                     kBitFont, single ? 'm' : 's'});
        if (!single) {
          scene.bit_numbers.push_back({std::to_string(end), {block.box.x + block.box.width, y - 2}, kBitFont, 'e'});
        }
      }
      scene.blocks.push_back(std::move(block));
      start = end + 1;
    }
  }
  const double total_row = row_height + padding_y;
  // One row more than used leaves room for the title; without one only a row height is taken back,
  // keeping the padding. With two default rows and no title: 47 × 3 − 32 = 109.
  scene.height = total_row * double(rows + 1) - (model.title.empty() ? row_height : 0);
  // The title is centred in the extra row at the bottom.
  if (!model.title.empty()) scene.title = centred(model.title, {scene.width / 2, scene.height - total_row / 2}, kTitleFont);
  // Widens the picture when the title plus 8 pixels each side is wider than the rows.
  scene.width = std::max(scene.width, measure_plain(model.title, kTitleFont).width + 16);
  return scene;
}

}  // namespace quillo::mermaid::packet
