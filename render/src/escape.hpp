#pragma once
// The attribute escaping shared by the math and Mermaid wrappers.

#include <string>
#include <string_view>

namespace quillo::render {

/// Appends `text` to `out` with `&`, `"`, `<` and `>` escaped; apostrophes are left alone.
inline void append_attribute_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

}  // namespace quillo::render
