/*
 * Tests the public code-block highlighter, the syntax lookup and the HTML writer for styled runs.
 * Whole blocks are compared with exact expected HTML. Blocks are also compared with `lines_alone`,
 * which highlights one line at a time with a fresh `LineHighlighter`. This shows that no tokenizer
 * state leaks between blocks, between repeated calls or between threads. A parameterised suite
 * maps info-string tokens to grammar names, and the `StyledLineToHtml` tests build runs by hand to
 * pin down span merging, style order, alpha and escaping.
 */
#include "quillo/highlight/highlight.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

namespace quillo::highlight {
namespace {

// This is the light theme's plain-text span. Any unhighlighted line is expected to be wrapped in
// it.
constexpr const char* kDefault = "<span style=\"color:#323232;\">";

TEST(CodeBlock, MermaidIsEscapedAndNotHighlighted) {
  // The Mermaid output is only escaped: it has no style spans, and unlike the highlighted blocks
  // it has no newline after `</pre>`.
  EXPECT_EQ(highlight_code_block("mermaid", "a --> b & <c> \"q\"\n"),
            "<pre class=\"code-block\"><code class=\"language-mermaid\">a --&gt; b &amp; &lt;c&gt; \"q\"\n</code></pre>");
}

TEST(CodeBlock, OnlyTheExactMermaidInfoStringTakesTheMermaidPath) {
  // "Mermaid" finds the set's Mermaid grammar (names ignore case), and so does the first
  // word of "mermaid title": both are highlighted, not handed to the Mermaid pass.
  for (const char* info : {"Mermaid", "mermaid title"}) {
    std::string html = highlight_code_block(info, "graph\n");
    // The class keeps the info string exactly as written, including " title", while the
    // highlighting comes from the grammar.
    EXPECT_TRUE(html.starts_with("<pre class=\"code-block\"><code class=\"language-" + std::string(info) +
                                 "\"><span style="))
        << html;
    EXPECT_TRUE(html.ends_with("graph\n</span></code></pre>\n")) << html;
  }
}

TEST(CodeBlock, EmptyFencedBlock) {
  // Empty code gives no span at all, only the empty `<code>` with or without a language class.
  EXPECT_EQ(highlight_code_block("rust", ""), "<pre class=\"code-block\"><code class=\"language-rust\"></code></pre>\n");
  EXPECT_EQ(highlight_code_block(std::nullopt, ""), "<pre class=\"code-block\"><code></code></pre>\n");
}

TEST(CodeBlock, IndentedBlockHasNoClassAndPlainStyle) {
  EXPECT_EQ(highlight_code_block(std::nullopt, "x < 1\n"),
            std::string("<pre class=\"code-block\"><code>") + kDefault + "x &lt; 1\n</span></code></pre>\n");
}

// Each case is compared with the block of a plain info string, so only the first-word fallback is
// under test, not particular colours. The last case shows that an unknown first word falls back to
// plain text rather than to a later word.
TEST(CodeBlock, FirstWordIsTriedWhenTheWholeInfoStringNamesNothing) {
  struct Case {
    const char* info;
    const char* same_as;  // the info string that highlights alike
  };
  const Case cases[] = {
      {"json strict", "json"},
      {"python title=\"a.py\"", "python"},
      {"js {1,3}", "js"},
      {"js{1,3}", "js"},
      {"rust,ignore", "rust"},
      {"no-such-language python", "txt"},
  };
  const std::string code = "{\"a\": 1} # x\n";
  for (const auto& c : cases) {
    const std::string html = highlight_code_block(c.info, code);
    const std::string expected = highlight_code_block(c.same_as, code);
    // This cuts everything up to the end of the opening `<code ...>` tag, so the class attribute,
    // which keeps the full info string, does not take part in the comparison.
    auto lines = [](const std::string& block) { return block.substr(block.find('>', block.find("<code")) + 1); };
    EXPECT_EQ(lines(html), lines(expected)) << c.info;
  }
  EXPECT_EQ(info_string_first_word("rust,ignore"), "rust");
  EXPECT_EQ(info_string_first_word("python\ttitle"), "python");
  // The first word stops at a comma or a tab. A leading brace gives an empty word, so "{.python}"
  // names no grammar.
  EXPECT_EQ(info_string_first_word("{.python}"), "");
}

// Quotes and angle brackets must be escaped, or text such as the first case would close the
// `class` attribute and add an attribute of its own.
TEST(CodeBlock, InfoStringIsEscapedInTheClassAttribute) {
  struct Case {
    const char* info;
    const char* class_attribute;
  };
  const Case cases[] = {
      {"js\" onmouseover=\"x", R"(class="language-js&quot; onmouseover=&quot;x">)"},
      {"python title=\"a.py\"", R"(class="language-python title=&quot;a.py&quot;">)"},
      {"a'b<c>&d", R"(class="language-a&#39;b&lt;c&gt;&amp;d">)"},
  };
  for (const auto& c : cases) {
    const std::string html = highlight_code_block(c.info, "x\n");
    EXPECT_TRUE(html.starts_with(std::string("<pre class=\"code-block\"><code ") + c.class_attribute)) << html;
  }
}

TEST(CodeBlock, LookupIgnoresAsciiCaseButClassKeepsSpelling) {
  std::string upper = highlight_code_block("JSON", "{\"a\": 1}\n");
  std::string lower = highlight_code_block("json", "{\"a\": 1}\n");
  // Lookup folds ASCII case, but the class attribute keeps the writer's spelling, so only the
  // spans are compared.
  EXPECT_NE(upper.find("class=\"language-JSON\""), std::string::npos);
  EXPECT_EQ(upper.substr(upper.find("<span")), lower.substr(lower.find("<span")));
  EXPECT_NE(lower.find("#0086b3"), std::string::npos) << lower;  // the key is coloured
}

TEST(CodeBlock, HighlightsWithInspiredGitHubColours) {
  std::string html = highlight_code_block("python", "def f():\n    return 1  # done\n");
  // Trailing whitespace joins the span before it, as in "def " and "1  ". The comment span carries
  // the line's newline.
  EXPECT_EQ(html,
            "<pre class=\"code-block\"><code class=\"language-python\">"
            "<span style=\"font-weight:bold;color:#a71d5d;\">def </span>"
            "<span style=\"font-weight:bold;color:#323232;\">f</span>"
            "<span style=\"color:#323232;\">():\n</span>"
            "<span style=\"color:#323232;\">    </span>"
            "<span style=\"font-weight:bold;color:#a71d5d;\">return </span>"
            "<span style=\"color:#0086b3;\">1  </span>"
            "<span style=\"font-style:italic;color:#969896;\"># done\n</span>"
            "</code></pre>\n");
}

TEST(CodeBlock, LastLineWithoutNewlineAndCarriageReturnsStayInTheText) {
  // A CR stays inside its line's span, and a last line without LF still gets its own span.
  std::string html = highlight_code_block("txt", "a\r\nb");
  EXPECT_EQ(html, std::string("<pre class=\"code-block\"><code class=\"language-txt\">") + kDefault + "a\r\n</span>" +
                      kDefault + "b</span></code></pre>\n");
}

TEST(CodeBlock, InvalidUtf8LineFallsBackToEscapedText) {
  std::string html = highlight_code_block("python", "ok = 1\n\xff<\xfe\nx\n");
  // The invalid line appears raw except for escaping. The next line is highlighted again, which
  // shows the failure does not carry over.
  EXPECT_NE(html.find("\xff&lt;\xfe\n"), std::string::npos);
  EXPECT_NE(html.find("x\n</span>"), std::string::npos);
}

// The lines of a block as `LineHighlighter` and `styled_line_to_html` write them, with a
// highlighter of its own: what a block must look like whatever came before it.
std::string lines_alone(const char* language, std::string_view code, CodeColors colors) {
  const HighlightResources& resources = HighlightResources::get();
  LineHighlighter highlighter(*resources.find_syntax_by_token(language), resources.code_theme(colors));
  std::string html;
  for (std::size_t start = 0; start < code.size();) {
    // The end of a line is one past its LF, or the end of `code` for a last line without one. For
    // "a\nb", the first line is [0,2). For the second, `find` gives npos, and min(npos, 2) + 1 =
    // 3, so it is [2,3).
    const std::size_t end = std::min(code.find('\n', start), code.size() - 1) + 1;
    const std::string_view line = code.substr(start, end - start);
    // (the invalid line of the tests below holds nothing to escape)
    html += styled_line_to_html(highlighter.highlight_line(line)).value_or(std::string(line));
    start = end;
  }
  return html;
}

std::string block_lines(const std::string& block) {
  // Keeps what lies between the end of the opening `<code ...>` tag and the last `</code>`, which
  // drops the class and the trailing `</pre>`.
  const std::size_t open = block.find('>', block.find("<code")) + 1;
  return block.substr(open, block.rfind("</code>") - open);
}

TEST(CodeBlock, EachBlockStartsFreshAfterOneLeftOpen) {
  struct Case {
    const char* language;
    const char* left_open;  // ends inside a comment, string or nested rule
    const char* next;
  };
  const Case cases[] = {
      {"javascript", "const s = `template ${\n", "let x = 1; // one\n"},
      {"c", "/* a comment that goes on\n", "int x = 1;\n"},
      {"python", "s = \"\"\"docstring\n", "def f(): return 'x'\n"},
      {"shellscript", "cat <<EOF\nhere\n", "echo \"$HOME\" # done\nEOF\n"},
      {"html", "<script>\nlet a = '<b>';\n", "<p class=\"x\">text</p>\n"},
      {"markdown", "```js\nlet a\n", "# Title\n"},
  };
  for (const auto& c : cases) {
    for (const CodeColors colors : {CodeColors::Light, CodeColors::Dark}) {
      // The result of this call is thrown away. It only leaves a rule open in the shared
      // highlighter, and the next block must not inherit that state.
      highlight_code_block(c.language, c.left_open, colors);
      EXPECT_EQ(block_lines(highlight_code_block(c.language, c.next, colors)), lines_alone(c.language, c.next, colors))
          << c.language;
    }
  }
}

TEST(CodeBlock, BlocksEqualTheirLinesHighlightedOneByOne) {
  const std::string code = "fn main() {\r\n    let s = \"<&>\"; // 'q'\n\n\tx\xff\n}";
  for (const CodeColors colors : {CodeColors::Light, CodeColors::Dark}) {
    // The block is run twice per colour scheme, so a second call, made after the first has set
    // things up, must give the same lines.
    for (int repeat = 0; repeat < 2; ++repeat) {
      EXPECT_EQ(block_lines(highlight_code_block("rust", code, colors)), lines_alone("rust", code, colors));
    }
  }
}

TEST(CodeBlock, ConcurrentFirstCallsAllGetTheSameResult) {
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Four threads call at once, possibly before any resources are loaded. They must all agree,
    // and the test must not crash.
    threads.emplace_back([&results, i] { results[i] = highlight_code_block("rust", "fn main() { let x = 1; }\n"); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

struct LookupCase {
  const char* token;
  const char* syntax;
};

class SyntaxLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(SyntaxLookup, FindsTheGrammarPeopleMean) {
  // The lookup goes through the shared resources used by code blocks, so upper-case tokens and
  // tokens with symbols such as "c++" and "C#" are covered.
  const Syntax* syntax = HighlightResources::get().find_syntax_by_token(GetParam().token);
  ASSERT_NE(syntax, nullptr) << GetParam().token;
  EXPECT_EQ(syntax_name(*syntax), GetParam().syntax);
}

INSTANTIATE_TEST_SUITE_P(
    InfoStrings, SyntaxLookup,
    testing::Values(LookupCase{"js", "JavaScript"}, LookupCase{"javascript", "JavaScript"}, LookupCase{"jsx", "JSX"},
                    LookupCase{"ts", "TypeScript"}, LookupCase{"typescript", "TypeScript"}, LookupCase{"tsx", "TSX"},
                    LookupCase{"py", "Python"}, LookupCase{"python", "Python"}, LookupCase{"rs", "Rust"},
                    LookupCase{"rust", "Rust"}, LookupCase{"go", "Go"}, LookupCase{"c", "C"}, LookupCase{"h", "C"},
                    LookupCase{"cpp", "C++"}, LookupCase{"c++", "C++"}, LookupCase{"cc", "C++"},
                    LookupCase{"hpp", "C++"}, LookupCase{"cs", "C#"}, LookupCase{"csharp", "C#"},
                    LookupCase{"java", "Java"}, LookupCase{"kt", "Kotlin"}, LookupCase{"kotlin", "Kotlin"},
                    LookupCase{"swift", "Swift"}, LookupCase{"rb", "Ruby"}, LookupCase{"ruby", "Ruby"},
                    LookupCase{"php", "PHP"}, LookupCase{"sh", "Shell"}, LookupCase{"bash", "Shell"},
                    LookupCase{"shell", "Shell"}, LookupCase{"zsh", "Shell"}, LookupCase{"ps1", "PowerShell"},
                    LookupCase{"powershell", "PowerShell"}, LookupCase{"sql", "SQL"}, LookupCase{"json", "JSON"},
                    LookupCase{"jsonc", "JSON with Comments"}, LookupCase{"yaml", "YAML"}, LookupCase{"yml", "YAML"},
                    LookupCase{"toml", "TOML"}, LookupCase{"ini", "INI"}, LookupCase{"xml", "XML"},
                    LookupCase{"html", "HTML"}, LookupCase{"css", "CSS"}, LookupCase{"scss", "SCSS"},
                    LookupCase{"md", "Markdown"}, LookupCase{"markdown", "Markdown"}, LookupCase{"diff", "Diff"},
                    LookupCase{"dockerfile", "Dockerfile"}, LookupCase{"makefile", "Makefile"},
                    LookupCase{"lua", "Lua"}, LookupCase{"r", "R"}, LookupCase{"scala", "Scala"},
                    LookupCase{"haskell", "Haskell"}, LookupCase{"hs", "Haskell"}, LookupCase{"elixir", "Elixir"},
                    LookupCase{"ex", "Elixir"}, LookupCase{"erlang", "Erlang"}, LookupCase{"clojure", "Clojure"},
                    LookupCase{"dart", "Dart"}, LookupCase{"zig", "Zig"}, LookupCase{"nim", "Nim"},
                    LookupCase{"ocaml", "OCaml"}, LookupCase{"fsharp", "F#"}, LookupCase{"vb", "Visual Basic"},
                    LookupCase{"perl", "Perl"}, LookupCase{"tex", "TeX"}, LookupCase{"latex", "LaTeX"},
                    LookupCase{"graphql", "GraphQL"}, LookupCase{"proto", "Protocol Buffer 3"},
                    LookupCase{"vim", "Vim Script"}, LookupCase{"plaintext", "Plain Text"},
                    LookupCase{"PYTHON", "Python"}, LookupCase{"Rust", "Rust"}, LookupCase{"pl", "Perl"},
                    LookupCase{"pm", "Perl"}, LookupCase{"prolog", "Prolog"}, LookupCase{"cob", "COBOL"},
                    LookupCase{"C#", "C#"}, LookupCase{"hrl", "Erlang"}),
    [](const testing::TestParamInfo<LookupCase>& info) {
      std::string name;
      // gtest names allow only letters, digits and underscores, so other characters become '_'.
      // The index is appended to tell apart tokens that map to the same name, such as "c++" and
      // "c__".
      for (char c : std::string(info.param.token)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name + "_" + std::to_string(info.index);
    });

TEST(SyntaxLookup, UnknownTokensFindNothing) {
  EXPECT_EQ(HighlightResources::get().find_syntax_by_token("no-such-language"), nullptr);
  // An empty token finds nothing. It does not fall back to plain text.
  EXPECT_EQ(HighlightResources::get().find_syntax_by_token(""), nullptr);
}

TEST(SyntaxLookup, FileTypesSharedWithOtherLanguagesFindNothing) {
  // One grammar lists each of these, but other languages use them as much, or they are words.
  for (const char* token : {"src", "def", "inc", "bib", "re", "st", "query"}) {
    EXPECT_EQ(HighlightResources::get().find_syntax_by_token(token), nullptr) << token;
  }
}

TEST(Resources, ThemeSetHoldsALightAndADarkCodeTheme) {
  const HighlightResources& resources = HighlightResources::get();
  ASSERT_NE(resources.find_theme("InspiredGitHub"), nullptr);
  ASSERT_NE(resources.find_theme("github-dark-default"), nullptr);
  // The default colour argument picks the light theme. The comparison uses addresses, so the same
  // theme object is returned every time, not a copy.
  EXPECT_EQ(&resources.code_theme(), resources.find_theme("InspiredGitHub"));
  EXPECT_EQ(&resources.code_theme(CodeColors::Dark), resources.find_theme("github-dark-default"));
  EXPECT_EQ(syntax_name(resources.plain_text()), "Plain Text");
}

TEST(CodeBlock, DarkColoursTakeTheEditorForegroundForPlainText) {
  // The dark theme's plain text uses its own foreground colour instead of the light `kDefault`.
  EXPECT_EQ(highlight_code_block(std::nullopt, "x\n", CodeColors::Dark),
            "<pre class=\"code-block\"><code><span style=\"color:#e6edf3;\">x\n</span></code></pre>\n");
}

// The default background is opaque white, so runs built with only a foreground share a background
// and can merge.
Style style(Color fg, std::uint8_t font = 0, Color bg = {255, 255, 255, 255}) { return Style{fg, bg, font}; }

TEST(StyledLineToHtml, WritesStylesInOrderAndEscapesText) {
  std::vector<StyledRun> runs{{style({1, 2, 3}, kBold | kItalic | kUnderline), "<'a'&\"b\">"}};
  // The declarations always come out in the order underline, bold, italic, colour, whatever the
  // order of the flags. All five HTML-special characters are escaped.
  EXPECT_EQ(*styled_line_to_html(runs),
            "<span style=\"text-decoration:underline;font-weight:bold;font-style:italic;color:#010203;\">"
            "&lt;&#39;a&#39;&amp;&quot;b&quot;&gt;</span>");
}

TEST(StyledLineToHtml, AlphaIsWrittenOnlyWhenNotOpaque) {
  // The alpha byte is written as a fourth hex pair only when it is below 255. With 255 it is left
  // out, which gives "#ff0010".
  EXPECT_EQ(*styled_line_to_html({{style({255, 0, 16, 128}), "x"}}), "<span style=\"color:#ff001080;\">x</span>");
  EXPECT_EQ(*styled_line_to_html({{style({255, 0, 16, 255}), "x"}}), "<span style=\"color:#ff0010;\">x</span>");
}

TEST(StyledLineToHtml, EqualStylesAndWhitespaceOnSameBackgroundContinueTheSpan) {
  Color red{255, 0, 0};
  Color blue{0, 0, 255};
  std::vector<StyledRun> runs{{style(red), "a"}, {style(red), "b"}, {style(blue), " \t"}, {style(blue), "c"}};
  // Equal styles merge, and so does whitespace on the same background even when the foreground
  // differs. " \t" joins the red span, and only "c" opens a blue one.
  EXPECT_EQ(*styled_line_to_html(runs), "<span style=\"color:#ff0000;\">ab \t</span><span style=\"color:#0000ff;\">c</span>");
  std::vector<StyledRun> other_background{{style(red), "a"}, {style(blue, 0, Color{0, 0, 0}), " "}};
  // With a different background, whitespace opens its own span.
  EXPECT_EQ(*styled_line_to_html(other_background),
            "<span style=\"color:#ff0000;\">a</span><span style=\"color:#0000ff;\"> </span>");
}

TEST(StyledLineToHtml, NoRunsWritesNothingAndInvalidUtf8Fails) {
  EXPECT_EQ(*styled_line_to_html({}), "");
  // No runs gives an empty string, not a failure. A lone UTF-8 lead byte makes the whole line
  // fail, with no partial HTML.
  EXPECT_FALSE(styled_line_to_html({{style({0, 0, 0}), "\xc3"}}).has_value());
}

}  // namespace
}  // namespace quillo::highlight
