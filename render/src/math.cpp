#include "quillo/render/render.hpp"

#include "code_map.hpp"
#include "quillo/text/escape.hpp"

#include <cstring>

namespace quillo::render {
namespace {

constexpr std::string_view kPlaceholder = "MATH_PLACEHOLDER_";

// A placeholder directly followed by a digit in the source (`$x$1`) would read as a
// different passage's placeholder ("…_1" + "1" = "…_11"). A private-use character
// between them keeps the two apart through parsing and highlighting; restoring
// removes it together with the placeholder.
constexpr std::string_view kDigitGuard = "\xEE\x80\x80";  // U+E000
constexpr std::string_view kEncodedDigitGuard = "%EE%80%80";

// Placeholders spelled inside a passage's own TeX are expanded again, as plain
// replacement would do; past this depth, or once the result outgrows the budget,
// they stay as text, so a chain of self-referring passages cannot explode.
constexpr int kMaxNestedExpansion = 8;
constexpr std::size_t kExpansionBudgetFactor = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The TeX goes into the attribute and, escaped as text, into the element: a math pass
// that reads either gets the TeX back, and no TeX can open an element of its own.
void append_markup(std::string& out, const MathPassage& passage) {
  out += passage.display ? R"(<div class="math-block" data-math=")" : R"(<span class="math-inline" data-math=")";
  text::append_double_quoted_attribute(out, passage.tex);
  out += "\">";
  text::append_html_text(out, passage.tex);
  out += passage.display ? "</div>" : "</span>";
}

// A passage whose placeholder stands inside a tag (a link destination, a raw HTML
// attribute) goes back as it was written, dollar signs included, escaped for an
// attribute: markup there would end the attribute and the tag.
void append_as_written(std::string& out, const MathPassage& passage) {
  const std::string_view dollars = passage.display ? "$$" : "$";
  out += dollars;
  text::append_html_attribute(out, passage.tex);
  out += dollars;
}

// Whether the text after `segment` lies inside a tag, given whether it began inside one.
// Text content and attribute values that the writer escaped hold no `<` or `>`.
bool inside_tag_after(std::string_view segment, bool inside) {
  const std::size_t last = segment.find_last_of("<>");
  return last == std::string_view::npos ? inside : segment[last] == '<';
}

class Restorer {
 public:
  Restorer(const std::vector<MathPassage>& passages, std::size_t budget) : passages_(passages), budget_(budget) {}

  // Replaces placeholders of passages below `limit` in `text`. Each match takes the
  // highest-numbered passage its digits spell, as highest-first replacement does.
  void scan(std::string_view text, std::size_t limit, int depth, std::string& out) {
    std::size_t copied = 0;
    bool inside_tag = false;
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
      const std::string_view before = text.substr(copied, at - copied);
      out.append(before);
      inside_tag = inside_tag_after(before, inside_tag);
      const MathPassage& passage = passages_[best];
      copied = best_end;
      if (inside_tag) {
        append_as_written(out, passage);
        // A link destination carries the digit guard percent-encoded.
        if (text.substr(copied).starts_with(kEncodedDigitGuard)) copied += kEncodedDigitGuard.size();
      } else if (depth < kMaxNestedExpansion && out.size() < budget_ &&
                 passage.tex.find(kPlaceholder) != std::string::npos) {
        std::string markup;
        append_markup(markup, passage);
        scan(markup, best, depth + 1, out);
      } else {
        append_markup(out, passage);
      }
      if (text.substr(copied).starts_with(kDigitGuard)) copied += kDigitGuard.size();
      at = copied - 1;
    }
    out.append(text.substr(copied));
  }

 private:
  const std::vector<MathPassage>& passages_;
  std::size_t budget_;
};

// Cuts math passages out of the prose of a source and copies its code unchanged. Code
// blocks are copied whole; a code span that holds a dollar sign is copied whole; and a
// passage that a code span would cross, starting inside it and ending after it, is not
// taken, so its dollar signs stay with the code. Everything else follows the passage
// rules as they always were.
class MathScanner {
 public:
  MathScanner(std::string_view source, std::vector<markdown::SourceRange> code_blocks, ExtractedMath& result)
      : source_(source), result_(result), code_(source, std::move(code_blocks)) {}

