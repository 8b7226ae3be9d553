// The Markdown parser with every extension on (footnotes under both rules, the second
// pass also with extended autolinks and the tag filter), its HTML writer, and the
// document model the analysis tools build from the same events.
#include "quillo/core/ast.hpp"
#include "quillo/markdown/html.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quillo::markdown::Options options = quillo::markdown::Options::everything();
  (void)quillo::markdown::to_html(text, options);
  options.old_footnotes = false;
  options.footnotes = true;
  options.autolink = options.tagfilter = true;
  (void)quillo::markdown::to_html(text, options);
  const quillo::core::Document document = quillo::core::parse_document(text);
  (void)quillo::core::mermaid_sources(document);
  (void)quillo::core::plain_text(document, document.roots());
  return 0;
}
