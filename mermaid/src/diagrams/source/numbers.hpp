#pragma once
// Numbers as chart sources write them and as Mermaid prints them.

#include <expected>
#include <string>
#include <string_view>

namespace quillo::mermaid {

/// `text`, all of it, as a finite decimal number ("12", "-3.5", "+.5", "1e308"). Fails with
/// "expected a number" for anything else (including "NaN" and "Infinity") and with "number
/// out of range" for one beyond double precision ("1e999").
std::expected<double, std::string> read_number(std::string_view text);

/// `value` as JavaScript's Number#toString writes it ("11000", "0.5", "1e+21"), so values and
/// ticks read as Mermaid prints them.
std::string js_number(double value);

}  // namespace quillo::mermaid