  void run() {
    std::size_t p = 0;
    for (const markdown::SourceRange& block : code_.blocks()) {
      if (block.begin < p) continue;
      scan_prose(p, block.begin);
      result_.text.append(source_.substr(block.begin, block.end - block.begin));
      p = block.end;
    }
    scan_prose(p, source_.size());
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::size_t find_byte(char byte, std::size_t from, std::size_t limit) const {
    if (from >= limit) return npos;
    const void* found = std::memchr(source_.data() + from, byte, limit - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - source_.data()) : npos;
  }

  void scan_prose(std::size_t p, std::size_t limit) {
    while (p < limit) {
      std::size_t dollar = find_byte('$', p, limit);
      if (dollar == npos) dollar = limit;
      if (const std::size_t after_span = end_of_span_holding(p, dollar); after_span != npos) {
        result_.text.append(source_.substr(p, after_span - p));
        p = after_span;
        continue;
      }
      result_.text.append(source_.substr(p, dollar - p));
      if (dollar == limit) return;
      p = take_dollar(dollar, limit);
    }
  }

  // The end of a code span that opens in [from, at) and holds `at`, or npos.
  std::size_t end_of_span_holding(std::size_t from, std::size_t at) const {
    for (std::size_t run = find_byte('`', from, at); run != npos; ) {
      const std::size_t end = code_.span_end(run);
      if (end != npos && end > at) return end;
      run = find_byte('`', end != npos ? end : code_.run_end(run), at);
    }
    return npos;
  }

  // True when a code span opens in [from, to) and ends after `to`.
  bool span_crosses(std::size_t from, std::size_t to) const { return end_of_span_holding(from, to) != npos; }

  // Reads the passage, if any, that opens with the dollar sign at `at`; returns where
  // the scan goes on.
  std::size_t take_dollar(std::size_t at, std::size_t limit) {
    if (at + 1 < limit && source_[at + 1] == '$') {
      const std::size_t close = next_double_dollar(at + 2);
      if (close != npos && close + 2 <= limit && !span_crosses(at + 2, close)) {
        add_passage(source_.substr(at + 2, close - at - 2), true, close + 2);
        return close + 2;
      }
    }
    const std::size_t close = find_byte('$', at + 1, limit);
    if (close != npos && close > at + 1 && find_byte('\n', at + 1, close) == npos && !span_crosses(at + 1, close)) {
      add_passage(source_.substr(at + 1, close - at - 1), false, close + 1);
      return close + 1;
    }
    result_.text += '$';
    return at + 1;
  }

  // The first "$$" at or after `from`. The scan only moves forward, so a result found
  // from an earlier start answers every later start up to it, and a failed search stays failed.
  std::size_t next_double_dollar(std::size_t from) {
    if (!(from >= double_from_ && (double_at_ == npos || from <= double_at_))) {
      double_from_ = from;
      double_at_ = source_.find("$$", from);
    }
    return double_at_;
  }

  void add_passage(std::string_view tex, bool display, std::size_t next) {
    const std::size_t index = result_.passages.size();
    result_.passages.push_back({std::string(tex), index, display});
    result_.text += kPlaceholder;
    result_.text += std::to_string(index);
    if (next < source_.size() && is_digit(source_[next])) result_.text += kDigitGuard;
  }

  std::string_view source_;
  ExtractedMath& result_;
  CodeMap code_;
  std::size_t double_from_ = npos;
  std::size_t double_at_ = npos;
};

}  // namespace

ExtractedMath extract_math(std::string_view source) {
  if (source.find('$') == std::string_view::npos) return ExtractedMath{std::string(source), {}};
  return extract_math(source, markdown::code_block_ranges(source, markdown::Options::everything()));
}

ExtractedMath extract_math(std::string_view source, std::vector<markdown::SourceRange> code_blocks) {
  ExtractedMath result;
  result.text.reserve(source.size());
  MathScanner(source, std::move(code_blocks), result).run();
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
