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

// tables.cpp: a table's events one row at a time (the table's start with the head
// row, its end with the last), so a long table never sits whole in the event buffer.
struct TableCursor {
  std::int32_t table = kNone;
  std::size_t next_row = 0;
  std::size_t padded = 0;  // empty cells added to short rows so far
  std::vector<std::string_view> cells;
};
void emit_table_row(const Document& doc, const Block& table, TableCursor& cursor, InlinePass& inlines,
                    EventBuffer& out);

// autolinks.cpp: turns bare URLs and e-mail addresses in the text events from `first`
// on (the events of one leaf's inline content) into links.
void link_bare_urls(EventBuffer& buffer, std::size_t first);

}  // namespace quillo::markdown::detail
