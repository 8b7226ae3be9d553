// quillo-docx: the Word exporter that the `export` tool runs.
//   quillo-docx INPUT -o OUTPUT [--no-diagrams]
// Status 0 when OUTPUT was written; otherwise one line on standard error and status 1 (2 for
// a usage error). Nothing is written on standard output except --help and --version.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "quillo/docx/docx.hpp"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "0"
#endif

int main(int argc, char** argv) {
  CLI::App app{
      "Converts a Markdown file to a Word (.docx) document in Word's built-in styles: headings, lists, tables,\n"
      "highlighted code, footnotes, local images (PNG, JPEG, GIF, SVG; remote images become links) and Mermaid\n"
      "diagrams drawn as pictures that carry their source (read it back with the server's `extract` tool).\n"
      "A diagram that cannot be drawn stays as its code with a visible note, and the export still succeeds\n"
      "(a warning goes to standard error). The output is written whole or not at all; on failure an existing\n"
      "file is left as it was, one line on standard error says why, and the status is 1 (2 for usage errors).\n",
      "quillo-docx"};
  std::string input, output;
  bool no_diagrams = false;
  app.add_option("INPUT", input, "the Markdown file")->required();
  app.add_option("-o,--output", output, "the .docx file to write (replaced whole when it exists)")->required();
  app.add_flag("--no-diagrams", no_diagrams, "keep Mermaid fences as monospace code blocks");
  app.set_version_flag("--version", std::string("quillo-docx ") + QUILLO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version go to standard output; usage errors, one line, to standard error.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "quillo-docx: %s (see --help)\n", e.what());
    return 2;
  }
  quillo::docx::ExportOptions options;
  options.diagrams = !no_diagrams;
  auto done = quillo::docx::export_file(input, output, options);
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().message.c_str());
    return 1;
  }
  // A document of thousands of broken images must not flood the caller's log.
  constexpr std::size_t kMaxWarningsShown = 100;
  const auto& warnings = done->warnings;
  for (std::size_t i = 0; i < warnings.size() && i < kMaxWarningsShown; ++i) {
    std::fprintf(stderr, "warning: %s\n", warnings[i].c_str());
  }
  if (warnings.size() > kMaxWarningsShown) {
    std::fprintf(stderr, "warning: %zu more warnings not shown\n", warnings.size() - kMaxWarningsShown);
  }
  return 0;
}
