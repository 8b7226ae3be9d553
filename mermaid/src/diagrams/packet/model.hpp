#pragma once
// A packet diagram as written: a title and the fields in bit order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::packet {

struct Field {
  std::uint64_t start = 0;  // first bit
  std::uint64_t end = 0;    // last bit, inclusive
  std::string label;
};

struct Model {
  std::string title;
  std::vector<Field> fields;  // contiguous: each starts where the one before ended
};

// Each field is a box and up to three texts.
inline constexpr std::size_t kMaxFields = 10000;
// Rows of the default 32 bits; a field of four billion bits must not become a million boxes.
inline constexpr std::uint64_t kMaxBits = 32 * 1000;

/// Reads the packet diagram after `preamble`'s header line. Errors name the line and column;
/// a field that overlaps the one before or leaves a gap is an error naming it.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::packet
