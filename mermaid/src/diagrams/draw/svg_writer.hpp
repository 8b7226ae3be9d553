#pragma once
// Builds SVG text. Every attribute value and text node goes through escaping here; numbers are
// written with std::to_chars, never through the locale.

#include <string>
#include <string_view>
#include <vector>

#include "../layout/geometry.hpp"

namespace quillo::mermaid {

class SvgWriter {
 public:
  /// Opens `<tag`; attributes may follow until content or end().
  SvgWriter& start(std::string_view tag);
  SvgWriter& attr(std::string_view name, std::string_view value);
  SvgWriter& attr(std::string_view name, const char* value) { return attr(name, std::string_view(value)); }
  SvgWriter& attr(std::string_view name, double value);
  /// Escaped character data inside the innermost open element.
  SvgWriter& text(std::string_view content);
  /// Closes the innermost open element.
  SvgWriter& end();
  /// The document; every element still open is closed.
  std::string finish();

  /// Appends `value` with at most two decimals and no trailing zeros.
  static void append_number(std::string& out, double value);
  /// An SVG path "d" for a cubic Bezier path.
  static std::string bezier_path(const BezierPath& path);
  /// An SVG "points" list.
  static std::string points(const std::vector<Point>& points);

 private:
  void close_start_tag();
  std::string out_;
  std::vector<std::string> open_;
  bool in_start_tag_ = false;
};

/// `text` with &, <, >, " and ' replaced by entity references.
void append_escaped(std::string& out, std::string_view text);

}  // namespace quillo::mermaid
