#pragma once
/// UTF-8 validation and repair for text that may hold any bytes.
///
///   if (auto bad = quillo::text::first_invalid_utf8(bytes)) report(*bad);
///   std::string shown = quillo::text::decode_utf8_lossy(bytes);
///
/// Well-formed means the Unicode standard's definition: no overlong forms, no surrogates
/// (U+D800..U+DFFF), nothing past U+10FFFF, no truncated sequence.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::text {

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// The offset of the first byte where `bytes` stops being well-formed UTF-8, or nothing.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

/// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD (the Unicode
/// "substitution of maximal subparts" practice). Well-formed input comes back as is.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace quillo::text
