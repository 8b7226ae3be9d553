#pragma once
// Mermaid fences drawn as pictures that carry their own source.

#include <expected>
#include <string>
#include <string_view>

#include "pictures.hpp"

namespace quillo::docx {

/// `source` drawn by the in-process renderer to a PNG that carries the figure payload (the
/// source, a fresh version-4 UUID and the source's SHA-256), the same payload as
/// `mermaid_to_png` writes, so a picture saved out of the document gives its source back.
/// Errors are the renderer's message ("line 3, column 9: ...").
std::expected<Picture, std::string> draw_diagram(std::string_view source);

}  // namespace quillo::docx
