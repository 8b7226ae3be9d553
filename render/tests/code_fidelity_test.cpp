// Renders documents shaped like real READMEs and changelogs and checks that the visible
// text of every code element equals the code the Markdown parser reads from the source:
// no math taken out of code, nothing lost or added by highlighting or escaping.
#include "quillo/markdown/markdown.hpp"
#include "quillo/render/render.hpp"

#include <gtest/gtest.h>

namespace quillo::render {
namespace {

// The code of every code block and code span of `source`, in document order, as the
// parser reads it (math off, so dollar signs are plain text everywhere).
std::vector<std::string> source_code(std::string_view source) {
  // Math is turned off, so the expected code comes from the parser alone, independent of how the
  // renderer cuts passages out.
  markdown::Options options = markdown::Options::everything();
  options.math = false;
  markdown::Parser parser(source, options);
  std::vector<std::string> code;
  bool in_block = false;
  while (auto event = parser.next()) {
    // Text events inside one code block are joined into one entry, while each code span becomes
    // its own entry, all in document order.
    if (event->is_start(markdown::TagKind::CodeBlock)) {
      code.emplace_back();
      in_block = true;
    } else if (event->is_end(markdown::TagKind::CodeBlock)) {
      in_block = false;
    } else if (in_block && event->kind == markdown::EventKind::Text) {
      code.back() += event->text.view();
    } else if (event->kind == markdown::EventKind::Code) {
      code.emplace_back(event->text.view());
    }
  }
  return code;
}

std::string unescape(std::string_view html) {
  // Every position tries every entity and the match is consumed whole, so "&amp;lt;" reads as
  // "&lt;" and is never decoded twice.
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (auto [entity, c] : kEntities) {
      if (html.substr(i).starts_with(entity)) {
        text += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  return text;
}

// The visible text of every `code` element of `body`: tags dropped, entities read.
std::vector<std::string> rendered_code(std::string_view body) {
  std::vector<std::string> code;
  // Any tag beginning "<code" counts, whatever its attributes; the text runs from the first '>' up
  // to "</code>".
  for (std::size_t at = body.find("<code"); at != std::string_view::npos; at = body.find("<code", at + 1)) {
    const std::size_t content = body.find('>', at) + 1;
    const std::size_t end = body.find("</code>", content);
    std::string visible;
    for (std::size_t i = content; i < end; ++i) {
      if (body[i] == '<') {
        // Jumps to the tag's '>'; the loop's increment then steps past it, so highlighter spans
        // inside the code add no text.
        i = body.find('>', i);
      } else {
        visible += body[i];
      }
    }
    code.push_back(unescape(visible));
  }
  return code;
}

// The name only labels failure messages.
struct Document {
  const char* name;
  std::string source;
};

// Dollar signs appear in fenced and indented blocks, in single and double backtick spans, inside
// lists, quotes and tables, in info strings with extra words or quotes, and as math in a link
// destination and image title.
const Document kDocuments[] = {
    {"shell_session",
     "# Install\n\nRun:\n\n```sh\n$ curl -fsSL https://example.com/install.sh | sh\n$ echo $HOME\n"
     "$ export PATH=\"$HOME/bin:$PATH\"\n```\n\nThen check `$PATH` and `echo $SHELL`; it costs $0.\n\n"
     "    $ make install PREFIX=$HOME/.local\n    $ ls $PREFIX\n"},
    {"makefile",
     "Build rules:\n\n```makefile\nCC ?= gcc\n%.o: %.c\n\t$(CC) $(CFLAGS) -c $< -o $@\nall: $(OBJS)\n"
     "\t$(CC) -o $@ $^ $(LDFLAGS)\n```\n\nOverride `$(CC)` or `$(CFLAGS)` on the command line.\n"},
    {"template_literals",
     "```js\nconst s = `${a} and ${b}`;\nconsole.log(`Total: $${total}`);\n```\n\n"
     "Interpolate with `` `${a} and ${b}` `` or `${name}`.\n\n```ts {1,3}\nlet t: string = `$${x}`;\n```\n"},
    {"jquery",
     "Use `$('.item')` to select, then `$.ajax`.\n\n```html\n<script>\n$(function () { $('#x').hide(); });\n"
     "$.get('/a', function (d) { $('#y').text(d); });\n</script>\n```\n"},
    {"prices_and_math",
     "Prices are $5 and $10 in prose, and $x^2$ is math.\n\n$$\n\\sum_i a_i\n$$\n\n"
     "```\ntotal=$5 # and $10\n```\n\nThe PID is `echo $$`, and $$ in a shell:\n\n```bash\necho $$ $$\n```\n"},
    {"containers",
     "- Step one:\n\n  ```sh\n  export A=$B\n  ```\n- Step `$two`\n\n> ```python\n> print(f\"${x}\")\n> ```\n>\n"
     "> Quote with `$q$` and $y$.\n\n| cmd | note |\n|-----|------|\n| `echo $HOME` | $z$ |\n"},
    {"languages_with_dollars",
     "```php\n<?php $a = $b . \"$c\"; ?>\n```\n\n```powershell\n$env:PATH += \";C:\\bin\"\n"
     "Get-ChildItem | Where-Object { $_.Length -gt 1kb }\n```\n\n```perl\nmy $x = $y{'k'};\n```\n\n"
     "```latex\n$x$ and $$y$$\n```\n"},
    {"changelog",
     "## [1.2.0]\n\n### Fixed\n\n- `$ref` in schemas (#12)\n- Escaped `\\$` in `str.replace(/\\$/g, '$$')`\n\n"
     "```python title=\"a.py\"\nprint('$', \"<b>&\")\n```\n\n```rust,ignore\nlet s = \"$1\";\n```\n"},
    {"attribute_injection",
     "```js\" onmouseover=\"alert(1)\nx = '$a$'\n```\n\n[link]($x$) and ![img]($y$ \"t $z$\")\n"},
};

TEST(CodeFidelity, EveryCodeElementShowsItsSource) {
  for (const auto& document : kDocuments) {
    const std::vector<std::string> expected = source_code(document.source);
    // Without this check a document whose source has no code would pass by comparing two empty
    // lists.
    ASSERT_FALSE(expected.empty()) << document.name;
    // Dark selects other highlighter colours, so both themes are checked for the same visible
    // code.
    for (Theme theme : {Theme::Default, Theme::Dark}) {
      const std::string body = render_markdown(document.source, theme).body_html;
      EXPECT_EQ(rendered_code(body), expected) << document.name << "\n" << body;
    }
  }
}

// Catches the `<script>` from the html block, the quoted info string and any math markup written
// into an attribute.
TEST(CodeFidelity, NothingFromTheSourceOpensAnAttributeOrAnElement) {
  for (const auto& document : kDocuments) {
    const std::string body = render_markdown(document.source, Theme::Default).body_html;
    EXPECT_EQ(body.find("<script"), std::string::npos) << document.name;
    EXPECT_EQ(body.find(" onmouseover=\""), std::string::npos) << document.name;
    // An attribute value beginning with '<' would mean markup was placed inside a tag, as math
    // restored into a link destination would be.
    EXPECT_EQ(body.find("=\"<"), std::string::npos) << document.name << "\n" << body;
  }
}

}  // namespace
}  // namespace quillo::render
