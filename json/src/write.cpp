#include "quillo/json/write.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace quillo::json {
namespace {

using Json = nlohmann::json;

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The escape of each ASCII byte, or empty when it stands for itself.
constexpr std::array<std::string_view, 128> kEscapes = [] {
  std::array<std::string_view, 128> escapes{};
  constexpr std::string_view kControl[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int c = 0; c < 32; ++c) escapes[c] = kControl[c];
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  return escapes;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each of the eight bytes of `word` (first byte lowest) that needs a
// look: a control character, `"`, `\`, or a byte of a multi-byte sequence. Bits above
// the lowest may be false alarms (a borrow runs upwards); the lowest is always right.
std::uint64_t bytes_to_look_at(std::uint64_t word) {
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return (word & kHighBits) | below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'));
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t sequence_length(const unsigned char* at, const unsigned char* end) {
  const unsigned char lead = at[0];
  const auto continuation = [&](std::size_t i) { return at + i < end && (at[i] & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && at[1] < 0xA0) return 0;   // overlong
    if (lead == 0xED && at[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && at[1] < 0x90) return 0;   // overlong
    if (lead == 0xF4 && at[1] >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Appends the escaped body of `text` (no quotation marks); false, with `out` partly
// written, at the first byte that is not well-formed UTF-8.
bool append_escaped_utf8(std::string& out, std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const auto* run = begin;  // start of the bytes not yet copied
  const auto* at = begin;
  while (at < end) {
    if (end - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
      const std::uint64_t look = bytes_to_look_at(word);
      if (look == 0) {
        at += 8;
        continue;
      }
      at += std::countr_zero(look) / 8;  // the bytes before it stand for themselves
    }
    const unsigned char c = *at;
    if (c < 0x80) {
      if (const std::string_view escape = kEscapes[c]; !escape.empty()) {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        out += escape;
        run = at + 1;
      }
      ++at;
      continue;
    }
    const std::size_t length = sequence_length(at, end);
    if (length == 0) return false;
    at += length;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  return true;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  if (append_escaped_utf8(out, text)) {
    out += '"';
    return;
  }
  // Invalid UTF-8 is rare; the library's own replacement rules are the reference.
  out.resize(start);
  out += dump_compact(Json(std::string(text)));
}

void append_compact(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: append_integer(out, value.get<Json::number_integer_t>()); return;
    case Json::value_t::number_unsigned: append_integer(out, value.get<Json::number_unsigned_t>()); return;
    case Json::value_t::string: append_string(out, value.get_ref<const Json::string_t&>()); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_compact(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_compact(out, member);
      }
      out += '}';
      return;
    }
    default:  // floating-point numbers (their shortest form is the library's), binary, discarded
      out += dump_compact(value);
      return;
  }
}

std::string write_compact(const Json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace quillo::json
