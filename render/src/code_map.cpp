/*
 * Indexes a Markdown source so the math scan can tell whether a backtick run opens a code span and
 * where that span ends. The constructor records three kinds of offsets: code block starts, blank
 * line starts, and backtick runs grouped by run length. Each kind is held in a SortedOffsets.
 * span_end looks for a closing run of the opener's length and then checks that it lies before
 * inline_limit. The SortedOffsets cursors make a forward series of questions cost little.
 */
#include "code_map.hpp"

#include <algorithm>
#include <cstring>

namespace quillo::render {
namespace {

// A line of nothing but blanks, or of block quote markers and blanks, ends a paragraph.
bool is_blank_line(std::string_view line) {
  // An empty line gives an empty view and counts as blank; `\r` is listed so CR LF line ends still
  // count.
  return line.find_first_not_of(" \t\r>") == std::string_view::npos;
}

std::size_t find_byte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  // The result is an offset into the whole text, not from `from`.
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

}  // namespace

// Example: offsets {3,10,20}, cursor 0, x=12 walks past 3 and 10, stops at 20, sets cursor 2 and
// returns 20; a later x=5 sees offsets[1]=10 >= 5 and searches only [0,2), returning 10.
std::size_t SortedOffsets::first_at_or_after(std::size_t x) const {
  constexpr std::size_t kSteps = 8;  // walk this far before searching
  auto begin = offsets_.begin();
  auto at = begin + static_cast<std::ptrdiff_t>(cursor_);
  // The offset before the cursor already reaches x, so the answer lies before the cursor.
  if (cursor_ > 0 && *(at - 1) >= x) {
    at = std::lower_bound(begin, at, x);
  } else {
    for (std::size_t step = 0; step < kSteps && at != offsets_.end() && *at < x; ++step) ++at;
    if (at != offsets_.end() && *at < x) at = std::lower_bound(at, offsets_.end(), x);
  }
  // Keeps offsets_[cursor_ - 1] < x; the cursor equals the size when every offset is below x.
  cursor_ = static_cast<std::size_t>(at - begin);
  return at == offsets_.end() ? std::string_view::npos : *at;
}

CodeMap::CodeMap(std::string_view source, std::vector<markdown::SourceRange> blocks)
    : source_(source), blocks_(std::move(blocks)) {
  // Without backticks the indexes stay empty; blocks() still works.
  if (source.find('`') == std::string_view::npos) return;
  for (const markdown::SourceRange& block : blocks_) block_starts_.push_back(block.begin);
  for (std::size_t line = 0; line < source.size();) {
    std::size_t end = find_byte(source, '\n', line);
    if (end == std::string_view::npos) end = source.size();
    // Only line starts are kept; a final newline adds no empty line after it.
    if (is_blank_line(source.substr(line, end - line))) blank_lines_.push_back(line);
    line = end + 1;
  }
  for (std::size_t run = find_byte(source, '`', 0); run != std::string_view::npos;) {
    const std::size_t end = run_end(run);
    // The search resumes at the run's end, so "```" is indexed once under length 3, not also as
    // shorter runs.
    runs_by_length_[end - run].push_back(run);
    run = find_byte(source, '`', end);
  }
}

std::size_t CodeMap::run_end(std::size_t run) const {
  while (run < source_.size() && source_[run] == '`') ++run;
  return run;
}

std::size_t CodeMap::inline_limit(std::size_t from) const {
  // The limits return npos when none remains, so the source size caps the result.
  return std::min({source_.size(), blank_lines_.first_at_or_after(from), block_starts_.first_at_or_after(from)});
}

std::size_t CodeMap::span_end(std::size_t run) const {
  const std::size_t end = run_end(run);
  std::size_t length = end - run;
  std::size_t backslashes = 0;
  while (backslashes < run && source_[run - backslashes - 1] == '\\') ++backslashes;
  if (backslashes % 2 == 1) --length;  // the escaped backtick is literal text
  // Only a lone escaped backtick reaches zero.
  if (length == 0) return std::string_view::npos;
  const auto runs = runs_by_length_.find(length);
  if (runs == runs_by_length_.end()) return std::string_view::npos;
  // Runs are indexed by exact length, so "``" is never closed by "```". Example: in "\``x`" the
  // run at 1 drops to length 1, and the length-1 run at 4 closes it, giving 5.
  const std::size_t closer = runs->second.first_at_or_after(end);
  // The limit is taken from the opener, so a blank line or code block between opener and closer
  // ends the span.
  if (closer == std::string_view::npos || closer >= inline_limit(run)) return std::string_view::npos;
  return closer + length;
}

}  // namespace quillo::render
