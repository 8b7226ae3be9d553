#include "quillo/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quillo::text {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `bytes` (not empty), or 0 when
// it is ill-formed; `valid_prefix` then counts the bytes of its maximal subpart (the lead
// byte and the continuation bytes that fitted). The second byte's range rules out
// overlongs (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
std::size_t sequence_length(std::string_view bytes, std::size_t& valid_prefix) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  valid_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80) return 0;
    valid_prefix = i + 1;
  }
  return length;
}

// The number of leading bytes of `bytes` below 0x80, read eight at a time.
std::size_t ascii_prefix(std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at += ascii_prefix(bytes.substr(at));
    if (at == bytes.size()) break;
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes.substr(at), valid_prefix);
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes.substr(at), valid_prefix);
    if (length != 0) {
      at += length;
      continue;
    }
    text.append(bytes.substr(run_start, at - run_start));
    text += kReplacementCharacter;
    at += valid_prefix;
    run_start = at;
  }
  text.append(bytes.substr(run_start));
  return text;
}

}  // namespace quillo::text
