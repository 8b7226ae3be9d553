#include "code_map.hpp"

#include <algorithm>
#include <cstring>

namespace quillo::render {
namespace {

// A line of nothing but blanks, or of block quote markers and blanks, ends a paragraph.
bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r>") == std::string_view::npos;
}

std::size_t find_byte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

}  // namespace

CodeMap::CodeMap(std::string_view source)
    : source_(source), blocks_(markdown::code_block_ranges(source, markdown::Options::everything())) {
  if (source.find('`') == std::string_view::npos) return;
  for (std::size_t line = 0; line < source.size();) {
    std::size_t end = find_byte(source, '\n', line);
    if (end == std::string_view::npos) end = source.size();
    if (is_blank_line(source.substr(line, end - line))) blank_lines_.push_back(line);
    line = end + 1;
  }
  for (std::size_t run = find_byte(source, '`', 0); run != std::string_view::npos;) {
    const std::size_t end = run_end(run);
    runs_by_length_[end - run].push_back(run);
    run = find_byte(source, '`', end);
  }
}

std::size_t CodeMap::run_end(std::size_t run) const {
  while (run < source_.size() && source_[run] == '`') ++run;
  return run;
}

std::size_t CodeMap::inline_limit(std::size_t from) const {
  std::size_t limit = source_.size();
  if (auto blank = std::ranges::lower_bound(blank_lines_, from); blank != blank_lines_.end()) limit = *blank;
  auto block = std::ranges::lower_bound(blocks_, from, {}, &markdown::SourceRange::begin);
  if (block != blocks_.end()) limit = std::min(limit, block->begin);
  return limit;
}

std::size_t CodeMap::span_end(std::size_t run) const {
  const std::size_t end = run_end(run);
  std::size_t length = end - run;
  std::size_t backslashes = 0;
  while (backslashes < run && source_[run - backslashes - 1] == '\\') ++backslashes;
  if (backslashes % 2 == 1) --length;  // the escaped backtick is literal text
  if (length == 0) return std::string_view::npos;
  const auto runs = runs_by_length_.find(length);
  if (runs == runs_by_length_.end()) return std::string_view::npos;
  const auto closer = std::ranges::lower_bound(runs->second, end);
  if (closer == runs->second.end() || *closer >= inline_limit(run)) return std::string_view::npos;
  return *closer + length;
}

}  // namespace quillo::render
