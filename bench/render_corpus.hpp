#pragma once
// Deterministic Markdown documents for the render benchmarks: prose without code, the
// same kind of document with a code block in every section, and a mostly-code document.

#include <string>
#include <string_view>

namespace quillo::bench {

inline std::string prose_section(int i) {
  const std::string n = std::to_string(i);
  return "## Section " + n + "\n\n"
         "Some *emphasised* text, **strong** text, `inline code` and a [link](https://example.com/" + n +
         " \"title\"). Prices like $x_" + n + "^2$ and an autolink <https://example.org/" + n + ">.\n"
         "A second line with \"quotes\" -- and dashes... and a footnote[^f" + n + "].\n\n"
         "- item one with ~~struck~~ text\n- [x] a finished task\n- item three\n  1. nested\n  2. list\n\n"
         "> A quote that goes on\n> for two lines.\n\n"
         "| name | value | note |\n|:-----|------:|:----:|\n| a" + n + " | " + n + " | ok |\n| b | 2 | fine |\n\n"
         "[^f" + n + "]: The footnote text.\n\n";
}

inline const char* const kCodeBlocks[] = {
    "```python\ndef fib(n: int) -> int:\n    \"\"\"Return the nth number.\"\"\"\n    a, b = 0, 1\n"
    "    for _ in range(n):\n        a, b = b, a + b\n    return a\n```\n\n",
    "```javascript\nexport async function load(url) {\n  const res = await fetch(url, { method: 'GET' });\n"
    "  if (!res.ok) throw new Error(`status ${res.status}`);\n  return res.json();\n}\n```\n\n",
    "```rust\nfn main() {\n    let words: Vec<&str> = \"a b c\".split(' ').collect();\n"
    "    for (i, w) in words.iter().enumerate() {\n        println!(\"{i}: {w}\");\n    }\n}\n```\n\n",
    "```cpp\n#include <vector>\ntemplate <typename T>\nT sum(const std::vector<T>& xs) {\n"
    "  T total{};\n  for (const auto& x : xs) total += x;  // add up\n  return total;\n}\n```\n\n",
};

inline std::string code_section(int i) { return prose_section(i) + kCodeBlocks[i % 4]; }

// A fence opener without its language, so the block takes the plain-text path.
inline std::string without_language(std::string_view block) {
  return "```" + std::string(block.substr(block.find('\n')));
}

/// A document of about `bytes` bytes that is mostly code: a heading and one sentence
/// before each block. With `languages` false every fence is bare, so a render of it
/// times the pipeline with next to no highlighting work.
inline std::string code_heavy_corpus(std::size_t bytes, bool languages) {
  std::string text = "# Code-heavy benchmark document\n\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "## Example " + n + "\n\nThe `case_" + n + "` variant, as [shown](https://example.com/" + n + "):\n\n";
    text += languages ? std::string(kCodeBlocks[i % 4]) : without_language(kCodeBlocks[i % 4]);
  }
  return text;
}

/// A document of about `bytes` bytes; with `code`, every section carries a code block.
inline std::string render_corpus(std::size_t bytes, bool code) {
  std::string text = "# Benchmark document\n\n";
  for (int i = 0; text.size() < bytes; ++i) text += code ? code_section(i) : prose_section(i);
  return text;
}

}  // namespace quillo::bench
