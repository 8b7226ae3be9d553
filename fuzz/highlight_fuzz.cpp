// The highlighter on a few grammars of different make: the first byte picks the
// language, the rest is the code block.
#include "quillo/highlight/highlight.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view kLanguages[] = {"json", "python", "cpp", "markdown", "html", "javascript", "rust", "shellscript"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view language = kLanguages[data[0] % std::size(kLanguages)];
  const std::string_view code(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)quillo::highlight::highlight_code_block(language, code);
  return 0;
}
