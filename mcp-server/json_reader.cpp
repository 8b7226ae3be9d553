#include "json_reader.hpp"

namespace quillo {
namespace {

struct DepthExceeded {};

// The byte offset of the first bracket that opens level `kMaxJsonDepth`; strings are skipped.
std::size_t offset_of_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth >= kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

std::string line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') { ++line; column = 1; } else { ++column; }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann prefixes every message with "[json.exception.parse_error.NNN] ", which
// tells a client nothing.
std::string without_exception_tag(std::string message) {
  if (message.starts_with("[json.exception.")) {
    if (auto close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
  }
  return message;
}

}  // namespace

std::expected<Json, std::string> parse_json_text(std::string_view text) {
  // The callback sees the number of enclosing containers; throwing stops the parse
  // at the first too-deep bracket, before anything deeper is built.
  auto limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth - 1) {
      throw DepthExceeded{};
    }
    return true;
  };
  try {
    return Json::parse(text, limit_depth);
  } catch (const DepthExceeded&) {
    return std::unexpected("recursion limit exceeded at " +
                           line_and_column(text, offset_of_too_deep(text)));
  } catch (const Json::exception& error) {
    return std::unexpected(without_exception_tag(error.what()));
  }
}

}  // namespace quillo
