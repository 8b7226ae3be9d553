// quillo-markdown's HTML writer: turns the parser's events into HTML.
//
//   std::string html = quillo::markdown::to_html(text, options);
//
// or, event by event, with one writer for the whole document:
//
//   std::string out;
//   quillo::markdown::HtmlWriter writer(out);
//   while (auto event = parser.next()) writer.write(*event);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillo/markdown/markdown.hpp"

namespace quillo::markdown {

/// Appends `text` to `out` with `&`, `<`, `>` escaped (text content).
void escape_html_text(std::string& out, std::string_view text);
/// Appends `text` to `out` with `&`, `<`, `>`, `"` and `'` escaped (attribute values).
void escape_html_attribute(std::string& out, std::string_view text);
/// Appends a link or image destination: bytes outside the URL-safe set are
/// percent-encoded (upper-case hex), `&` becomes `&amp;` and `'` becomes `&#x27;`.
void escape_href(std::string& out, std::string_view destination);
/// Appends raw HTML unchanged except that the `<` of every opening or closing `title`,
/// `textarea`, `style`, `xmp`, `iframe`, `noembed`, `noframes`, `script` and
/// `plaintext` tag (any case) becomes `&lt;` (the GFM tag filter).
void append_filtered_html(std::string& out, std::string_view html);

/// Writes events as HTML, appending to a string it is given. One writer keeps the
/// state of one document: table head or body (`<th>` or `<td>`), column alignments,
/// footnote numbers (from 1, in order of first use), whether it is inside an image
/// (whose inner events become the `alt` text) or a metadata block (left out).
/// Code blocks get `<pre><code class="language-WORD">` with the info string's first
/// word; the render pipeline writes its own code blocks instead. Of `options` the
/// writer reads only `tagfilter` (raw HTML through append_filtered_html).
class HtmlWriter {
 public:
  /// `out` must outlive the writer; the writer only appends to it.
  explicit HtmlWriter(std::string& out, const Options& options = {});

  /// Appends the markup of one event.
  void write(const Event& event);

 private:
  void start(const Event& event);
  void end(TagKind tag);
  void write_leaf(const Event& event);
  void write_in_image(const Event& event);
  void newline_if_needed();
  std::size_t footnote_number(std::string_view name);

  std::string& out_;
  bool tagfilter_ = false;
  bool in_table_head_ = false;
  bool in_metadata_ = false;
  char heading_level_ = '1';
  std::vector<bool> list_ordered_;
  std::size_t image_depth_ = 0;
  std::vector<std::string> image_titles_;
  std::vector<Alignment> alignments_;
  std::size_t cell_index_ = 0;
  std::unordered_map<std::string, std::size_t> footnote_numbers_;
};

/// Parses `text` with `options` and returns its HTML.
std::string to_html(std::string_view text, const Options& options);

}  // namespace quillo::markdown
