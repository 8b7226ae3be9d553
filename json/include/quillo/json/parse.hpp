#pragma once
/// Reads one JSON text that came from outside the process: a request line, an editor
/// reply, a figure payload.
///
///   auto value = quillo::json::parse(R"({"id":1,"method":"ping"})");
///   if (!value) report(value.error());  // "parse error at line 1, column 7: ..."
///
/// Reading takes time linear in the size of the text, whatever its shape, and refuses
/// values nested `kMaxDepth` levels deep or more before building anything that deep.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillo::json {

/// Arrays and objects nested this deep are refused: deep enough for any real message,
/// shallow enough that copying, writing and destroying a value (all recursive) never
/// threaten the stack.
inline constexpr int kMaxDepth = 128;

/// The value of `text`, which must hold exactly one JSON value with only JSON white
/// space around it. On failure, a description of the first fault naming its line and
/// column (bytes, from 1); input it quotes is cut to a short, marked excerpt.
std::expected<nlohmann::json, std::string> parse(std::string_view text);

/// A value together with the exact text of every top-level member whose value is an
/// integer too wide for 64 bits, which the value itself holds only as the nearest double.
struct ParsedJson {
  nlohmann::json value;
  std::map<std::string, std::string, std::less<>> wide_integer_members;  ///< member name -> its digits as written
};

/// `parse`, also keeping the text of wide integers in the top-level object, so that a
/// number can be written back exactly as it was sent.
std::expected<ParsedJson, std::string> parse_keeping_wide_integers(std::string_view text);

}  // namespace quillo::json
