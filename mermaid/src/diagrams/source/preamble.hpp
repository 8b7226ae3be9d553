#pragma once
// What comes before a diagram's body: front matter, %%{init}%% directives and %% comments.
// Reads the settings they carry and finds the line that names the diagram type.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {

struct DiagramConfig {
  std::string theme = "default";
  std::string look = "classic";  // "classic" or "handDrawn"; both are drawn classic
  std::string title;             // front matter `title`, drawn above the diagram
  std::string curve;             // `flowchart.curve`: how links bend; empty for the default
  bool mirror_actors = true;           // sequence: participants drawn again below the lifelines
  bool show_sequence_numbers = false;  // sequence: every message numbered, as with `autonumber`
  bool compact = false;                // gantt `displayMode: compact`: tasks share rows
  // Every setting of front matter `config` and of `%%{init}%%` directives by its dotted path
  // below them ("gitGraph.showBranches", "themeVariables.git0"), as written, for types that
  // read settings of their own.
  std::map<std::string, std::string, std::less<>> settings;
};

/// The setting at `path` of `config.settings`, or `fallback`.
std::string_view setting_or(const DiagramConfig& config, std::string_view path, std::string_view fallback);

/// The setting at `path` read as a number (a "px" suffix allowed), or `fallback` when it is
/// absent, not a number or outside [`low`, `high`].
double number_setting(const DiagramConfig& config, std::string_view path, double fallback, double low, double high);

struct Preamble {
  // The source with its line ends made "\n" when it had "\r\n" or "\r" ones (files saved on
  // Windows), shared so that moving the preamble never moves the text the views point into.
  std::shared_ptr<const std::string> normalized_text;
  std::vector<std::string_view> lines;  // every line of the source, without line ends
  std::size_t header_line = 0;          // index of the line that names the diagram type
  std::string_view keyword;             // the first word of that line
  DiagramConfig config;
};

// Mermaid itself refuses texts over 50,000 characters by default; we allow far more, but a
// bound keeps every later stage's cost predictable.
inline constexpr std::size_t kMaxSourceBytes = 1 << 20;

/// Splits `source` into lines and reads its preamble. A UTF-8 byte-order mark is skipped and
/// "\r\n" and "\r" end lines like "\n", as in Mermaid. Fails when the text is too large, is
/// not UTF-8, has an unclosed front matter block or names no diagram type at all.
std::expected<Preamble, ChainedError> read_preamble(std::string_view source);

/// True for a line that is a `%%` comment or directive (after leading blanks).
bool is_comment_line(std::string_view line);

}  // namespace quillo::mermaid
