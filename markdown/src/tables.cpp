// GFM pipe tables: the delimiter row and the splitting of rows into cells.
#include "internal.hpp"

namespace quillo::markdown::detail {
namespace {

// Strips spaces and tabs at both ends, and line-end characters too at the back, so a row passed
// with its newline still yields clean cells.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space_or_tab(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_space_or_tab(s.back()) || is_line_end(s.back()))) s.remove_suffix(1);
  return s;
}

// A pipe right after a backslash is part of the cell, however many backslashes come
// before it; the cell text later drops that one backslash.
bool is_separator(std::string_view row, std::size_t i) { return row[i] == '|' && (i == 0 || row[i - 1] != '\\'); }

// Drops one leading and one trailing separator pipe.
std::string_view strip_outer_pipes(std::string_view row) {
  // Trimming first lets a pipe after indentation or before the newline count as outer.
  row = trim(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  // A trailing escaped pipe stays, so "|a\|" leaves "a\|" and the pipe remains cell text.
  if (!row.empty() && is_separator(row, row.size() - 1)) row.remove_suffix(1);
  return row;
}

}  // namespace

// Fills cells with views into row, clearing it first. "|a| b |" gives "a" and "b", and "a||b"
// gives "a", "" and "b". A row left empty once its outer pipes and blanks go, such as "|" or " |
// ", gives no cells.
void split_table_row(std::string_view row, std::vector<std::string_view>& cells) {
  cells.clear();
  std::string_view inner = strip_outer_pipes(row);
  if (inner.empty()) return;
  std::size_t start = 0;
  for (std::size_t p = 0; p < inner.size(); ++p) {
    if (is_separator(inner, p)) {
      // Each cell is trimmed on its own, so the padding around pipes is not part of the text.
      cells.push_back(trim(inner.substr(start, p - start)));
      start = p + 1;
    }
  }
  // Whatever follows the last separator becomes one more cell.
  cells.push_back(trim(inner.substr(start)));
}

bool is_empty_table_row(std::string_view row) { return trim(strip_outer_pipes(row)).empty(); }

// Counts by a full split, so escaped pipes are not counted as separators.
std::size_t count_table_cells(std::string_view row) {
  std::vector<std::string_view> cells;
  split_table_row(row, cells);
  return cells.size();
}

// Checks whether line from pos is a delimiter row and writes one alignment per cell. A cell must
// be dashes with an optional colon at either end: ":--" is Left, "--:" Right, ":-:" Center and
// "---" None. An empty cell, ":" or "::" has no dashes and fails. On a false return after some
// cells were accepted, alignments keeps their entries.
bool scan_table_delimiter_row(std::string_view line, std::size_t pos, std::vector<Alignment>& alignments) {
  std::string_view row = line.substr(pos);
  // Taken before splitting because the split drops outer pipes: "|---|" gives one cell but still
  // counts as having a pipe.
  bool has_pipe = row.find('|') != std::string_view::npos;
  std::vector<std::string_view> cells;
  split_table_row(row, cells);
  if (cells.empty()) return false;
  alignments.clear();
  for (std::string_view cell : cells) {
    if (cell.empty()) return false;
    bool left = cell.front() == ':';
    // The size check keeps a lone ":" from counting as both ends; it is then left with no dashes
    // and rejected.
    bool right = cell.size() > 1 && cell.back() == ':';
    // For ":-:" the offset is 1 and the length is 3-1-1=1, which leaves "-".
    std::string_view dashes = cell.substr(left ? 1 : 0, cell.size() - (left ? 1 : 0) - (right ? 1 : 0));
    if (dashes.empty()) return false;
    for (char c : dashes) {
      if (c != '-') return false;
    }
    alignments.push_back(left && right ? Alignment::Center
                         : left        ? Alignment::Left
                         : right       ? Alignment::Right
                                       : Alignment::None);
  }
  // A lone `---` without pipes is a setext underline or a rule, not a table.
  return has_pipe || cells.size() > 1;
}

}  // namespace quillo::markdown::detail

#include "extensions.hpp"

namespace quillo::markdown::detail {
namespace {

// The inline text of one cell; `\|` loses its backslash (also inside code spans).
std::string_view cell_text(std::string_view cell, std::deque<std::string>& buffers) {
  // Without an escaped pipe the cell view is returned as is, with no copy.
  if (cell.find("\\|") == std::string_view::npos) return cell;
  // Growing a deque at its end does not move earlier strings, so views returned for earlier cells
  // stay valid while buffers lives.
  std::string& copy = buffers.emplace_back();
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // Only a backslash directly before a pipe is dropped, so two backslashes and a pipe keep the
    // first backslash.
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') continue;
    copy += cell[i];
  }
  return copy;
}

}  // namespace

// Emits the events for the table's next line and advances cursor.next_row by one. Called once per
// line in order, table.line_count times, it opens the table before row 0, the head, and closes it
// after the last row. The block's alignments fix the column count.
void emit_table_row(const Document& doc, const Block& table, TableCursor& cursor, InlinePass& inlines,
                    EventBuffer& out) {
  auto& buffers = const_cast<std::deque<std::string>&>(doc.buffers);
  const std::vector<Alignment>& alignments = doc.table_alignments[static_cast<std::size_t>(doc.extra_of(table).alignments)];
  const std::size_t columns = alignments.size();
  const std::size_t row = cursor.next_row++;
  const LineSpan& line = doc.lines_of(table)[row];
  split_table_row(doc.source.substr(line.start, line.end - line.start), cursor.cells);
  const bool head = row == 0;
  if (head) out.start(TagKind::Table, Table{alignments});
  out.start(head ? TagKind::TableHead : TagKind::TableRow);
  // Cells beyond the column count are dropped, so a 4-cell row in a 2-column table emits 2.
  std::size_t count = std::min(cursor.cells.size(), columns);
  for (std::size_t i = 0; i < count; ++i) {
    out.start(TagKind::TableCell);
    inlines.run(cell_text(cursor.cells[i], buffers), out);
    out.end(TagKind::TableCell);
  }
  // Short rows get empty cells while the padding added over the whole table stays within
  // kMaxTablePaddingCells. With 3 columns and 1 cell, 2 are added and padded grows by 2. A row
  // that would pass the limit gets no padding and stays short.
  if (count < columns && cursor.padded + (columns - count) <= kMaxTablePaddingCells) {
    cursor.padded += columns - count;
    for (std::size_t i = count; i < columns; ++i) {
      out.start(TagKind::TableCell);
      out.end(TagKind::TableCell);
    }
  }
  out.end(head ? TagKind::TableHead : TagKind::TableRow);
  // next_row has already been advanced, so this holds right after the table's last line.
  if (cursor.next_row == table.line_count) out.end(TagKind::Table);
}

}  // namespace quillo::markdown::detail
