// Extensions applied while the block tree is turned into events.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "internal.hpp"

namespace quillo::markdown::detail {

struct TaskMarker {
  bool checked;
  std::size_t length;  // bytes of `[ ]` / `[x]`
};
// `[ ]`, `[x]` or `[X]` followed by white space at the start of an item's text.
std::optional<TaskMarker> task_marker(std::string_view content);

// Moves a trailing `{#id .class key=value}` block of heading text into `heading` and
// returns the text without it (and, for ATX headings, without closing hashes).
std::string_view take_heading_attributes(std::string_view content, Heading& heading, bool atx);
// Drops an ATX heading's closing sequence of '#'.
std::string_view strip_closing_hashes(std::string_view content);

// tables.cpp: the events of a whole table block.
void emit_table(const Document& doc, const Block& table, std::vector<Event>& out);

// autolinks.cpp: turns bare URLs and e-mail addresses in the text events from `first`
// on (the events of one leaf's inline content) into links.
void link_bare_urls(std::vector<Event>& events, std::size_t first);

}  // namespace quillo::markdown::detail
