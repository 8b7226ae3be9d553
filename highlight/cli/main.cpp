// quillo-highlight --lang <token> <file> [--format reference|block]
// Writes the highlighted lines of <file> as the inside of a code block (spans only).
//   reference: the comparison harness's format: lines split at LF (a CR before it
//              dropped), a span per change of style (bold, italic, underline, colour),
//              lines joined by LF, a final LF when the file ends with one;
//   block:     exactly what the code block writer puts between <code> and </code>;
//   tokens:    one line per token, "L<line>\t<start>-<end>\t<JSON text>\t<scopes>" (byte
//              offsets), as the harness's token dump writes them.
#include "output_formats.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  CLI::App app{"Writes a file's lines highlighted as a code block's inside (spans only)."};
  std::string language;
  std::string path;
  std::string format = "reference";
  app.add_option("--lang", language, "the code fence's language (info string)")->required();
  app.add_option("file", path, "the file to highlight")->required();
  app.add_option("--format", format, "reference (the comparison harness's), block or tokens")
      ->check(CLI::IsMember({"reference", "block", "tokens"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "quillo-highlight: could not read " << path << '\n';
    return 1;
  }
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();

  using namespace quillo::highlight;
  const HighlightResources& resources = HighlightResources::get();
  const Syntax* syntax = resources.find_syntax_by_token(language);
  if (!syntax) syntax = &resources.plain_text();
  LineHighlighter highlighter(*syntax, resources.code_theme());
  std::string out = format == "block"    ? cli::block_format(highlighter, text)
                    : format == "tokens" ? cli::tokens_format(highlighter, text)
                                         : cli::reference_format(highlighter, text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
