#pragma once
// Typed reads of the dotted settings that front matter and directives carry
// (`DiagramConfig::settings`), for the chart types that honour a few of them.

#include <optional>
#include <string>
#include <string_view>

#include "preamble.hpp"

namespace quillo::mermaid {

/// The setting at `path` ("xyChart.width") as a finite number ("900", "12.5px"); nullopt when
/// it is absent or not such a number.
std::optional<double> number_setting(const DiagramConfig& config, std::string_view path);

/// The setting at `path` as "true" or "false"; `fallback` when absent or anything else.
bool flag_setting(const DiagramConfig& config, std::string_view path, bool fallback);

/// The setting at `path` as written, or `fallback`.
std::string text_setting(const DiagramConfig& config, std::string_view path, std::string_view fallback = {});

/// The setting at `path` when it is a colour safe to put in an SVG attribute ("#ff0000",
/// "red", "rgb(1,2,3)"); `fallback` otherwise.
std::string colour_setting(const DiagramConfig& config, std::string_view path, std::string_view fallback);

}  // namespace quillo::mermaid
