// quillo-highlight-pattern-facts <sources> <out table>
// Build step: reads the pattern texts cmake/pack-grammars.mjs lists for the packed
// grammars ("QPS1", then each text as u32 little-endian length and bytes) and writes the
// table of their facts that the highlighter embeds (see src/pattern_facts_table.hpp). Each
// text is kept as the scanners see it: with `\z` rewritten, and once per way of its `\A`
// and `\G` anchors; short ones are left out (`kShortestTabledPattern`).
#include "pattern_facts_table.hpp"
#include "rule.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace quillo::highlight::detail;

bool read_sources(const char* path, std::vector<std::string>& out) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) return false;
  if (bytes.substr(0, 4) != "QPS1") return false;
  std::size_t pos = 4;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) return false;
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(bytes[pos + i]);
    pos += 4;
    if (length > bytes.size() - pos) return false;
    out.push_back(bytes.substr(pos, length));
    pos += length;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillo-highlight-pattern-facts <sources> <out table>\n");
    return 2;
  }
  std::vector<std::string> sources;
  if (!read_sources(argv[1], sources)) {
    std::fprintf(stderr, "quillo-highlight-pattern-facts: %s is not a pattern list\n", argv[1]);
    return 1;
  }
  std::set<std::string> texts;
  for (const std::string& text : sources) {
    const RegexSource source(text, 0);
    for (bool allow_a : {false, true}) {
      for (bool allow_g : {false, true}) {
        std::string variant = source.with_anchors(allow_a, allow_g);
        if (variant.size() >= kShortestTabledPattern) texts.insert(std::move(variant));
      }
    }
  }
  std::vector<std::pair<std::string, KnownPatternFacts>> patterns;
  patterns.reserve(texts.size());
  for (const std::string& text : texts) {
    patterns.emplace_back(text, KnownPatternFacts{possible_first_bytes(text), read_pattern_facts(text)});
  }
  const std::string table = write_pattern_facts_table(std::move(patterns));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(table.data(), static_cast<std::streamsize>(table.size()));
  if (!out) {
    std::fprintf(stderr, "quillo-highlight-pattern-facts: could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
