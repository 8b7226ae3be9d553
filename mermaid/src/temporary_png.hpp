#pragma once
// The temporary file names render_png passes its PNG through, exposed for tests.

#include <cstdint>
#include <string>

namespace quillo::mermaid {

/// "<temp dir>/quillo-mermaid-render-<pid>-<n>.png".
std::string temporary_png_path(std::uint64_t n);

/// The counter value the next render will take, without taking it.
std::uint64_t peek_temporary_counter();

}  // namespace quillo::mermaid
