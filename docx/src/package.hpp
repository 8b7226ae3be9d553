#pragma once
// The .docx container: the converted parts and the fixed ones zipped with libzip.

#include <expected>
#include <string>

#include "converter.hpp"

namespace quillo::docx {

/// The bytes of the whole package for `document`: content types, package and part
/// relationships, document, styles, numbering, footnotes, settings, core and app properties,
/// media. `created` is the creation time in W3CDTF ("2026-01-31T12:00:00Z"). Errors are
/// libzip's message.
std::expected<std::string, std::string> zip_package(const ConvertedDocument& document, const std::string& created);

}  // namespace quillo::docx
