#include "xml.hpp"

namespace quillo::docx {
namespace {

// The length of the run starting at `at` that needs no escaping or dropping. Stops at every
// markup character, every C0 control and every 0xEF lead byte (U+FFFE and U+FFFF start with it).
std::size_t plain_run(std::string_view text, std::size_t at, bool attribute) {
  std::size_t end = at;
  while (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    if (byte < 0x20 || byte == '&' || byte == '<' || byte == '>' || byte == 0xEF || (attribute && byte == '"')) break;
    ++end;
  }
  return end - at;
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run = plain_run(text, at, attribute);
    out.append(text.substr(at, run));
    at += run;
    if (at >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[at]);
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t':
      case '\n':
      case '\r':
        if (attribute) out += ' ';
        else out += static_cast<char>(byte);
        break;
      case 0xEF:
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF: not XML characters.
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE) {
          at += 3;
          continue;
        }
        out += text[at];
        break;
      default: break;  // other C0 controls are dropped
    }
    ++at;
  }
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) { append_escaped(out, text, false); }

void append_xml_attribute(std::string& out, std::string_view text) { append_escaped(out, text, true); }

}  // namespace quillo::docx
