#include "quillo/render/render.hpp"

#include "quillo/text/escape.hpp"

#include <algorithm>

namespace quillo::render {
namespace {

constexpr std::string_view kMarker = "language-mermaid";
constexpr std::string_view kPreOpen = "<pre";
constexpr std::string_view kPreClose = "</pre>";
constexpr std::string_view kCodeTag = R"(<code class="language-mermaid">)";
constexpr std::string_view kBlockEnd = "</code></pre>";

// Where the candidate that starts at one "<pre" leads: its code tag and whether a
// "</pre>" closes an element before that tag. Kept per "<pre", because many markers
// inside one highlighted block all lead back to the same "<pre".
struct Candidate {
  std::size_t pre = std::string_view::npos;
  std::size_t code_tag = std::string_view::npos;  // npos: no '>' or no code tag after it
  bool closes_before_code = false;
};

// Forward searches for one needle from ever-later starts. A result found from one
// start answers every later start up to it, so hostile bodies (thousands of "<pre"
// without a closing tag) cost one pass per needle instead of one per candidate.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
  std::size_t find(std::size_t from) {
    if (!(from >= from_ && from <= found_)) {
      from_ = from;
      found_ = text_.find(needle_, from);
    }
    return found_;
  }

 private:
  std::string_view text_, needle_;
  std::size_t from_ = std::string_view::npos;
  std::size_t found_ = std::string_view::npos;
};

}  // namespace

std::string wrap_mermaid_blocks(std::string_view body) {
  std::string out;
  if (body.find(kMarker) == std::string_view::npos) return std::string(body);
  out.reserve(body.size());

  std::size_t rest = 0;     // start of the unprocessed text
  std::size_t search = 0;   // where the next marker search starts
  std::size_t scanned = 0;  // "<pre" and "</pre>" are known up to here
  std::size_t last_pre = std::string_view::npos, last_close = std::string_view::npos;
  Candidate candidate;
  ForwardFinder tag_ends(body, ">"), code_tags(body, kCodeTag), closes(body, kPreClose);

  while (true) {
    const std::size_t marker = body.find(kMarker, search);
    if (marker == std::string_view::npos) break;

    // Track the last "<pre" and "</pre>" of the unprocessed text before the marker,
    // scanning each byte once however many markers there are.
    for (std::size_t at = body.find('<', scanned); at < marker; at = body.find('<', at + 1)) {
      const std::string_view tail = body.substr(at, marker - at);
      if (tail.starts_with(kPreOpen)) last_pre = at;
      else if (tail.starts_with(kPreClose)) last_close = at;
    }
    scanned = marker;

    const bool has_pre = last_pre != std::string_view::npos;
    if (!has_pre || (last_close != std::string_view::npos && last_close > last_pre)) {
      search = marker + kMarker.size();
      continue;
    }

    if (candidate.pre != last_pre) {
      candidate = Candidate{last_pre};
      const std::size_t tag_end = tag_ends.find(last_pre);
      if (tag_end != std::string_view::npos) candidate.code_tag = code_tags.find(tag_end + 1);
      if (candidate.code_tag != std::string_view::npos) {
        const std::size_t close = closes.find(last_pre);
        candidate.closes_before_code = close < candidate.code_tag;
      }
    }
    if (candidate.code_tag == std::string_view::npos) break;
    // A code tag past a closed element belongs to a later block: this candidate is
    // some other <pre> that mentions the marker. Leave it and search on.
    if (candidate.closes_before_code) {
      search = marker + kMarker.size();
      continue;
    }
    const std::size_t text_start = candidate.code_tag + kCodeTag.size();
    const std::size_t text_end = body.find(kBlockEnd, text_start);
    if (text_end == std::string_view::npos) break;

    const std::string_view diagram = body.substr(text_start, text_end - text_start);
    out.append(body.substr(rest, last_pre - rest));
    out += R"(<div class="mermaid" data-source=")";
    text::append_double_quoted_attribute(out, diagram);
    out += "\">";
    out += diagram;
    out += "</div>";

    rest = search = scanned = text_end + kBlockEnd.size();
    last_pre = last_close = std::string_view::npos;
  }
  out.append(body.substr(rest));
  return out;
}

}  // namespace quillo::render
