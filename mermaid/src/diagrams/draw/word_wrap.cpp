/*
 * Wraps a parsed label to a pixel width. `measure_wrapped` sends only the lines that overflow to a
 * `Wrapper`. The `Wrapper` splits each run into words at spaces and tries each word on the current
 * line, measuring the whole candidate line. If the candidate overflows, the wrapper flushes the
 * line and retries the word on an empty one. A word that overflows even an empty line goes to
 * `cut`, which binary-searches the longest prefix that fits and splits only on UTF-8 character
 * boundaries.
 */
#include "word_wrap.hpp"

#include <algorithm>

#include "theme.hpp"

namespace quillo::mermaid {
namespace {

double width_of(const TextLine& line, double font_size) {
  // An empty line measures 0 without calling the measurer.
  if (line.runs.empty()) return 0;
  return measure_label({line}, 0, font_size).width;
}

// `line` with `run` appended, merged into the last run when the styles match.
void append(TextLine& line, const TextRun& run) {
  if (!line.runs.empty()) {
    TextRun& last = line.runs.back();
    // Runs with identical styles merge, so words and the spaces between them build up one run.
    if (last.bold == run.bold && last.italic == run.italic && last.underline == run.underline) {
      last.text += run.text;
      return;
    }
  }
  line.runs.push_back(run);
}

// The byte length of the UTF-8 sequence starting at `at`, found by skipping continuation bytes;
// for example, "é" gives 2.
std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  std::size_t next = at + 1;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
  return next - at;
}

class Wrapper {
 public:
  Wrapper(double font_size, double width) : font_size_(font_size), width_(width) {}

  void wrap(const TextLine& source) {
    for (const TextRun& run : source.runs) {
      std::size_t start = 0;
      while (start < run.text.size()) {
        // Splits at single spaces. Repeated spaces yield empty words, which are skipped, and
        // collapse into one pending space.
        const std::size_t blank = run.text.find(' ', start);
        const std::size_t end = blank == std::string::npos ? run.text.size() : blank;
        if (end > start) word({run.text.substr(start, end - start), run.bold, run.italic, run.underline});
        // A space at the end of a run carries over to the first word of the next run.
        if (blank != std::string::npos) pending_space_ = true;
        start = end + 1;
      }
    }
    flush();
  }

  std::vector<TextLine> take() { return std::move(lines_); }

 private:
  void word(TextRun piece) {
    TextLine candidate = current_;
    // The joining space takes the next word's style and is dropped at the start of a line.
    if (!candidate.runs.empty() && pending_space_) append(candidate, {" ", piece.bold, piece.italic, piece.underline});
    append(candidate, piece);
    pending_space_ = false;
    // A word is accepted when it fits or when the line is empty; a lone word that is still too
    // wide goes to `cut`.
    if (current_.runs.empty() || width_of(candidate, font_size_) <= width_) {
      if (current_.runs.empty() && width_of(candidate, font_size_) > width_) return cut(std::move(piece));
      current_ = std::move(candidate);
      return;
    }
    // After the flush the line is empty, so the retry cannot flush again.
    flush();
    word(std::move(piece));
  }

  // A word wider than a line: as many characters as fit go on each line, found by halving.
  void cut(TextRun piece) {
    while (!piece.text.empty()) {
      std::size_t fits = utf8_length_at(piece.text, 0);
      // No glyph is narrower than a tenth of the font size, which bounds the search to a line's
      // worth of characters however long the word is.
      std::size_t high = 0;
      // This gives an upper bound of width ÷ (font ÷ 10) characters; for example, width 200 at
      // 20px allows 100.
      for (double room = width_ / (font_size_ / 10); high < piece.text.size() && room > 0; room -= 1) {
        high += utf8_length_at(piece.text, high);
      }
      std::size_t low = fits;
      while (low < high) {
        // The midpoint rounds up so `low` always advances, and then moves forward to a character
        // boundary.
        std::size_t middle = low + (high - low + 1) / 2;
        while (middle < piece.text.size() && (static_cast<unsigned char>(piece.text[middle]) & 0xC0) == 0x80) ++middle;
        TextRun head = piece;
        head.text.resize(middle);
        if (width_of(TextLine{{head}}, font_size_) <= width_) {
          low = middle;
        } else {
          // After a miss, `high` steps back to a character boundary but not below one character.
          high = middle - 1;
          while (high > fits && (static_cast<unsigned char>(piece.text[high]) & 0xC0) == 0x80) --high;
        }
      }
      // Each line takes at least one character, even if that character alone is wider than the
      // width.
      fits = std::max(fits, low);
      TextRun head = piece;
      head.text.resize(fits);
      piece.text.erase(0, fits);
      // `cut` runs only on an empty line, so replacing the runs loses nothing. The last piece
      // stays current so following words may join it.
      current_.runs = {head};
      if (!piece.text.empty()) flush();
    }
  }

  void flush() {
    if (current_.runs.empty()) return;
    lines_.push_back(std::move(current_));
    current_ = {};
  }

  double font_size_;
  double width_;
  bool pending_space_ = false;
  TextLine current_;
  std::vector<TextLine> lines_;
};

}  // namespace

Label measure_wrapped(std::string_view raw, LabelSyntax syntax, double font_size, double width) {
  std::vector<TextLine> wrapped;
  for (const TextLine& line : parse_label(raw, syntax)) {
    // A line is kept whole when it is empty, when the width is zero or negative, or when it
    // already fits.
    if (line.runs.empty() || width <= 0 || width_of(line, font_size) <= width) {
      wrapped.push_back(line);
      continue;
    }
    Wrapper wrapper(font_size, width);
    wrapper.wrap(line);
    for (TextLine& piece : wrapper.take()) wrapped.push_back(std::move(piece));
  }
  return measure_label(std::move(wrapped), 0, font_size);
}

}  // namespace quillo::mermaid
