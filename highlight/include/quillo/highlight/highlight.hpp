#pragma once
/// Syntax highlighting of code blocks with TextMate grammars and themes.
///
///   std::string html = quillo::highlight::highlight_code_block("rust", "fn main() {}\n");
///   // <pre class="code-block"><code class="language-rust"><span style="...">fn</span>...
///
/// The built-in grammars and themes are compiled into the binary. They are the only
/// process-wide state of this library: `HighlightResources::get()` loads their index once,
/// on first use, behind a guard; each grammar is compiled the first time a block needs it.
/// Besides, each thread keeps the tokenizers of the last 16 grammar and colour pairs its
/// code blocks used, so their scope-to-colour matches carry over from block to block.
/// Everything here may be called from several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::highlight {

/// Which colours code is drawn in: "InspiredGitHub" for light pages, GitHub's dark theme
/// ("github-dark-default" of tm-themes) for dark ones.
enum class CodeColors { Light, Dark };

/// The HTML of one code block. `language` is the fence's whole info string (absent for
/// indented blocks and bare fences); exactly "mermaid" writes the escaped text for the
/// Mermaid pass, anything else is highlighted line by line with the colours of `colors`
/// as inline styles. The syntax is the one the whole info string names, else the one its
/// first word names (`python title="a.py"`, `js {1,3}`, `rust,ignore`), else plain text.
/// The info string is written, escaped, as the class `language-<info>`. Never fails.
std::string highlight_code_block(std::optional<std::string_view> language, std::string_view code,
                                 CodeColors colors = CodeColors::Light);

/// `highlight_code_block`, appended to `html` (the renderer's one output buffer).
void append_code_block(std::string& html, std::optional<std::string_view> language, std::string_view code,
                       CodeColors colors = CodeColors::Light);

/// The first word of an info string: up to the first white space, comma or `{`.
std::string_view info_string_first_word(std::string_view info);

/// An sRGB colour with alpha.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

/// Font style bits of a `Style`.
enum FontStyle : std::uint8_t {
  kItalic = 1,
  kBold = 2,
  kUnderline = 4,
  kStrikethrough = 8,
};

/// How one run of text is drawn.
struct Style {
  Color foreground;
  Color background;
  std::uint8_t font_style = 0;  ///< `FontStyle` bits
  friend bool operator==(const Style&, const Style&) = default;
};

/// A piece of one line drawn in one style; `text` points into the line that was highlighted.
struct StyledRun {
  Style style;
  std::string_view text;
};

/// One token of a line: its byte range within the line and its scopes, outermost first.
struct ScopedToken {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string> scopes;
};

class Syntax;
class Theme;
class Tokenizer;

/// The built-in syntax set (grammars whose patterns expect each line to end with its LF)
/// and theme set, shared read-only by every caller for the life of the process.
class HighlightResources {
 public:
  /// The process-wide resources, loaded by the first caller while later callers wait.
  /// A build without a "Plain Text" syntax or without a theme stops the process.
  static const HighlightResources& get();

  /// The syntax for a code fence's language, ASCII case ignored: first one whose grammar
  /// name, aliases or our extras hold `token`, then one whose display name equals it,
  /// then one whose unambiguous file types hold it; each search from the last syntax of
  /// the set to the first. nullptr when nothing matches.
  const Syntax* find_syntax_by_token(std::string_view token) const;

  /// The syntax that gives every line the default colour; always present.
  const Syntax& plain_text() const;

  /// The theme called `name`, or nullptr.
  const Theme* find_theme(std::string_view name) const;

  /// The code theme for `colors` ("InspiredGitHub" or "github-dark-default"); the first
  /// theme in name order, or the light one for dark pages, when the set lacks it.
  const Theme& code_theme(CodeColors colors = CodeColors::Light) const;

  /// Names of the syntaxes in set order (for listings and tests).
  std::vector<std::string> syntax_names() const;

  ~HighlightResources();
  HighlightResources(const HighlightResources&) = delete;
  HighlightResources& operator=(const HighlightResources&) = delete;

  struct Data;

 private:
  HighlightResources();
  std::unique_ptr<Data> data_;
};

/// The name a syntax is listed under ("Python", "Plain Text").
std::string_view syntax_name(const Syntax& syntax);

/// The highlighting state of one code block: feed it the block's lines in order. Holds a
/// reference to `syntax` and `theme`, which must outlive it (the built-in ones always do).
class LineHighlighter {
 public:
  LineHighlighter(const Syntax& syntax, const Theme& theme);
  ~LineHighlighter();
  LineHighlighter(LineHighlighter&&) noexcept;
  LineHighlighter& operator=(LineHighlighter&&) noexcept;

  /// The styled runs of the next line of the block, which should end with its LF (the
  /// last line of a block may lack it). Runs cover the line exactly, in order, and point
  /// into `line`. A line the grammar cannot finish (a pattern that backtracks past its
  /// limit) keeps the styles found so far and writes its rest in the current style.
  std::vector<StyledRun> highlight_line(std::string_view line);

  /// The tokens and scopes of the next line (same state as `highlight_line`; use one or
  /// the other per block). The line's LF, if any, is not part of any token.
  std::vector<ScopedToken> tokenize_line(std::string_view line);

 private:
  std::unique_ptr<Tokenizer> tokenizer_;
  const Theme* theme_;
};

/// The HTML of one line's runs: a `<span style="...">` per change of style (a run of the
/// same style, or whitespace on the same background, continues the open span), text
/// escaped, no backgrounds, every span closed at the end. Empty for no runs. Fails only
/// when a run's text is not valid UTF-8.
std::optional<std::string> styled_line_to_html(const std::vector<StyledRun>& runs);

}  // namespace quillo::highlight
