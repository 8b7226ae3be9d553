#pragma once
// A Cynefin framework as written: a title, the items placed in each of the five domains and
// the transitions drawn between domains.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "../source/preamble.hpp"

namespace quillo::mermaid::cynefin {

enum class Domain { Complex, Complicated, Clear, Chaotic, Confusion };
inline constexpr std::size_t kDomainCount = 5;

struct Transition {
  Domain from = Domain::Complex;
  Domain to = Domain::Complex;
  std::string label;
};

struct Model {
  std::string title;
  std::array<std::vector<std::string>, kDomainCount> items;  // indexed by Domain
  std::vector<Transition> transitions;
};

// Every item is a box of its own in a quadrant; past this the quadrants grow into a column
// nobody reads.
inline constexpr std::size_t kMaxItems = 1000;
// Every transition is a curve through the centre; more would be a solid smear.
inline constexpr std::size_t kMaxTransitions = 200;

/// Reads the diagram after `preamble`'s header line. Errors name the line and column.
std::expected<Model, ChainedError> parse(const Preamble& preamble);

}  // namespace quillo::mermaid::cynefin
