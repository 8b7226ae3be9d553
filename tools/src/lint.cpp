#include "quillo/tools/lint.hpp"

#include "quillo/core/ast.hpp"
#include "quillo/core/whitespace.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace quillo::tools {
namespace {

// Byte classes for the word count: most bytes decide on their own; the lead bytes of
// the multi-byte White_Space characters need a look at what follows.
enum class ByteClass : std::uint8_t { Word, Space, MaybeSpace };

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (unsigned byte = 0x09; byte <= 0x0D; ++byte) classes[byte] = ByteClass::Space;
  classes[0x20] = ByteClass::Space;
  for (unsigned byte : {0xC2u, 0xE1u, 0xE2u, 0xE3u}) classes[byte] = ByteClass::MaybeSpace;
  return classes;
}();

// Languages are gathered as views into the document and copied only once each, after
// sorting: a long document repeats the same few languages thousands of times.
void add_code_block(const core::Node& node, LintReport& report, std::vector<std::string_view>& langs) {
  ++report.code_block_count;
  if (node.lang() == "mermaid") {
    report.has_mermaid = true;
  } else if (!node.lang().empty()) {
    langs.push_back(node.lang());
  }
}

}  // namespace

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t space = 0;
    switch (kByteClasses[static_cast<unsigned char>(text[pos])]) {
      case ByteClass::Word: break;
      case ByteClass::Space: space = 1; break;
      case ByteClass::MaybeSpace: space = core::whitespace_length(text, pos); break;
    }
    if (space > 0) {
      in_word = false;
      pos += space;
    } else {
      if (!in_word) ++words;
      in_word = true;
      ++pos;
    }
  }
  return words;
}

LintReport lint_markdown(std::string_view markdown) {
  LintReport report;
  report.word_count = count_words(markdown);
  report.has_math = markdown.find('$') != std::string_view::npos;

  const core::Document document = core::parse_document(markdown);
  std::vector<std::string_view> langs;
  core::walk_document(document, [&](const core::Node& node) {
    switch (node.kind) {
      case core::NodeKind::Heading:
        ++report.heading_count;
        report.max_heading_depth = std::max(report.max_heading_depth, node.level);
        break;
      case core::NodeKind::CodeBlock:
        add_code_block(node, report, langs);
        break;
      case core::NodeKind::Link:
        if (node.url().empty() || node.url() == "#") {
          report.broken_links.push_back({core::plain_text(document, document.children(node)), std::string(node.url())});
        }
        break;
      default:
        break;
    }
  });

  std::sort(langs.begin(), langs.end());
  langs.erase(std::unique(langs.begin(), langs.end()), langs.end());
  report.code_block_langs.assign(langs.begin(), langs.end());
  return report;
}

}  // namespace quillo::tools
