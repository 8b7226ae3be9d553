/*
 * Builds SVG markup as a stream. A stack of open tag names plus a flag tracks whether the current
 * start tag is still open for attributes. `start` pushes a tag, content closes the start tag,
 * `end` pops a tag (self-closing if nothing was written inside), and `finish` closes whatever
 * remains. Attributes must follow `start` before any content. The static helpers format numbers
 * and point lists the same way.
 */
#include "svg_writer.hpp"

#include "quillo/text/escape.hpp"

#include <charconv>
#include <cmath>

namespace quillo::mermaid {

// Attribute values and text content share the same HTML attribute escaping.
void append_escaped(std::string& out, std::string_view text) { text::append_html_attribute(out, text); }

void SvgWriter::append_number(std::string& out, double value) {
  // NaN and infinities are written as 0.
  if (!std::isfinite(value)) value = 0;
  // Beyond 1e15 a double holds no hundredths, and scaling by 100 could overflow.
  if (std::fabs(value) < 1e15) value = std::round(value * 100) / 100;
  // -0.0 compares equal to 0, so this assignment replaces it with +0.
  if (value == 0) value = 0;  // no "-0"
  char buffer[320];  // room for the largest double in fixed notation with two decimals
  // The number is written in fixed notation with two decimals and then trimmed. For example, 3.1
  // becomes "3.10", then "3.1"; 5 becomes "5.00", then "5".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string_view digits(buffer, std::size_t(result.ptr - buffer));
  while (digits.back() == '0') digits.remove_suffix(1);
  if (digits.back() == '.') digits.remove_suffix(1);
  out += digits;
}

std::string SvgWriter::bezier_path(const BezierPath& path) {
  std::string d;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The first point starts the path with M, the second opens a C, and the rest are separated by
    // spaces. Four points give "M0,0C1,1 2,2 3,3".
    d += i == 0 ? "M" : i == 1 ? "C" : " ";
    append_number(d, path[i].x);
    d += ',';
    append_number(d, path[i].y);
  }
  return d;
}

std::string SvgWriter::points(const std::vector<Point>& points) {
  std::string list;
  for (const Point& p : points) {
    if (!list.empty()) list += ' ';
    append_number(list, p.x);
    list += ',';
    append_number(list, p.y);
  }
  return list;
}

void SvgWriter::close_start_tag() {
  // The start tag stays open so that attributes can still be added; any content or child element
  // closes it first.
  if (in_start_tag_) {
    out_ += '>';
    in_start_tag_ = false;
  }
}

SvgWriter& SvgWriter::start(std::string_view tag) {
  close_start_tag();
  out_ += '<';
  out_ += tag;
  open_.emplace_back(tag);
  in_start_tag_ = true;
  return *this;
}

// The attribute is appended straight to the output, so it belongs to the tag only while that start
// tag is still open.
SvgWriter& SvgWriter::attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  append_escaped(out_, value);
  out_ += '"';
  return *this;
}

SvgWriter& SvgWriter::attr(std::string_view name, double value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  append_number(out_, value);
  out_ += '"';
  return *this;
}

SvgWriter& SvgWriter::text(std::string_view content) {
  close_start_tag();
  append_escaped(out_, content);
  return *this;
}

SvgWriter& SvgWriter::end() {
  // Extra `end` calls with nothing open are ignored.
  if (open_.empty()) return *this;
  // An element with no content becomes self-closing.
  if (in_start_tag_) {
    out_ += "/>";
    in_start_tag_ = false;
  } else {
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
  }
  open_.pop_back();
  return *this;
}

std::string SvgWriter::finish() {
  while (!open_.empty()) end();
  // The buffer is moved out, so the writer is not reused after `finish`.
  return std::move(out_);
}

}  // namespace quillo::mermaid
