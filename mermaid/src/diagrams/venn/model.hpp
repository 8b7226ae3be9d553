#pragma once
// A Venn diagram as written: sets and their unions (overlaps) with labels and sizes, text nodes
// placed inside them, and style declarations.

#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"
#include "../source/style_map.hpp"

namespace quillo::mermaid::venn {

struct Area {
  std::vector<std::size_t> sets;  // indexes into the model's sets, ascending; one for a set
  std::string label;
  double size = 0;                // Mermaid's default when none is written: 10 / sets²
};

struct TextNode {
  std::string id;
  std::string label;
  std::size_t area = 0;  // index into `areas`
};

struct Model {
  std::string title;
  std::vector<std::string> set_ids;  // in order of declaration
  std::vector<Area> areas;           // sets and unions in order of declaration
  std::vector<TextNode> texts;
  std::vector<StyleMap> area_styles;  // one per area
  std::vector<StyleMap> text_styles;  // one per text node
};

// Circle placement fits every pair of sets; past a handful the picture no longer reads.
inline constexpr std::size_t kMaxSets = 8;
// Every union is a region to label; 2^8 covers each combination of the sets above.
inline constexpr std::size_t kMaxAreas = 256;
inline constexpr std::size_t kMaxTexts = 500;

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::venn
