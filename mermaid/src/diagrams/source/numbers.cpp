/*
 * Reads decimal numbers strictly from chart text and writes doubles the way JavaScript's
 * Number#toString prints them, so printed values match Mermaid's output.
 */
#include "numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillo::mermaid {

std::expected<double, std::string> read_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const bool negative = text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  // from_chars would also take "inf" and "nan", and strtod hex floats; a chart value is neither.
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.')) {
    return std::unexpected("expected a number");
  }
  double value = 0;
  // The text is parsed with its minus sign. The leading '+' had to be removed first because
  // from_chars does not accept it.
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size() || (status != std::errc() && status != std::errc::result_out_of_range)) {
    return std::unexpected("expected a number");
  }
  // Out-of-range results are rejected, so "1e999" fails with "number out of range".
  if (status == std::errc::result_out_of_range || !std::isfinite(value)) {
    return std::unexpected("number out of range");
  }
  return value;
}

std::string js_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";
  char buffer[400];
  const double magnitude = std::abs(value);
  // JavaScript switches to exponent form at 1e21 and above, and below 1e-6. Calling to_chars with
  // a format but no precision gives the shortest digits that read back as the same double.
  const auto format = magnitude >= 1e21 || magnitude < 1e-6 ? std::chars_format::scientific : std::chars_format::fixed;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  std::string text(buffer, result.ptr);
  // JavaScript writes exponents without padding: "1e+21", "5e-7".
  if (const std::size_t e = text.find('e'); e != std::string::npos) {
    // The sign always sits right after the 'e', so digits starts at the exponent's first digit.
    // Leading zeros there are removed but at least one digit stays, so "5e-07" becomes "5e-7".
    const std::size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return text;
}

}  // namespace quillo::mermaid
