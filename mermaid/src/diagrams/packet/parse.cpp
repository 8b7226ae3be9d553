// Packet syntax: `packet` or `packet-beta`, then `start-end: "label"`, `start: "label"` or
// `+bits: "label"` per line, in bit order; `title` and accessibility lines.
#include <charconv>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::packet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads fields in order; `next_bit_` holds the bit the next field must start at, and a `+n` field
// takes the next n bits from it.
class Parser : LineParser {
 public:
  using LineParser::LineParser;

  std::expected<Model, ChainedError> run() {
    model_.title = preamble_.config.title;
    expect_bare_header("expected nothing after the keyword");
    for_each_body_line([&](std::string_view line) { statement(line); });
    // The missing-field error is added only when nothing else failed, so a body whose field lines
    // were all wrong is not also told it has none.
    if (diagnostics_.empty() && model_.fields.empty()) {
      error(preamble_.header_line, preamble_.lines[preamble_.header_line], "expected at least one field 'start-end: \"label\"'");
    }
    return finish(std::move(model_));
  }

 private:
  void statement(std::string_view line) {
    // Accessibility lines are accepted and dropped.
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return;
    // A bare `title` gives an empty title, since `substr(5)` of it is empty.
    if (line.starts_with("title ") || line == "title") {
      model_.title = std::string(trim(line.substr(5)));
      return;
    }
    if (!is_digit(line.front()) && line.front() != '+') {
      return error(line_, line, "expected a field 'start-end: \"label\"', '+bits: \"label\"' or 'title'");
    }
    std::string_view rest = line;
    const bool relative = rest.front() == '+';
    if (relative) rest.remove_prefix(1);
    const auto first = number(rest);
    if (!first) return;
    std::uint64_t start = next_bit_, end = 0;
    if (relative) {
      // After a field ending at bit 7, `+4` gives bits 8–11; `+0` would end before it starts.
      if (*first == 0) return error(line_, line, "a field needs at least one bit");
      end = next_bit_ + *first - 1;
    } else {
      start = *first;
      // A lone number is a one-bit field.
      end = start;
      rest = trim(rest);
      if (rest.starts_with('-')) {
        rest = trim(rest.substr(1));
        const auto last = number(rest);
        if (!last) return;
        end = *last;
      }
    }
    rest = trim(rest);
    if (!rest.starts_with(':')) return error(line_, rest, "expected ':' and a quoted label");
    rest = trim(rest.substr(1));
    // The label must be the whole rest of the line with no quote inside: for `"a"b"` the second
    // quote is found at 2, not at the end, so it fails.
    if (rest.size() < 2 || rest.front() != '"' || rest.find('"', 1) != rest.size() - 1) {
      return error(line_, rest, "expected a quoted label");
    }
    const std::string label(rest.substr(1, rest.size() - 2));
    // Checked against `next_bit_` in this order: a reversed range, then overlap, then a gap, so
    // only one error is reported per line.
    if (end < start) return error(line_, line, "field '" + label + "' ends before it starts");
    if (start < next_bit_) {
      return error(line_, line, "field '" + label + "' overlaps the field before it, which ends at bit " +
                                    std::to_string(next_bit_ - 1));
    }
    if (start > next_bit_) {
      return error(line_, line, "field '" + label + "' leaves a gap: it should start at bit " + std::to_string(next_bit_));
    }
    // A `+n` field can end past `kMaxBits` even though `number` bounded n, so the end is checked
    // again.
    if (end >= kMaxBits) return limit(line_, line, errors::too_many("bits", kMaxBits));
    if (model_.fields.size() == kMaxFields) return limit(line_, line, errors::too_many("fields", kMaxFields));
    model_.fields.push_back({start, end, label});
    // Fields are contiguous, so the next must begin right after this one.
    next_bit_ = end + 1;
  }

  // Reads the digits at the front of `rest` and moves past them.
  std::optional<std::uint64_t> number(std::string_view& rest) {
    // Only the leading digits are handed to `from_chars`; a value that overflows 64 bits fails
    // with an error code and is reported as too many bits, the same as any value of `kMaxBits` or
    // more, and `rest` moves only on success.
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    if (digits == 0) {
      error(line_, rest, "expected a bit number");
      return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, status] = std::from_chars(rest.data(), rest.data() + digits, value);
    if (status != std::errc() || value >= kMaxBits) {
      limit(line_, rest, errors::too_many("bits", kMaxBits));
      return std::nullopt;
    }
    rest = rest.substr(digits);
    return value;
  }

  Model model_;
  std::uint64_t next_bit_ = 0;
};

}  // namespace

// A new parser per call, so the model and `next_bit_` always start empty.
std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::packet
