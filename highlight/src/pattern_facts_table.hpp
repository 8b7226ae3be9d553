#pragma once
// Facts of the built-in grammars' patterns, read at build time: reading a large grammar's
// patterns (C++'s run to kilobytes each) cost a first small block more than compiling the
// few regexes it runs. The build writes a table keyed by a hash of each pattern's text; a
// pattern it does not hold is read at run time as before, so the table only saves time.
//
// Table layout (integers little-endian):
//   "QPF1", u32 count, count u64 hashes in ascending order, count u32 record offsets (into
//   the record area, which follows), then the records:
//   u32 source length, first bytes, facts.first, u8 flags (1 line_start_only, 2
//   may_start_text), facts.before, u8 required count, each: u8 ignore_case, u16 count of
//   alternatives, each u16 length and bytes.
//   A byte set is u8 0 (every byte), u8 1 and its four u64 words, or (facts.first only)
//   u8 2: the same as the record's first bytes, as it mostly is.

#include "first_bytes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::highlight::detail {

/// Texts shorter than this are left out of the built-in table: they are half the texts,
/// and reading one costs about as much as looking it up.
inline constexpr std::size_t kShortestTabledPattern = 32;

/// What the table keeps of one pattern: `possible_first_bytes` and `read_pattern_facts`.
struct KnownPatternFacts {
  ByteSet first_bytes;
  PatternFacts facts;
};

/// The table's 64-bit hash of a pattern's text.
std::uint64_t pattern_text_hash(std::string_view text);

/// The table of `patterns` (texts with their facts; a text listed twice is kept once).
std::string write_pattern_facts_table(std::vector<std::pair<std::string, KnownPatternFacts>> patterns);

/// A table in the layout above, read in place. Bytes out of place make it an empty table.
class PatternFactsTable {
 public:
  PatternFactsTable() = default;
  explicit PatternFactsTable(std::span<const std::uint8_t> bytes);

  /// The facts kept for a pattern of this text, or nullopt when the table has none.
  std::optional<KnownPatternFacts> find(std::string_view text) const;
  std::size_t size() const { return count_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t count_ = 0;
  std::size_t records_ = 0;  // where the record area starts
};

/// The table the build made for the built-in grammars (empty where the build has none).
const PatternFactsTable& built_in_pattern_facts();

}  // namespace quillo::highlight::detail
