#include "quillo/render/render.hpp"

#include "escape.hpp"

#include <cstring>

namespace quillo::render {
namespace {

constexpr std::string_view kPlaceholder = "MATH_PLACEHOLDER_";

// A placeholder directly followed by a digit in the source (`$x$1`) would read as a
// different passage's placeholder ("…_1" + "1" = "…_11"). A private-use character
// between them keeps the two apart through parsing and highlighting; restoring
// removes it together with the placeholder.
constexpr std::string_view kDigitGuard = "\xEE\x80\x80";  // U+E000

// Placeholders spelled inside a passage's own TeX are expanded again, as plain
// replacement would do; past this depth, or once the result outgrows the budget,
// they stay as text, so a chain of self-referring passages cannot explode.
constexpr int kMaxNestedExpansion = 8;
constexpr std::size_t kExpansionBudgetFactor = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_markup(std::string& out, const MathPassage& passage) {
  out += passage.display ? R"(<div class="math-block" data-math=")" : R"(<span class="math-inline" data-math=")";
  append_attribute_escaped(out, passage.tex);
  out += "\">";
  out += passage.tex;
  out += passage.display ? "</div>" : "</span>";
}

class Restorer {
 public:
  Restorer(const std::vector<MathPassage>& passages, std::size_t budget) : passages_(passages), budget_(budget) {}

  // Replaces placeholders of passages below `limit` in `text`. Each match takes the
  // highest-numbered passage its digits spell, as highest-first replacement does.
  void scan(std::string_view text, std::size_t limit, int depth, std::string& out) {
    std::size_t copied = 0;
    for (std::size_t at = text.find(kPlaceholder); at != std::string_view::npos;
         at = text.find(kPlaceholder, at + 1)) {
      const std::size_t digits = at + kPlaceholder.size();
      std::size_t end = digits;
      while (end < text.size() && is_digit(text[end])) ++end;
      std::size_t best_end = 0, best = 0;
      bool found = false;
      // Leading zeros never spell a placeholder, except "0" itself.
      std::size_t value = 0;
      for (std::size_t i = digits; i < end && (i == digits || text[digits] != '0'); ++i) {
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
        if (value >= limit) break;
        best = value;
        best_end = i + 1;
        found = true;
      }
      if (!found) continue;
      out.append(text.substr(copied, at - copied));
      const MathPassage& passage = passages_[best];
      if (depth < kMaxNestedExpansion && out.size() < budget_ && passage.tex.find(kPlaceholder) != std::string::npos) {
        std::string markup;
        append_markup(markup, passage);
        scan(markup, best, depth + 1, out);
      } else {
        append_markup(out, passage);
      }
      copied = best_end;
      if (text.substr(copied).starts_with(kDigitGuard)) copied += kDigitGuard.size();
      at = copied - 1;
    }
    out.append(text.substr(copied));
  }

 private:
  const std::vector<MathPassage>& passages_;
  std::size_t budget_;
};

}  // namespace

ExtractedMath extract_math(std::string_view source) {
  ExtractedMath result;
  result.text.reserve(source.size());
  // Once a search for a closing "$$" from some point fails, every later one fails too.
  std::size_t no_double_from = std::string_view::npos;
  std::size_t p = 0;
  auto add_passage = [&](std::string_view tex, bool display, std::size_t next) {
    const std::size_t index = result.passages.size();
    result.passages.push_back({std::string(tex), index, display});
    result.text += kPlaceholder;
    result.text += std::to_string(index);
    if (next < source.size() && is_digit(source[next])) result.text += kDigitGuard;
  };
  while (p < source.size()) {
    const char* dollar = static_cast<const char*>(std::memchr(source.data() + p, '$', source.size() - p));
    if (dollar == nullptr) {
      result.text.append(source.substr(p));
      break;
    }
    const std::size_t at = static_cast<std::size_t>(dollar - source.data());
    result.text.append(source.substr(p, at - p));
    p = at;
    if (p + 1 < source.size() && source[p + 1] == '$' && (no_double_from == std::string_view::npos || p + 2 < no_double_from)) {
      const std::size_t close = source.find("$$", p + 2);
      if (close != std::string_view::npos) {
        add_passage(source.substr(p + 2, close - p - 2), true, close + 2);
        p = close + 2;
        continue;
      }
      no_double_from = p + 2;
    }
    const std::size_t close = source.find('$', p + 1);
    if (close != std::string_view::npos && close > p + 1 &&
        source.substr(p + 1, close - p - 1).find('\n') == std::string_view::npos) {
      add_passage(source.substr(p + 1, close - p - 1), false, close + 1);
      p = close + 1;
      continue;
    }
    result.text += '$';
    ++p;
  }
  return result;
}

std::string restore_math(std::string_view body, const std::vector<MathPassage>& passages) {
  std::string out;
  if (passages.empty()) return std::string(body);
  std::size_t tex_bytes = 0;
  for (const auto& passage : passages) tex_bytes += passage.tex.size();
  out.reserve(body.size() + 3 * tex_bytes);
  Restorer restorer(passages, kExpansionBudgetFactor * (body.size() + 2 * tex_bytes) + (1u << 20));
  restorer.scan(body, passages.size(), 0, out);
  return out;
}

}  // namespace quillo::render
