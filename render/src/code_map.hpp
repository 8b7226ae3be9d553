#pragma once
// Where code lies in a Markdown source before it is parsed, so that math passages are
// never cut out of code.

#include "quillo/markdown/markdown.hpp"
#include "quillo/render/render.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillo::render {

/// A sorted list of offsets that answers "the first at or after x" mostly from a cursor:
/// the scan asks in nearly increasing order, and a search over millions of offsets for
/// every question would miss the cache on each step.
class SortedOffsets {
 public:
  void push_back(std::size_t offset) { offsets_.push_back(offset); }
  /// The first offset at or after `x`, or npos.
  std::size_t first_at_or_after(std::size_t x) const;

 private:
  std::vector<std::size_t> offsets_;
  mutable std::size_t cursor_ = 0;  // offsets_[cursor_ - 1] < the last x asked
};

/// The code blocks of a source (from the parser's block pass) and its code spans (from an
/// index of backtick runs). A code span closes with the next backtick run of its opener's
/// length before the next blank line or code block, as in CommonMark; a backslash before
/// the opening run takes its first backtick out of the run. Building is linear in the
/// source; so is asking about every run in source order.
class CodeMap {
 public:
  /// `blocks` are the source's code blocks, as `markdown::code_block_ranges` gives them.
  CodeMap(std::string_view source, std::vector<markdown::SourceRange> blocks);

  /// The code blocks, in source order and disjoint.
  const std::vector<markdown::SourceRange>& blocks() const { return blocks_; }

  /// Where the code span opened by the backtick run starting at `run` ends (just after
  /// its closing run), or npos when that run opens none. `run` must start a whole run.
  std::size_t span_end(std::size_t run) const;

  /// Where the backtick run that starts at `run` ends.
  std::size_t run_end(std::size_t run) const;

 private:
  // The first blank line or code block at or after `from`: no code span crosses it.
  std::size_t inline_limit(std::size_t from) const;

  std::string_view source_;
  std::vector<markdown::SourceRange> blocks_;
  SortedOffsets block_starts_;
  SortedOffsets blank_lines_;  // where each blank line starts
  std::unordered_map<std::size_t, SortedOffsets> runs_by_length_;
};

/// `extract_math` for a source whose code blocks are already known.
ExtractedMath extract_math(std::string_view source, std::vector<markdown::SourceRange> code_blocks);

}  // namespace quillo::render
