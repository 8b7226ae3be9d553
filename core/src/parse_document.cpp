/*
 * Runs the parser with tables, footnotes and strikethrough switched on and feeds each event to a
 * DocumentBuilder until the stream ends.
 */
#include "document_builder.hpp"
#include "quillo/core/ast.hpp"
#include "quillo/markdown/markdown.hpp"

namespace quillo::core {

Document parse_document(std::string_view markdown_text) {
  markdown::Options options;
  options.tables = true;
  options.footnotes = true;
  options.strikethrough = true;
  markdown::Parser parser(markdown_text, options);
  DocumentBuilder builder;
  while (auto event = parser.next()) builder.add(*event);
  return std::move(builder).finish();
}

}  // namespace quillo::core
